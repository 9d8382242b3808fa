// Viewport 2.0 override of "OrvMaterial": decodes the node's material, turns its diffuse
// texture into an 8-bit preview texture and feeds the preview fragment.
#pragma once

#include <materialdata/MaterialKey.h>
#include <qv/Texture.h>

#include <maya/MObject.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MShaderManager.h>
#include <maya/MStateManager.h>
#include <maya/MString.h>
#include <maya/MTextureManager.h>

class OrvMtlShaderOverride : public MHWRender::MPxSurfaceShadingNodeOverride {
public:
    static MHWRender::MPxSurfaceShadingNodeOverride* createOverride(const MObject& node);

    explicit OrvMtlShaderOverride(const MObject& node);
    ~OrvMtlShaderOverride() override;
    OrvMtlShaderOverride(const OrvMtlShaderOverride&) = delete;
    OrvMtlShaderOverride& operator=(const OrvMtlShaderOverride&) = delete;

    MHWRender::DrawAPI drawApiMask() const override;
    // Forgets the resolved parameter names: the renderer resolves them anew for each shader.
    MString shadeFragmentName() const override;
    void addParameterMappings(MHWRender::MAttributeParameterMappingList& mappings) override;
    bool valueChangeRequiresFragmentRebuild(const MPlug* plug) const override;
    void refreshFromNode() override;
    void applyShaderParameters(MHWRender::MShaderInstance& shader,
                               const MHWRender::MAttributeParameterMappingList& mappings) override;
    MString transparencyParameterName() const override;

    // For the host's inspection.
    const MARVESK::utils::Texture<unsigned char>& previewTexture() const { return previewTexture_; }
    float previewTransparency() const { return previewTransparency_; }

private:
    // Builds the preview of the selection, or the red error texel.
    void loadPreview(const MString& fileName);
    void setSingleTexel(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void upload(const MString& fileName, int materialIndex, int representationIndex);

    MString fragmentName_;
    mutable MString mapName_;
    mutable MString samplerName_;
    mutable MString scaleName_;
    mutable MString transparencyName_;
    MObject node_;
    const MHWRender::MSamplerState* samplerState_ = nullptr;
    MHWRender::MTexture* texture_ = nullptr;
    MaterialKey cacheKey_;
    MARVESK::utils::Texture<unsigned char> previewTexture_;
    float textureWidthMm_ = 0.0f;
    float textureHeightMm_ = 0.0f;
    float previewTransparency_ = 0.0f;
    float uvUnitSize_ = 1.0f;
    bool flipY_ = false;
};
