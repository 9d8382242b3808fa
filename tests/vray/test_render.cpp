// The render host's conventions, checked with the test Lambert BSDF.
#include "render_fixtures.h"

#include <vray/pool.h>
#include <vrayhost/renderhost.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using vraytest::LambertMaterial;
using vrayhost::LightingMode;
using vrayhost::RenderOptions;

const char* modeName(LightingMode m) {
    switch (m) {
    case LightingMode::Mis: return "mis";
    case LightingMode::LightSamplingOnly: return "light";
    case LightingMode::BsdfSamplingOnly: return "bsdf";
    }
    return "?";
}

TEST(RenderHost, WhiteLambertInAWhiteFurnaceRendersOneWithEveryLightingMode) {
    // The environment reaches the sphere through evaluate (light colour and probability), through
    // traced rays (ray probability, driver averaging), or both with MIS weights: each alone must
    // carry exactly the incoming energy.
    for (LightingMode mode : {LightingMode::Mis, LightingMode::LightSamplingOnly, LightingMode::BsdfSamplingOnly}) {
        LambertMaterial white;
        white.albedo = 1.0f;
        white.subdivs = 2;
        RenderOptions o;
        o.width = o.height = 32;
        o.samplesPerPixel = 16;
        o.lighting = mode;
        const vrayhost::RenderResult r = vraytest::renderLambert(vrayhost::furnaceScene(&white), white, o);
        EXPECT_NEAR(r.beauty.mean(), 1.0, 0.01) << modeName(mode);
        for (int y = 0; y < o.height; y += 4)
            for (int x = 0; x < o.width; x += 4)
                EXPECT_NEAR(r.beauty.blockMean(x, y, x + 4, y + 4, 1), 1.0, 0.08) << modeName(mode) << " at " << x << "," << y;
        EXPECT_GT(r.stats.shadingPoints, 0u);
    }
}

TEST(RenderHost, GreyLambertInAWhiteFurnaceRendersItsAlbedoOnTheFlatPatch) {
    LambertMaterial grey;
    grey.albedo = 0.4f;
    RenderOptions o;
    o.width = o.height = 16;
    o.samplesPerPixel = 16;
    const vrayhost::RenderResult r = vraytest::renderLambert(vrayhost::flatPatchScene(&grey), grey, o);
    EXPECT_NEAR(r.beauty.mean(), 0.4, 0.01);
}

TEST(RenderHost, LightSamplingBsdfSamplingAndMisAgree) {
    // Sphere light, directional light, gradient sky and interreflection: the three estimators
    // must agree block by block within their noise.
    std::vector<vrayhost::Image> images;
    for (LightingMode mode : {LightingMode::Mis, LightingMode::LightSamplingOnly, LightingMode::BsdfSamplingOnly}) {
        LambertMaterial m;
        m.albedo = 0.6f;
        m.subdivs = 2;
        RenderOptions o;
        o.width = o.height = 32;
        o.samplesPerPixel = 32;
        o.threads = 4;
        o.lighting = mode;
        images.push_back(vraytest::renderLambert(vraytest::litScene(&m), m, o).beauty);
    }
    const int block = 8;
    for (int y = 0; y < 32; y += block)
        for (int x = 0; x < 32; x += block)
            for (int c = 0; c < 3; ++c) {
                const double mis = images[0].blockMean(x, y, x + block, y + block, c);
                for (size_t k = 1; k < images.size(); ++k) {
                    const double other = images[k].blockMean(x, y, x + block, y + block, c);
                    EXPECT_NEAR(other, mis, 0.01 + 0.06 * mis)
                        << modeName(k == 1 ? LightingMode::LightSamplingOnly : LightingMode::BsdfSamplingOnly)
                        << " block " << x << "," << y << " channel " << c;
                }
            }
    EXPECT_NEAR(images[1].mean(), images[0].mean(), 0.02 * images[0].mean());
    EXPECT_NEAR(images[2].mean(), images[0].mean(), 0.03 * images[0].mean());
}

TEST(RenderHost, OneAndEightThreadsRenderTheSameImage) {
    // Random numbers depend on pixel, sample and path only, never on the thread.
    vrayhost::Image images[2];
    int k = 0;
    for (int threads : {1, 8}) {
        LambertMaterial m;
        m.albedo = 0.7f;
        RenderOptions o;
        o.width = o.height = 24;
        o.samplesPerPixel = 4;
        o.threads = threads;
        images[k++] = vraytest::renderLambert(vraytest::litScene(&m), m, o).beauty;
    }
    EXPECT_LE(vraytest::maxAbsDifference(images[0], images[1]), 1e-6f);
    EXPECT_GT(images[0].mean(), 0.01);
}

TEST(RenderHost, PoolsRecycleOnTheirOwnThreadsWithoutSteadyStateAllocation) {
    LambertMaterial m;
    RenderOptions o;
    o.width = o.height = 32;
    o.samplesPerPixel = 8;
    o.threads = 4;
    VUtils::PoolCounters& counters = VUtils::poolCounters();
    const uint64_t blocksBefore = counters.blocksAllocated.load();
    const uint64_t foreignBefore = counters.foreignThreadUses.load();
    vrayhost::RenderHost host(vraytest::litScene(&m), o);
    const vrayhost::RenderResult r = host.render({&m});
    // Tens of thousands of BSDFs and contexts, but only what the deepest path holds at once
    // is ever allocated: one block of BSDFs and one of contexts per thread.
    EXPECT_GT(r.stats.shadingPoints, 5000u);
    const uint64_t blocks = counters.blocksAllocated.load() - blocksBefore;
    EXPECT_LE(blocks, uint64_t(2 * o.threads));
    EXPECT_LE(r.stats.contextBlocks, uint64_t(o.threads));
    EXPECT_EQ(counters.foreignThreadUses.load() - foreignBefore, 0u);
    EXPECT_EQ(m.handedOutAtFrameEnd, 0);
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);

    // A second frame on new threads still holds at most one context block per thread. (A thread
    // that found no work in the first frame may take its block only now, so the count can grow
    // up to the thread count, never past it.)
    const vrayhost::RenderResult again = host.render({&m});
    EXPECT_GE(again.stats.contextBlocks, r.stats.contextBlocks);
    EXPECT_LE(again.stats.contextBlocks, uint64_t(o.threads));
    EXPECT_EQ(counters.foreignThreadUses.load() - foreignBefore, 0u);
}

TEST(RenderHost, PluginHooksRunInRenderOrder) {
    LambertMaterial m;
    RenderOptions o;
    o.width = o.height = 4;
    o.samplesPerPixel = 1;
    vrayhost::RenderHost host(vrayhost::furnaceScene(&m), o);
    host.render({&m});
    host.render({&m});
    EXPECT_EQ(m.renderStarts, 2);
    EXPECT_EQ(m.frameBegins, 2);
    EXPECT_EQ(m.frameEnds, 2);
    EXPECT_EQ(m.renderFinishes, 2);
    EXPECT_EQ(m.pool(0), nullptr);   // freed at render finish
}

// The system refuses the third render thread (as it does at its thread or memory limits).
class ThreadLimitedHost : public vrayhost::RenderHost {
public:
    using RenderHost::RenderHost;
    int started = 0;

protected:
    std::thread startRenderThread(std::function<void()> work) override {
        if (started == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return RenderHost::startRenderThread(std::move(work));
    }
};

// A render thread that cannot be started fails the render with an exception naming it, after
// the started threads were joined and the hooks closed the render; the process goes on.
TEST(RenderHost, ARenderThreadThatCannotStartFailsTheRender) {
    LambertMaterial m;
    RenderOptions o;
    o.width = o.height = 8;
    o.samplesPerPixel = 1;
    o.threads = 4;
    ThreadLimitedHost host(vrayhost::furnaceScene(&m), o);
    try {
        host.render({&m});
        ADD_FAILURE() << "the render reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot start render thread 3 of 4"), std::string::npos) << e.what();
    }
    EXPECT_EQ(m.renderStarts, 1);
    EXPECT_EQ(m.renderFinishes, 1) << "the render is closed as after a finished frame";
    EXPECT_EQ(m.pool(0), nullptr);
}

TEST(RenderHost, MaterialWithoutPoolsRendersBlackInsteadOfCrashing) {
    LambertMaterial m;   // never told that a render starts: it hands out no BSDF
    RenderOptions o;
    o.width = o.height = 8;
    o.samplesPerPixel = 1;
    vrayhost::RenderHost host(vrayhost::flatPatchScene(&m), o);
    const vrayhost::RenderResult r = host.render({});
    EXPECT_EQ(r.stats.bsdfAcquireFailures, r.stats.shadingPoints);
    EXPECT_EQ(r.beauty.mean(), 0.0);
}

TEST(RenderHost, RenderElementsCollectWhatTheBsdfWrites) {
    LambertMaterial m;
    m.albedo = 0.3f;
    RenderOptions o;
    o.width = o.height = 16;
    o.samplesPerPixel = 4;
    o.elements = {vraytest::kAlbedoAlias, vraytest::kDirectDiffuseAlias, 195};
    const vrayhost::RenderResult r = vraytest::renderLambert(vrayhost::flatPatchScene(&m), m, o);
    ASSERT_EQ(r.elements.size(), 3u);
    // Only the camera hit writes: the albedo element is the albedo, not a sum over the path.
    EXPECT_NEAR(r.elements.at(vraytest::kAlbedoAlias).mean(), 0.3, 1e-5);
    const double direct = r.elements.at(vraytest::kDirectDiffuseAlias).mean();
    EXPECT_GT(direct, 0.05);
    EXPECT_LT(direct, r.beauty.mean());
    EXPECT_EQ(r.elements.at(195).mean(), 0.0);   // nothing written there
}

TEST(RenderHost, WritesThePngItRenders) {
    LambertMaterial m;
    RenderOptions o;
    o.width = 20;
    o.height = 12;
    o.samplesPerPixel = 1;
    const vrayhost::RenderResult r = vraytest::renderLambert(vrayhost::furnaceScene(&m), m, o);
    const std::string path = ::testing::TempDir() + "vrayhost_test.png";
    std::string error;
    ASSERT_TRUE(vrayhost::writePng(r.beauty, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(head[2], 'N');
    EXPECT_EQ(head[3], 'G');
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 20);   // IHDR width
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 12);   // IHDR height
    std::remove(path.c_str());

    EXPECT_FALSE(vrayhost::writePng(r.beauty, "/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(vrayhost::writePng(vrayhost::Image(), path, &error));
}

} // namespace
