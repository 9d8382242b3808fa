// Every sample material rendered through the material base by eight render threads at once
// (run under ThreadSanitizer in CI). The host's random numbers depend on the pixel and the
// path only, never on the thread, so the eight-thread image must equal the one-thread image
// bit for bit: any per-thread state of the pools that leaks from one shading point into
// another, or any BSDF shared between threads, shows as a pixel that differs.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

constexpr int kSize = 24;

vrayhost::RenderResult renderOn(OrvMaterialBase& m, int threads) {
    MaterialAsBSDF bsdf(m);
    vrayhost::RenderOptions o;
    o.width = o.height = kSize;
    o.samplesPerPixel = 2;
    o.threads = threads;
    o.maxDepth = 8;
    o.settings.maxReflectDepth = o.settings.maxRefractDepth = 6;
    m.initBSDFPools(threads);
    // The ground carries the same material, so shadow rays and reflected rays meet it too.
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&bsdf, &bsdf), o);
    vrayhost::RenderResult r = host.render();
    m.freeBSDFPools();
    return r;
}

TEST(MaterialThreads, EightThreadsRenderEverySampleKindAsOneThreadDoes) {
    fixtures::TempDir dir;
    const auto samples = orv::samples::makeSampleMaterials(16);
    ASSERT_GE(samples.size(), 7u);
    for (const auto& sample : samples) {
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m) << sample.fileName;
        const vrayhost::RenderResult one = renderOn(*m, 1);
        const vrayhost::RenderResult eight = renderOn(*m, 8);
        for (const vrayhost::RenderResult* r : {&one, &eight}) {
            EXPECT_EQ(r->stats.outstandingBsdfs, 0u) << sample.fileName;
            EXPECT_EQ(r->stats.outstandingContexts, 0u) << sample.fileName;
            EXPECT_EQ(r->stats.bsdfAcquireFailures, 0u) << sample.fileName;
        }
        ASSERT_EQ(one.beauty.rgb.size(), eight.beauty.rgb.size());
        int differing = 0, nonFinite = 0;
        float largest = 0.0f;
        for (std::size_t i = 0; i < one.beauty.rgb.size(); ++i) {
            const float a = one.beauty.rgb[i], b = eight.beauty.rgb[i];
            if (!std::isfinite(a) || !std::isfinite(b)) ++nonFinite;
            else if (a != b) {
                ++differing;
                largest = std::max(largest, std::fabs(a - b));
            }
        }
        std::printf("%-26s mean %.4f  shading points %llu  differing values %d (largest %g)\n",
                    sample.fileName.c_str(), eight.beauty.mean(),
                    static_cast<unsigned long long>(eight.stats.shadingPoints), differing, double(largest));
        EXPECT_EQ(nonFinite, 0) << sample.fileName;
        EXPECT_EQ(differing, 0) << sample.fileName << ": the thread a pixel ran on changed it";
        EXPECT_GT(eight.beauty.mean(), 0.01) << sample.fileName << ": not black";
        EXPECT_EQ(one.stats.shadingPoints, eight.stats.shadingPoints) << sample.fileName;
    }
}

}  // namespace
}  // namespace orv_test
