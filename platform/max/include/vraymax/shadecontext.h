// The 3D application's shading context that carries a renderer context. In the application the
// renderer's context is that shading context; here the object that shades a point with both makes
// one around the renderer context, and code that only has the renderer context finds it again.
// It answers from the renderer context and allocates nothing, as it is made per shading point.
#pragma once

#include <maxsdk/shadecontext.h>
#include <vray/context.h>
#include <vraymax/carriers.h>
#include <vraymax/ids.h>

#include <array>

class VRayShadeContext : public ShadeContext {
public:
    // Carries `rc` on this thread until destroyed.
    explicit VRayShadeContext(VUtils::VRayContext& rc) : rc_(rc) { vraymax::detail::pushCarrier(&rc_, this); }
    ~VRayShadeContext() override { vraymax::detail::popCarrier(&rc_); }
    VRayShadeContext(const VRayShadeContext&) = delete;
    VRayShadeContext& operator=(const VRayShadeContext&) = delete;

    Class_ID ClassID() override { return VRAY_SHADE_CONTEXT_CLASS_ID; }
    VUtils::VRayContext& rendererContext() { return rc_; }

    // The render host's surfaces have one set of coordinates, so every map channel answers it.
    Point3 UVW(int) override { return toPoint(rc_.isect.uvw); }
    // dP/du and dP/dv of the hit; w runs along the face normal.
    void DPdUVW(Point3 dP[3], int) override {
        dP[0] = toPoint(rc_.isect.dPdu);
        dP[1] = toPoint(rc_.isect.dPdv);
        dP[2] = toPoint(rc_.isect.faceNormal);
    }
    BOOL DPdUVWAxis(Point3 dP[3], int, int channel) override {
        DPdUVW(dP, channel);
        return TRUE;
    }
    int StateValue(int which) override { return which >= 0 && which < kStates ? states_[std::size_t(which)] : 0; }
    void SetStateValue(int which, int value) override {
        if (which >= 0 && which < kStates) states_[std::size_t(which)] = value;
    }

    // The shading context that carries `rc` on this thread, or null.
    static VRayShadeContext* of(const VUtils::VRayContext& rc) {
        return static_cast<VRayShadeContext*>(vraymax::detail::findCarrier(&rc));
    }

private:
    static constexpr int kStates = 8;
    static Point3 toPoint(const VUtils::simd::Vector3f& v) { return Point3(v.x, v.y, v.z); }

    VUtils::VRayContext& rc_;
    std::array<int, kStates> states_{};
};
