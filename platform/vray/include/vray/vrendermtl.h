// The renderer's material interface inside the 3D application: a host material that the renderer
// shades offers it (under VRENDER_MTL_INTERFACE_ID) and hands out one BSDF per shading point.
// Slot order is the renderer's; from version 6 on an interface registry (PluginBase) comes first.
#pragma once

#include <vray/version.h>
#include <vray/brdf.h>
#include <vray/context.h>
#include <vray/pluginbase.h>
#include <vray/renderer.h>

namespace VUtils {

#if ORV_VRAY_VERSION >= 6
class VRenderMtl : public PluginBase {
public:
#else
// Older renderers: no destructor or registry in the table; the object is never deleted through it.
class VRenderMtl {
protected:
    ~VRenderMtl() = default;

public:
#endif
    // `time` is the 3D application's time value of the frame.
    virtual void renderStart(int time, VRayRenderer* renderer) { (void)time; (void)renderer; }
    virtual void renderFinish(VRayRenderer* renderer) { (void)renderer; }
    // Two slots the renderer keeps; they do nothing.
    virtual void mtlReserved0() {}
    virtual void mtlReserved1() {}
    // A BSDF for this shading point, or null; give it back with returnBSDF on the same thread.
    virtual BSDFSampler* acquireBSDF(VRayContext& rc) = 0;
    virtual void returnBSDF(VRayContext& rc, BSDFSampler* bsdf) = 0;
    virtual void mtlReserved2() {}
    virtual int mtlReserved3() { return 0; }
    // The renderer's shading of this material at rc's hit (materials do not override it): BSDF,
    // direct light, traced part, BSDF given back. The result lands in rc.result, with the G-buffer id.
    virtual void shade(VRayContext& rc, int gbufferId);
#if ORV_VRAY_VERSION >= 6
    virtual int mtlReserved4() { return 0; }
    virtual int mtlReserved5() { return 0; }
#endif
};

inline void VRenderMtl::shade(VRayContext& rc, int gbufferId) {
    rc.result.gbufferId = gbufferId;
    BSDFSampler* bsdf = acquireBSDF(rc);
    if (!bsdf) {
        // Nothing to shade with: black and opaque.
        rc.result.color = simd::Color3f(0.0f);
        return;
    }
    if (BRDFSampler* brdf = bsdf->getBRDF(rc.backside)) {
        const simd::Color3f direct = rc.vray->directLight(rc, *brdf);
        rc.result.color = simd::Color3f(0.0f);
        brdf->traceForward(rc, 1);
        rc.result.color += direct;
    } else {
        // No BRDF on this side: the surface lets everything through.
        rc.result.color = simd::Color3f(0.0f);
        rc.result.transp = simd::Color3f(1.0f);
        rc.result.alpha = simd::Color3f(0.0f);
        rc.result.alphaTransp = simd::Color3f(1.0f);
    }
    returnBSDF(rc, bsdf);
}

} // namespace VUtils
