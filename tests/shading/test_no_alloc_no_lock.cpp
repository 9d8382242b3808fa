// Per shading point nothing allocates and nothing locks. This binary replaces the global
// operator new and wraps the pthread mutex functions (and the guard of function-local statics)
// at link time, then runs a batch of every per-shading-point operation of the clear coat, the
// BSDF base, the error BSDF, the render elements and the reflection samplers, after one warm-up
// pass, and expects no allocation and no lock at all.
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <vray/renderchannels.h>
#include <vray/uvwgen.h>
#include <vrayhost/driver.h>

#include "AllocationCounting.h"
#include "BsdfFixtures.h"
#include "RecordingChannels.h"
#include "brdf/Diffuse.h"
#include "brdf/GGX.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/ErrorBSDF.h"
#include "bsdf/RenderElements.h"
#include "bsdf/TangentFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace orv_test {
namespace {

using VUtils::simd::normalize;
namespace brdf = plugins::common::brdf;
namespace tr = plugins::common::transmission;

// The counters see what they should, so that zero below means something.
TEST(NoAllocationNoLock, TheCountersWork) {
    // The mutex is local to the test, so the lock_guard below takes exactly one lock inside the
    // counted region and releases it when the lambda returns.
    std::mutex m;
    const Counts c = counted([&] {
        // The volatile pointer keeps the compiler from dropping the new/delete pair, so the
        // counter must see exactly one allocation.
        int* volatile p = new int(3);
        delete p;
        std::lock_guard<std::mutex> lock(m);
    });
    EXPECT_EQ(c.allocations, 1);
    EXPECT_EQ(c.locks, 1);
}

// Gives every context the same zero UVW and the same three derivative vectors and returns 1,
// touching no storage of its own, so it adds nothing to the counts.
class FixedUVWGen : public VUtils::UVWGenInterface {
public:
    V getUVW(const VRayContext&) override { return V(0.0f); }
    int getUVWDerivatives(const VRayContext&, V derivs[3], int) override {
        derivs[0] = V(0.7f, 0.7f, 0.0f);
        derivs[1] = V(-0.7f, 0.7f, 0.1f);
        derivs[2] = V(0.0f, 0.0f, 1.0f);
        return 1;
    }
};

// Holds every object a shading point needs, built once before counting so that shadingPoint only
// reuses them; members are constructed in declaration order, and the constructor body then wires
// them together.
struct Everything {
    StubCore core;
    vrayhost::SamplingDriverImpl driver;
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    FixedUVWGen uvwgen;
    TestBSDF bsdf;
    VUtils::ErrorBSDF error;
    tr::RefractiveCCTModel<V, C, float> refractive;
    tr::RefractiveCCTModelOrv18<V, C, float> orv18;
    tr::NonRefractiveCCTModel<V, C, float> attenuating;
    brdf::OrvDiffuseBRDFT<V, C, float> diffuse;
    brdf::IsotropicGGXBRDF<V, C, float> ggx;
    VUtils::LightListEntry lights[2];
    std::vector<int> aliases;
    std::unique_ptr<RecordingSet> elements;
    V rotation[3] = {V(0.8f, 0.6f, 0.0f), V(-0.6f, 0.8f, 0.0f), V(0.0f, 0.0f, 1.0f)};
    C sink;

    Everything() {
        // The thread data must point at this allocator before any context built from it asks for
        // lighting results; the results are handed back to the same allocator after each point.
        thread.lightingAllocator = &allocator;
        core.reportMask = 0x13;
        core.indirect = C(0.25f);
        const VUtils::RenderChannelsInfo& info = VUtils::RenderChannelsInfo::reflectChannels;
        // The recording set is built from the reflect channel aliases here, outside the counted
        // region, so its storage already exists when counting starts.
        aliases.assign(info.aliases, info.aliases + info.count);
        elements = std::make_unique<RecordingSet>(aliases);
        core.renderSettings.renderFlags = 2;
        // Both light entries share id 0, and only entry 1 carries a mask; shadingPoint selects
        // entry 1 through lightIndex.
        lights[0].id = lights[1].id = 0;
        lights[1].lightMask = 0x5;
        // The block points at the refractive member of this same object, so the pointer stays
        // valid as long as the Everything does.
        bsdf.block.coatTransmission = &refractive;
        bsdf.block.coatIor = 1.5f;
        bsdf.block.coatRefraction = true;
        bsdf.block.coatRoughness = 0.3f;
        bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
        bsdf.block.uvwGenerator = &uvwgen;
        bsdf.block.model.diffuseColor = C(0.5f);
        bsdf.block.model.specularColor = C(1.0f);
        bsdf.block.model.alpha = 0.3f;
        bsdf.block.model.f0 = 0.04f;
    }

    // One shading point: everything the BSDFs of a shading point run.
    void shadingPoint(int i) {
        // The normal cycles with i % 7 and i % 5; for example i = 8 gives V(0.1, -0.15, 1) before
        // normalizing.
        const V n = normalize(V(0.1f * float(i % 7), -0.05f * float(i % 5), 1.0f));
        // The first polar argument cycles from 0.2 to 1.0 over i % 9, and the second grows by 0.3
        // per point, so the view changes at every point.
        VRayContext rc = contextAt(core, &driver, &thread, -polar(0.2 + 0.1 * (i % 9), 0.3 * i), n);
        rc.renderElements = &elements->set;
        rc.lightLists = lights;
        rc.lightIndex = 1;
        // Each point gets its own seed; i = 3 gives 23757.
        rc.rng.seed = std::uint64_t(i) * 7919u;
        bsdf.block.shadingNormal = bsdf.block.normal = n;
        bsdf.block.coatNormal = normalize(n + V(0.05f, 0.0f, 0.0f));
        // Every third point (i = 0, 3, 6, ...) runs without coat refraction, so both branches run
        // inside the counted loop.
        bsdf.block.coatRefraction = (i % 3) != 0;
        // Setup must come before the samplers below, which read localView, baseFrame, spawnNormal
        // and tiltedCoatNormal from the BSDF.
        bsdf.setup(rc, rotation);

        V dir = polar(0.4, 0.1 * i);
        float t = 0.0f, ratio = 0.0f;
        refractive.refractIn(n, 1.5f, n, dir, t, &ratio);
        refractive.refractOut(n, 1.5f, n, dir, t, &ratio);
        V d1 = polar(0.3, 1.0), d2 = polar(0.6, 2.0);
        sink += C(orv18.twoWayTransmittance(n, 1.5f, n, d1, d2, ratio));
        sink += C(attenuating.fresnelTransmittance(n, 1.0f, 1.5f, dir));

        float pdf = 0.0f, fresnel = 0.0f;
        sink += C(VUtils::evalCoat(bsdf, rc, polar(0.5, 0.2 * i), pdf, fresnel));
        const V h = VUtils::sampleCoatNormal(bsdf, 0.3f, 0.7f, false, pdf);
        sink += C(h.x);

        // One child context serves all three samplers; the braces destroy the samplers before the
        // child is released.
        VRayContext* child = rc.spawn(2, C(1.0f), 0x8002, bsdf.spawnNormal);
        {
            VUtils::ClearCoatReflectionsSampler coat(rc, &bsdf, &bsdf.block.coatColor, 1.5f);
            sink += driver.sampleColor(coat, rc, *child, 1, 0x6763223, 1.0f);
            coat.elementResults.release();
            VUtils::BRDFReflectionsSampler spec(rc, &bsdf.localView, bsdf.block.coatRefraction, &ggx, &bsdf.block.model,
                                                bsdf.block.coatTransmission, bsdf.block.coatIor, bsdf.outerIor,
                                                bsdf.spawnNormal, bsdf.baseFrame, bsdf.tiltedCoatNormal,
                                                nullptr);
            sink += driver.sampleColor(spec, rc, *child, 4, 0x3223AC2, 1.0f);
            VUtils::BRDFReflectionsSampler diff(rc, &bsdf.localView, bsdf.block.coatRefraction, &diffuse,
                                                &bsdf.block.model, bsdf.block.coatTransmission, bsdf.block.coatIor,
                                                bsdf.outerIor, bsdf.spawnNormal, bsdf.baseFrame,
                                                bsdf.tiltedCoatNormal, nullptr);
            sink += driver.sampleColor(diff, rc, *child, 4, 0x3223AC3, 1.0f);
        }
        rc.release(child);

        VUtils::ElementRecord record;
        record.start(bsdf.elements);
        record.diffuseAlbedo = C(0.5f);
        // Clearing the log at every point means writeElements records only this point's writes.
        elements->log.clear();
        VUtils::writeElements(record, rc, &elements->set, n, 0.9f);
        VUtils::addDiffuseAlbedoLightResults(rc, C(0.5f));
        // Returning the lighting results at every point is what lets the test expect the allocator
        // to report nothing outstanding at the end.
        if (rc.lightingResults) allocator.deleteLightingResult(rc.lightingResults);

        C light(1.0f), unshadowed(1.0f);
        sink += error.evaluate(rc, polar(0.3, 0.0), light, unshadowed, 1.0f, 3);
        error.traceForward(rc, 1);
        sink += rc.result.color;
    }
};

TEST(NoAllocationNoLock, PerShadingPointOperations) {
    Everything e;
    // The warm-up points run outside the counted region, so first-use allocations and the guards
    // of function-local statics are not counted.
    for (int i = 0; i < 20; ++i) e.shadingPoint(i);   // warm-up: buffers exist, statics are built
    const Counts c = counted([&] {
        for (int i = 0; i < 500; ++i) e.shadingPoint(i);
    });
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.locks, 0);
    // Zero outstanding shows that each lighting result taken during the run was given back.
    EXPECT_EQ(e.allocator.outstanding(), 0);
    EXPECT_EQ(e.allocator.refusedReturns(), 0u);
    // Each point calls sampleColor with 1, 4 and 4 as its sample counts, so more than four traces
    // per point are expected.
    EXPECT_GT(e.core.traces, 500 * 4) << "the samplers traced";
    EXPECT_TRUE(std::isfinite(e.sink.r + e.sink.g + e.sink.b));
}

}  // namespace
}  // namespace orv_test
