// The application's shading context around a renderer context: found again from the renderer
// context while it lives, on its own thread only; and the render host's adapter that shades a
// material with one around every call.
#include <maxhost/rendering.h>
#include <vraymax/shadecontext.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(VRayShadeContexts, FoundFromTheRendererContextWhileTheyLive) {
    VUtils::VRayContext rc;
    rc.isect.uvw = VUtils::simd::Vector3f(0.25f, 0.5f, 0.0f);
    EXPECT_EQ(VRayShadeContext::of(rc), nullptr);
    {
        VRayShadeContext outer(rc);
        EXPECT_EQ(VRayShadeContext::of(rc), &outer);
        EXPECT_EQ(outer.ClassID(), VRAY_SHADE_CONTEXT_CLASS_ID);
        EXPECT_EQ(outer.UVW(0), Point3(0.25f, 0.5f, 0.0f));
        VUtils::VRayContext child;
        {
            VRayShadeContext inner(child);
            EXPECT_EQ(VRayShadeContext::of(child), &inner);
            EXPECT_EQ(VRayShadeContext::of(rc), &outer);
        }
        std::thread other([&] { EXPECT_EQ(VRayShadeContext::of(rc), nullptr) << "another thread's context"; });
        other.join();
    }
    EXPECT_EQ(VRayShadeContext::of(rc), nullptr);
}

struct ProbeMaterial : VUtils::VRenderMtl {
    int acquired = 0;
    bool sawCarrier = false;
    VUtils::BSDFSampler* acquireBSDF(VUtils::VRayContext& rc) override {
        ++acquired;
        sawCarrier = VRayShadeContext::of(rc) != nullptr;
        return nullptr;
    }
    void returnBSDF(VUtils::VRayContext&, VUtils::BSDFSampler*) override {}
};

TEST(VRayShadeContexts, TheRenderAdapterShadesInsideOne) {
    ProbeMaterial material;
    maxhost::ShadedRenderMtl adapter(&material);
    VUtils::VRayContext rc;
    EXPECT_EQ(adapter.acquireBSDF(rc), nullptr);
    EXPECT_EQ(material.acquired, 1);
    EXPECT_TRUE(material.sawCarrier);
    EXPECT_EQ(VRayShadeContext::of(rc), nullptr);
    EXPECT_EQ(maxhost::vrayRendererClassDesc().InstanceClassID(), VRAY_RENDERER_CLASS_ID);
    EXPECT_EQ(maxhost::scanlineRendererClassDesc().SuperClassCode(), RENDERER_SUPER_CLASS);
}

} // namespace
