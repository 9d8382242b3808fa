// A short multithreaded render: run under ThreadSanitizer in CI. Every thread shades with its
// own pools, contexts and random streams; the shared scene and material are only read.
#include "render_fixtures.h"
#include "transparent_materials.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderThreads, ShortMultithreadedRenderIsRaceFreeAndComplete) {
    vraytest::LambertMaterial m;
    m.albedo = 0.6f;
    vrayhost::RenderOptions o;
    o.width = o.height = 24;
    o.samplesPerPixel = 2;
    o.threads = 4;
    o.elements = {vraytest::kAlbedoAlias};
    vrayhost::RenderHost host(vraytest::litScene(&m), o);
    const vrayhost::RenderResult r = host.render({&m});
    EXPECT_GT(r.stats.shadingPoints, 0u);
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
    EXPECT_EQ(r.stats.outstandingLightingResults, 0u);
    EXPECT_GT(r.beauty.mean(), 0.01);
    EXPECT_EQ(m.handedOutAtFrameEnd, 0);
}

TEST(RenderThreads, ShadowRaysThroughTransparentSurfacesAreRaceFree) {
    // Shadow rays ask the sheet's material for BSDFs on every thread, with shadow contexts from
    // each thread's pool, and fill each thread's per-light tables.
    constexpr int kThreads = 4;
    vraytest::LambertMaterial m;
    m.albedo = 0.6f;
    vraytest::PooledMaterial<vraytest::FilterBSDF> sheet(kThreads, vraytest::Color3f(0.5f));
    vrayhost::Scene scene = vraytest::litScene(&m);
    scene.addPatch(vraytest::Vector3f(0.0f, 0.0f, 2.6f), vraytest::Vector3f(3.0f, 0.0f, 0.0f), vraytest::Vector3f(0.0f, 3.0f, 0.0f),
                   scene.addMaterial(&sheet));
    vrayhost::RenderOptions o;
    o.width = o.height = 16;
    o.samplesPerPixel = 2;
    o.threads = kThreads;
    vrayhost::RenderHost host(scene, o);
    const vrayhost::RenderResult r = host.render({&m});
    EXPECT_GT(r.stats.shadingPoints, 0u);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    EXPECT_GT(r.beauty.mean(), 0.01);
}

} // namespace
