// The 3D application's shading context that carries a renderer context. In the application the
// renderer's context is that shading context; here the object that shades a point with both makes
// one around the renderer context, and code that only has the renderer context finds it again.
#pragma once

#include <maxsdk/shadecontext.h>
#include <vray/context.h>
#include <vraymax/carriers.h>
#include <vraymax/ids.h>

class VRayShadeContext : public BasicShadeContext {
public:
    // Carries `rc` on this thread until destroyed; UVW channel 0 and 1 start as the hit's UVW.
    explicit VRayShadeContext(VUtils::VRayContext& rc) : rc_(rc) {
        const VUtils::simd::Vector3f& p = rc.isect.uvw;
        uvw[0] = uvw[1] = Point3(p.x, p.y, p.z);
        vraymax::detail::pushCarrier(&rc_, this);
    }
    ~VRayShadeContext() override { vraymax::detail::popCarrier(&rc_); }
    VRayShadeContext(const VRayShadeContext&) = delete;
    VRayShadeContext& operator=(const VRayShadeContext&) = delete;

    Class_ID ClassID() override { return VRAY_SHADE_CONTEXT_CLASS_ID; }
    VUtils::VRayContext& rendererContext() { return rc_; }

    // The shading context that carries `rc` on this thread, or null.
    static VRayShadeContext* of(const VUtils::VRayContext& rc) {
        return static_cast<VRayShadeContext*>(vraymax::detail::findCarrier(&rc));
    }

private:
    VUtils::VRayContext& rc_;
};
