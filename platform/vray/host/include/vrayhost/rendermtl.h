// Lets the render host shade with a host material's renderer interface (VRenderMtl), the way the
// renderer drives materials of the 3D application: the scene holds the adapter as its material.
#pragma once

#include <vray/context.h>
#include <vray/plugin.h>
#include <vray/vrendermtl.h>

namespace vrayhost {

class RenderMtlMaterial : public VUtils::BSDFInterface {
public:
    explicit RenderMtlMaterial(VUtils::VRenderMtl* mtl) : mtl_(mtl) {}

    // The host hands only its own contexts here, which are never const objects.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        return mtl_ ? mtl_->acquireBSDF(const_cast<VUtils::VRayContext&>(rc)) : nullptr;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        if (mtl_) mtl_->returnBSDF(const_cast<VUtils::VRayContext&>(rc), bsdf);
    }
    VUtils::VRenderMtl* material() const { return mtl_; }

private:
    VUtils::VRenderMtl* mtl_;
};

} // namespace vrayhost
