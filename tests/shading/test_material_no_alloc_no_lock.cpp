// Per shading point, through the material base, nothing allocates and nothing locks: for every
// sample material, createBSDF, the light evaluations, traceForward and releaseBSDF of many
// shading points after a warm-up pass, with render elements and per-light tables present and
// (for the volumetric kind) a medium whose walk finds its exit and scatters. This binary
// replaces the global operator new and wraps the mutex functions (AllocationCounting.cpp).
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <vray/renderchannels.h>
#include <vrayhost/driver.h>

#include "AllocationCounting.h"
#include "BsdfFixtures.h"
#include "RecordingChannels.h"
#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

using VUtils::simd::normalize;

// Traced rays see the constant environment; an intersection query finds a boundary half a unit
// ahead whose normal faces along the ray (the way out of a medium), so the volumetric walk
// samples free flights, scatters and asks for direct light at its scattering points.
class MediumCore : public StubCore {
public:
    int lightQueries = 0;

    bool findIntersection(const VRayContext& rc, VUtils::IntersectionData& isect) override {
        const float t = 0.5f;
        if (!(rc.ray.maxDist > t)) return false;
        isect.hit = true;
        isect.wpointCoeff = t;
        isect.point = isect.wpoint = rc.ray.origin + rc.ray.dir * t;
        isect.faceNormal = rc.ray.dir;
        return true;
    }
    C directLight(VRayContext& rc, VUtils::BRDFSampler& brdf) override {
        ++lightQueries;
        C light(0.8f), unshadowed(0.8f);
        return brdf.evaluate(rc, V(0.0f, 0.6f, 0.8f), light, unshadowed, 0.5f, 3);
    }
};

struct Renderer {
    MediumCore core;
    vrayhost::SamplingDriverImpl driver;
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    VUtils::LightListEntry lights[4];
    std::unique_ptr<RecordingSet> elements;
    C sink{0.0f};

    Renderer() {
        thread.threadIndex = 0;
        thread.lightingAllocator = &allocator;
        // Deep enough for a walk of several scattering events, shallow enough for the stub's
        // ring of eight child contexts.
        core.renderSettings.maxReflectDepth = core.renderSettings.maxRefractDepth = 5;
        core.renderSettings.renderFlags = 2;
        core.reportMask = 0x3;
        core.indirect = C(0.25f);
        const VUtils::RenderChannelsInfo& info = VUtils::RenderChannelsInfo::reflectChannels;
        elements = std::make_unique<RecordingSet>(std::vector<int>(info.aliases, info.aliases + info.count));
        for (auto& l : lights) {
            l.id = 0;
            l.lightMask = 0x3;
            l.colors[0] = l.colors[1] = C(0.5f);
        }
    }

    // One shading point of the material, as the renderer runs it.
    void shadingPoint(OrvMaterialBase& m, int i) {
        const V n = normalize(V(0.1f * float(i % 7), -0.05f * float(i % 5), 1.0f));
        const int side = (i % 4 == 3) ? 1 : 0;
        const V view = -polar(0.2 + 0.1 * (i % 9), 0.3 * i);
        VRayContext rc = contextAt(core, &driver, &thread, side ? -view : view, n);
        rc.backside = rc.realBackside = side;
        rc.renderElements = &elements->set;
        rc.lightLists = lights;
        rc.lightIndex = 1;
        rc.rng.seed = std::uint64_t(i) * 7919u + 1u;
        rc.isect.uvw = V(0.037f * float(i % 27), 0.061f * float(i % 16), 0.0f);
        elements->log.clear();

        VUtils::BSDFSampler* bsdf = m.createBSDF(rc, rc.isect.uvw, nullptr);
        ASSERT_NE(bsdf, nullptr);
        if (VUtils::BRDFSampler* brdf = bsdf->getBRDF(rc.backside)) {
            for (int k = 0; k < 3; ++k) {
                C light(1.0f), unshadowed(1.0f);
                const V l = side ? -polar(0.3 + 0.3 * k, 1.1 * k + 0.2 * i) : polar(0.3 + 0.3 * k, 1.1 * k + 0.2 * i);
                sink += brdf->evaluate(rc, l, light, unshadowed, 0.7f, 3);
                brdf->scaleAccumulators(0.5f);
                brdf->flushAccumulators();
            }
            sink += brdf->getTransparency();
            brdf->traceForward(rc, 1);
            sink += rc.result.color;
        }
        sink += bsdf->getBSDFTransparency(rc);
        m.releaseBSDF(rc, bsdf);
        if (rc.lightingResults) allocator.deleteLightingResult(rc.lightingResults);
    }
};

TEST(MaterialNoAllocationNoLock, TheCountersWork) {
    std::mutex mutex;
    const Counts c = counted([&] {
        int* volatile p = new int(3);
        delete p;
        std::lock_guard<std::mutex> lock(mutex);
    });
    EXPECT_EQ(c.allocations, 1);
    EXPECT_EQ(c.locks, 1);
}

TEST(MaterialNoAllocationNoLock, EverySampleKindPerShadingPoint) {
    fixtures::TempDir dir;
    const auto samples = orv::samples::makeSampleMaterials(16);
    ASSERT_GE(samples.size(), 7u);
    for (const auto& sample : samples) {
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m) << sample.fileName;
        m->initBSDFPools(1);
        Renderer r;
        for (int i = 0; i < 40; ++i) r.shadingPoint(*m, i);  // warm-up: pools, buffers and statics exist
        const int tracesBefore = r.core.traces;
        const Counts c = counted([&] {
            for (int i = 0; i < 400; ++i) r.shadingPoint(*m, i);
        });
        EXPECT_EQ(c.allocations, 0) << sample.fileName;
        EXPECT_EQ(c.locks, 0) << sample.fileName;
        EXPECT_EQ(r.allocator.outstanding(), 0) << sample.fileName;
        EXPECT_EQ(r.allocator.refusedReturns(), 0u) << sample.fileName;
        EXPECT_GT(r.core.traces, tracesBefore + 100) << sample.fileName << ": the BSDF traced";
        EXPECT_TRUE(std::isfinite(r.sink.r + r.sink.g + r.sink.b)) << sample.fileName;
        if (m->representationType == RepresentationType::Volumetric) {
            EXPECT_GT(r.core.lightQueries, 0) << "the walk scattered";
        }
        m->freeBSDFPools();
    }
}

}  // namespace
}  // namespace orv_test
