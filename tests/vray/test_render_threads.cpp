// A short multithreaded render: run under ThreadSanitizer in CI. Every thread shades with its
// own pools, contexts and random streams; the shared scene and material are only read.
#include "render_fixtures.h"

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

} // namespace
