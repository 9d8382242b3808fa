// The host's material "TextureColorMtl": shows a texture plug-in's colour at each hit, unlit, so
// that a flat patch displays what the texture's colorAt answers (RGB; alpha is not shown).
// Connect the texture through its plug-in parameter "texture" (interface EXT_TEXTURE).
#pragma once

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>
#include <vray/pool.h>

#include <memory>

namespace vrayhost {

// Opaque, reflects nothing, emits the colour it was given: traceForward adds it to the result.
class TextureColorBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    VUtils::simd::Color3f color;

    VUtils::simd::Color3f getDiffuseColor(VUtils::simd::Color3f& lightColor) override;
    VUtils::simd::Color3f getReflectance(VUtils::simd::Color3f& lightColor) override;
    VUtils::simd::Color3f evaluate(const VUtils::VRayContext& rc, const VUtils::simd::Vector3f& direction,
                                   VUtils::simd::Color3f& lightColor, VUtils::simd::Color3f& origLightColor,
                                   float probLight, int flags) override;
    void traceForward(VUtils::VRayContext& rc, int doDiffuse) override;
    VUtils::BRDFSampler* getBRDF(int) override { return this; }
};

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
    using Pool = VUtils::PoolRecord<TextureColorBSDF>;
    VUtils::PluginBase* texturePlugin_ = nullptr;
    std::unique_ptr<Pool[]> pools_;
    int poolCount_ = 0;
};

VUtils::VRayPluginDesc& textureColorMtlDescriptor();
const VUtils::VRayParameterListDesc& textureColorMtlParameters();

} // namespace vrayhost
