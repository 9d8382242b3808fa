/*
 * Stands in for the Viewport 2.0 renderer pieces a shading plug-in touches, with their state held
 * by mayastandin::app(). The renderer hands out the fragment and texture managers only while the
 * matching availability flags are set. Fragments are stored as XML text keyed by their declared
 * name. Textures are copied into manager-owned objects and counted. Sampler states live in one
 * process-wide map keyed by the pointer handed out. Shader instance parameters must be declared
 * before setParameter accepts them. The surface shading override's default methods do nothing or
 * return empty values.
 */
#include <maya/MFragmentManager.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MShaderManager.h>
#include <maya/MStateManager.h>
#include <maya/MTextureManager.h>
#include <maya/MViewport2Renderer.h>

#include "Application.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>

namespace MHWRender {

using mayastandin::app;

// ---------------------------------------------------------------- renderer

MRenderer* MRenderer::theRenderer(bool) { return app().rendererAvailable ? &app().renderer : nullptr; }

// Returns null when the flag is cleared, so callers must handle a missing manager.
MFragmentManager* MRenderer::getFragmentManager() const {
    return app().fragmentManagerAvailable ? &app().fragments : nullptr;
}

MTextureManager* MRenderer::getTextureManager() const {
    return app().textureManagerAvailable ? &app().textures : nullptr;
}

// ---------------------------------------------------------------- fragments

bool MFragmentManager::hasFragment(const MString& name) const { return fragments_.count(name.str()) != 0; }

MString MFragmentManager::addShadeFragmentFromBuffer(const char* buffer, bool) {
    // Recorded before any check, so failing calls are logged too.
    mayastandin::recordCall("addShadeFragmentFromBuffer", "");
    if (!mayastandin::injectedStatus("MFragmentManager::addShadeFragmentFromBuffer") || buffer == nullptr) {
        return MString();
    }
    pugi::xml_document document;
    // Malformed XML yields an empty name, which the caller treats as failure.
    if (!document.load_string(buffer)) return MString();
    // Without a fragment root element the node is empty and its name reads as "", which is
    // rejected next.
    const pugi::xml_node fragment = document.child("fragment");
    const std::string name = fragment.attribute("name").as_string();
    // A second buffer with an already used name is refused and the first text is kept.
    if (name.empty() || fragments_.count(name) != 0) return MString();
    // The whole buffer text is stored, not just the name.
    fragments_[name] = buffer;
    return MString(name);
}

const std::string* MFragmentManager::fragmentText(const std::string& name) const {
    auto found = fragments_.find(name);
    return found == fragments_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- textures

void MTextureDescription::setToDefault2DTexture() {
    *this = MTextureDescription();
    // The description is first reset to its defaults, so only these fields are forced and the rest
    // start from the default-constructed values.
    fDepth = 1;
    fMipmaps = 1;
    fArraySlices = 1;
    fFormat = kR8G8B8A8_UNORM;
    fTextureType = kImage2D;
    fEnvMapType = kEnvNone;
}

MTextureManager::~MTextureManager() = default;

MTexture* MTextureManager::acquireTexture(const MString& name, const MTextureDescription& d, const void* pixelData,
                                          bool) {
    mayastandin::recordCall("acquireTexture", name.str());
    if (!mayastandin::injectedStatus("MTextureManager::acquireTexture")) return nullptr;
    // Only single-layer 2D RGBA8 data with enough bytes per row and slice is taken; e.g. 4x2 needs
    // fBytesPerRow >= 16 and fBytesPerSlice >= 16 * 2 = 32.
    const bool drawable = pixelData != nullptr && d.fFormat == kR8G8B8A8_UNORM && d.fTextureType == kImage2D
        && d.fWidth > 0 && d.fHeight > 0 && d.fDepth == 1 && d.fArraySlices == 1 && d.fBytesPerRow >= d.fWidth * 4
        && d.fBytesPerSlice >= d.fBytesPerRow * d.fHeight;
    if (!drawable) return nullptr;
    auto texture = std::make_unique<MTexture>();
    texture->name_ = name;
    texture->description_ = d;
    const auto* bytes = static_cast<const unsigned char*>(pixelData);
    // Copies fBytesPerSlice bytes, including any row padding beyond width * 4.
    texture->bytes_.assign(bytes, bytes + static_cast<std::size_t>(d.fBytesPerSlice));
    // Counts only accepted uploads.
    ++uploads_;
    live_.push_back(std::move(texture));
    // The manager owns the texture; the pointer stays usable until releaseTexture or reset.
    return live_.back().get();
}

// A pointer the manager does not hold, including one already released, is ignored.
void MTextureManager::releaseTexture(MTexture* texture) {
    auto found = std::find_if(live_.begin(), live_.end(), [&](const auto& t) { return t.get() == texture; });
    if (found != live_.end()) live_.erase(found);
}

bool MTextureManager::holds(const MTexture* texture) const {
    return std::any_of(live_.begin(), live_.end(), [&](const auto& t) { return t.get() == texture; });
}

// Drops all textures and restarts the upload count.
void MTextureManager::reset() {
    live_.clear();
    uploads_ = 0;
}

// ---------------------------------------------------------------- sampler states

namespace {

// Deriving from MSamplerState lets the record's own address serve as both the handle and the map
// key.
struct SamplerStateRecord : MSamplerState {
    MSamplerStateDesc description;
};

std::map<const MSamplerState*, std::unique_ptr<SamplerStateRecord>>& samplerStates() {
    // A function-local static, created on first use and shared by every MStateManager call in the
    // process.
    static std::map<const MSamplerState*, std::unique_ptr<SamplerStateRecord>> states;
    return states;
}

} // namespace

// Each call creates a fresh record even for equal descriptions, so two acquires give two handles
// and a live count of 2.
const MSamplerState* MStateManager::acquireSamplerState(const MSamplerStateDesc& description) {
    auto record = std::make_unique<SamplerStateRecord>();
    record->description = description;
    const MSamplerState* key = record.get();
    samplerStates()[key] = std::move(record);
    return key;
}

// Erasing an unknown or already released handle does nothing.
void MStateManager::releaseSamplerState(const MSamplerState* state) { samplerStates().erase(state); }

const MSamplerStateDesc* MStateManager::describe(const MSamplerState* state) {
    auto found = samplerStates().find(state);
    // Null once the state has been released.
    return found == samplerStates().end() ? nullptr : &found->second->description;
}

std::size_t MStateManager::liveSamplerStates() { return samplerStates().size(); }

// ---------------------------------------------------------------- shader instances

MShaderInstance::Value* MShaderInstance::find(const MString& name, ParameterType type, MStatus& status) {
    auto found = parameters_.find(name.str());
    // The parameter must have been declared with exactly this type.
    if (found == parameters_.end() || found->second.type != type) {
        status = MStatus::kInvalidParameter;
        return nullptr;
    }
    status = MStatus::kSuccess;
    // Counted here, before the caller writes, so setCount grows only on accepted sets.
    ++found->second.setCount;
    return &found->second;
}

MStatus MShaderInstance::setParameter(const MString& name, const MSamplerState& sampler) {
    MStatus status;
    if (Value* v = find(name, kSampler, status)) v->sampler = &sampler;
    return status;
}

MStatus MShaderInstance::setParameter(const MString& name, MTextureAssignment& texture) {
    MStatus status;
    // Keeps only the texture pointer from the assignment.
    if (Value* v = find(name, kTexture2, status)) v->texture = texture.texture;
    return status;
}

MStatus MShaderInstance::setParameter(const MString& name, float value) {
    MStatus status;
    if (Value* v = find(name, kFloat, status)) v->values[0] = value;
    return status;
}

MStatus MShaderInstance::setParameter(const MString& name, const MFloatVector& value) {
    // A vector sets a two- or three-float parameter.
    auto found = parameters_.find(name.str());
    if (found == parameters_.end() || (found->second.type != kFloat2 && found->second.type != kFloat3)) {
        return MStatus::kInvalidParameter;
    }
    Value& v = found->second;
    v.values[0] = value.x;
    v.values[1] = value.y;
    // z is written even for a two-float parameter.
    v.values[2] = value.z;
    ++v.setCount;
    return MStatus::kSuccess;
}

void MShaderInstance::declareParameter(const std::string& name, ParameterType type) {
    Value v;
    v.type = type;
    // Declaring a name again replaces the earlier entry with a fresh value.
    parameters_[name] = v;
}

const MShaderInstance::Value* MShaderInstance::parameter(const std::string& name) const {
    auto found = parameters_.find(name);
    return found == parameters_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- parameter mappings

MAttributeParameterMapping::MAttributeParameterMapping(const MString& parameterName, const MString& attributeName,
                                                       bool allowConnection, bool allowRename)
    : parameterName_(parameterName), attributeName_(attributeName), allowConnection_(allowConnection),
      allowRename_(allowRename) {}

const MAttributeParameterMapping* MAttributeParameterMappingList::findByParameterName(const MString& name) const {
    // Linear search; the first mapping with a matching name wins.
    for (const auto& m : items_) {
        if (m.parameterName() == name) return &m;
    }
    return nullptr;
}

// ---------------------------------------------------------------- override defaults

MPxSurfaceShadingNodeOverride::MPxSurfaceShadingNodeOverride(const MObject& node) : node_(node) {}
MPxSurfaceShadingNodeOverride::~MPxSurfaceShadingNodeOverride() = default;
// Connections are allowed by default, and the remaining defaults do nothing or return an empty
// name.
bool MPxSurfaceShadingNodeOverride::allowConnections() const { return true; }
void MPxSurfaceShadingNodeOverride::addParameterMappings(MAttributeParameterMappingList&) {}
MString MPxSurfaceShadingNodeOverride::outputForConnection(const MPlug&, const MPlug&) { return MString(); }
bool MPxSurfaceShadingNodeOverride::valueChangeRequiresFragmentRebuild(const MPlug*) const { return false; }
void MPxSurfaceShadingNodeOverride::refreshFromNode() {}
void MPxSurfaceShadingNodeOverride::applyShaderParameters(MShaderInstance&, const MAttributeParameterMappingList&) {}
MString MPxSurfaceShadingNodeOverride::primaryColorParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::transparencyParameterName() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::bumpAttribute() const { return MString(); }

} // namespace MHWRender
