// Materials of the render host itself, used by scene files: a Lambert surface of a given
// albedo (a neutral ground under a plug-in material) and a surface that shows a texture
// plug-in's colour unlit (so a flat patch displays exactly what the texture's colorAt answers).
// Both keep one pool of BSDFs per render thread, sized at render start: put them among the
// plug-ins whose hooks a render calls.
#pragma once

#include <vray/plugin.h>
#include <vray/pool.h>
#include <vray/simd.h>

#include <memory>

namespace vrayhost {

class HostLambertBSDF;
class TextureSurfaceBSDF;

class HostLambertMaterial : public VUtils::VRayBSDF {
public:
    explicit HostLambertMaterial(const VUtils::simd::Color3f& albedo);
    ~HostLambertMaterial() override;

    void renderStart(VUtils::VRayRenderer* renderer) override;
    void renderFinish(VUtils::VRayRenderer* renderer) override;
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override;
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override;
    int opaqueFlag() override { return 1; }

    const VUtils::simd::Color3f& albedo() const { return albedo_; }

private:
    using Pool = VUtils::PoolRecord<HostLambertBSDF>;
    VUtils::simd::Color3f albedo_;
    std::unique_ptr<Pool[]> pools_;
    int poolCount_ = 0;
};

// Shows `texture->colorAt(rc)` (its first three components) as the surface's outgoing radiance,
// whatever the lights: no light is reflected and nothing passes through.
class TextureSurfaceMaterial : public VUtils::VRayBSDF {
public:
    explicit TextureSurfaceMaterial(VUtils::TextureInterface* texture);
    ~TextureSurfaceMaterial() override;

    void renderStart(VUtils::VRayRenderer* renderer) override;
    void renderFinish(VUtils::VRayRenderer* renderer) override;
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override;
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override;
    int opaqueFlag() override { return 1; }

private:
    using Pool = VUtils::PoolRecord<TextureSurfaceBSDF>;
    VUtils::TextureInterface* texture_;
    std::unique_ptr<Pool[]> pools_;
    int poolCount_ = 0;
};

} // namespace vrayhost
