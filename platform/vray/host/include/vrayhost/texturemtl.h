// The host's material "TextureColorMtl": shows a texture plug-in's colour at each hit, unlit, so
// that a flat patch displays what the texture's colorAt answers (RGB; alpha is not shown).
// Connect the texture through its plug-in parameter "texture" (interface EXT_TEXTURE).
#pragma once

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>
#include <vrayhost/hostmaterials.h>

#include <memory>

namespace vrayhost {

class TextureColorMtl : public VUtils::VRayBSDF {
public:
    TextureColorMtl(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params);

    void renderStart(VUtils::VRayRenderer* renderer) override;
    void renderFinish(VUtils::VRayRenderer* renderer) override;
    // Black without a texture.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override;
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override;
    int opaqueFlag() override { return 1; }

private:
    VUtils::PluginBase* texturePlugin_ = nullptr;
    // The scene files' texture surface, made at render start for the connected texture.
    std::unique_ptr<TextureSurfaceMaterial> surface_;
};

VUtils::VRayPluginDesc& textureColorMtlDescriptor();
const VUtils::VRayParameterListDesc& textureColorMtlParameters();

} // namespace vrayhost
