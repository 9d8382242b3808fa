// Rendering materials of the application with the render host: the renderer descriptors the
// application lists, and the adapter that shades a material through its renderer interface with
// the application's shading context around the renderer's (needs ORV_VRAY_VERSION).
#pragma once

#include <maxsdk/classdesc.h>
#include <maxsdk/mtl.h>
#include <vray/context.h>
#include <vray/plugin.h>
#include <vray/vrendermtl.h>
#include <vraymax/ids.h>
#include <vraymax/shadecontext.h>

namespace maxhost {

// A renderer class as the application lists it (renderers are not created here).
class RendererClassDesc : public ClassDesc2 {
public:
    RendererClassDesc(Class_ID id, const MCHAR* name) : id_(id), name_(name) {}
    int IsPublic() override { return TRUE; }
    Animatable* CreateInstance(BOOL) override { return nullptr; }
    const MCHAR* InternalClassName() override { return name_; }
    SClass_ID SuperClassCode() override { return RENDERER_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return id_; }

private:
    Class_ID id_;
    const MCHAR* name_;
};

inline RendererClassDesc& vrayRendererClassDesc() {
    static RendererClassDesc desc(VRAY_RENDERER_CLASS_ID, L"V_Ray");
    return desc;
}

inline RendererClassDesc& scanlineRendererClassDesc() {
    static RendererClassDesc desc(Class_ID(0x00000001, 0x00000000), L"Default Scanline Renderer");
    return desc;
}

// The render host's material for an application material: every call sees the renderer context
// inside an application shading context, as in the application.
class ShadedRenderMtl : public VUtils::BSDFInterface {
public:
    explicit ShadedRenderMtl(VUtils::VRenderMtl* mtl, Mtl* material = nullptr) : mtl_(mtl), material_(material) {}
    // The renderer learns from the material's requirement flags whether shadow rays must ask it
    // for transparency; without the material it asks.
    int opaqueFlag() override { return material_ && !(material_->LocalRequirementFlags(-1) & MTLREQ_TRANSP) ? 1 : 0; }
    // The render host hands only its own contexts here, which are never const objects.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        auto& context = const_cast<VUtils::VRayContext&>(rc);
        VRayShadeContext carrier(context);
        return mtl_ ? mtl_->acquireBSDF(context) : nullptr;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        auto& context = const_cast<VUtils::VRayContext&>(rc);
        VRayShadeContext carrier(context);
        if (mtl_) mtl_->returnBSDF(context, bsdf);
    }
    VUtils::VRenderMtl* material() const { return mtl_; }

private:
    VUtils::VRenderMtl* mtl_;
    Mtl* material_;
};

} // namespace maxhost
