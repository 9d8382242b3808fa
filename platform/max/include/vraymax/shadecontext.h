// The 3D application's shading context that carries a renderer context. In the application the
// renderer's context is that shading context; here the object that shades a point with both makes
// one around the renderer context, and code that only has the renderer context finds it again,
// on the same thread. It answers from the renderer context and costs no allocation and no lookup,
// as it is made per shading point.
#pragma once

#include <maxsdk/shadecontext.h>
#include <vray/context.h>
#include <vraymax/ids.h>

#include <array>
#include <thread>

class VRayShadeContext : public ShadeContext {
public:
    // Carries `rc` on this thread until destroyed.
    explicit VRayShadeContext(VUtils::VRayContext& rc)
        : rc_(rc), outerContext_(rc.applicationContext), outerThread_(rc.applicationThread) {
        rc.applicationContext = this;
        rc.applicationThread = std::this_thread::get_id();
    }
    ~VRayShadeContext() override {
        rc_.applicationContext = outerContext_;
        rc_.applicationThread = outerThread_;
    }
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
        if (rc.applicationContext == nullptr || rc.applicationThread != std::this_thread::get_id()) return nullptr;
        return static_cast<VRayShadeContext*>(rc.applicationContext);
    }

private:
    static constexpr int kStates = 8;
    static Point3 toPoint(const VUtils::simd::Vector3f& v) { return Point3(v.x, v.y, v.z); }

    VUtils::VRayContext& rc_;
    // What carried rc before (an application context made around one it already carries).
    void* outerContext_;
    std::thread::id outerThread_;
    std::array<int, kStates> states_{};
};
