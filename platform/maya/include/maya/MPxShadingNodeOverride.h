// Viewport 2.0: how a shading node's parameters map to its fragment's parameters.
#pragma once

#include <maya/MString.h>

#include <vector>

namespace MHWRender {

enum DrawAPI { kNone = 0, kOpenGL = 1 << 0, kDirectX11 = 1 << 1, kOpenGLCoreProfile = 1 << 2,
               kAllDevices = kOpenGL | kDirectX11 | kOpenGLCoreProfile };

class MAttributeParameterMapping {
public:
    MAttributeParameterMapping(const MString& parameterName, const MString& attributeName, bool allowConnection,
                               bool allowRename);
    const MString& parameterName() const { return parameterName_; }
    const MString& attributeName() const { return attributeName_; }
    // The parameter's name in the final shader, after the renderer has stitched fragments.
    const MString& resolvedParameterName() const { return resolvedName_; }
    bool allowConnection() const { return allowConnection_; }
    bool allowRename() const { return allowRename_; }

    // The renderer's side: set when the shader is built.
    void setResolvedParameterName(const MString& name) { resolvedName_ = name; }

private:
    MString parameterName_;
    MString attributeName_;
    MString resolvedName_;
    bool allowConnection_;
    bool allowRename_;
};

class MAttributeParameterMappingList {
public:
    void append(const MAttributeParameterMapping& mapping) { items_.push_back(mapping); }
    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    const MAttributeParameterMapping* getMapping(unsigned int i) const { return i < items_.size() ? &items_[i] : nullptr; }
    MAttributeParameterMapping* getMapping(unsigned int i) { return i < items_.size() ? &items_[i] : nullptr; }
    const MAttributeParameterMapping* findByParameterName(const MString& name) const;
    void clear() { items_.clear(); }

private:
    std::vector<MAttributeParameterMapping> items_;
};

} // namespace MHWRender
