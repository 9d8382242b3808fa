// Viewport 2.0 override of a surface shading node: names the shade fragment that draws the
// node and feeds its parameters. Virtual operations in the renderer's slot order.
#pragma once

#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MString.h>

namespace MHWRender {

class MShaderInstance;

class MPxSurfaceShadingNodeOverride {
public:
    explicit MPxSurfaceShadingNodeOverride(const MObject& node);
    virtual ~MPxSurfaceShadingNodeOverride();
    virtual DrawAPI drawApiMask() const = 0;
    virtual bool allowConnections() const;
    virtual MString shadeFragmentName() const = 0;
    virtual void addParameterMappings(MAttributeParameterMappingList& mappings);
    virtual MString outputForConnection(const MPlug& sourcePlug, const MPlug& destinationPlug);
    virtual bool valueChangeRequiresFragmentRebuild(const MPlug* plug) const;
    // Reads the node's state (the renderer calls it before drawing).
    virtual void refreshFromNode();
    virtual void applyShaderParameters(MShaderInstance& shader, const MAttributeParameterMappingList& mappings);
    virtual MString primaryColorParameter() const;
    virtual MString transparencyParameterName() const;
    virtual MString bumpAttribute() const;

protected:
    MObject node_;
};

typedef MPxSurfaceShadingNodeOverride* (*SurfaceShadingNodeOverrideCreator)(const MObject& node);

} // namespace MHWRender
