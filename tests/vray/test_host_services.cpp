// Services the shading core asks of the renderer through the context, observed from inside a
// render: direct light at a point in a medium, the per-hit surface's UVW derivatives, the link
// to the spawning context, lighting-result buffers; and host materials shaded through their
// renderer material interface (VRenderMtl).
#include "render_fixtures.h"
#include "transparent_materials.h"

#include <vray/uvwgen.h>
#include <vray/vrendermtl.h>
#include <vrayhost/rendermtl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

using VUtils::VRayContext;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// A BSDF that reflects nothing and runs a probe on the context it is traced in.
class ProbeBSDF : public VUtils::BRDFSampler, public VUtils::BSDFSampler {
public:
    std::function<void(VRayContext&)> probe;

    Color3f getDiffuseColor(Color3f& l) override {
        l = Color3f(0.0f);
        return Color3f(0.0f);
    }
    Color3f getReflectance(Color3f& l) override { return getDiffuseColor(l); }
    Color3f evaluate(const VRayContext&, const Vector3f&, Color3f& l, Color3f& u, float, int) override {
        l = u = Color3f(0.0f);
        return Color3f(0.0f);
    }
    void traceForward(VRayContext& rc, int doDiffuse) override {
        BRDFSampler::traceForward(rc, doDiffuse);
        if (probe) probe(rc);
    }
    BRDFSampler* getBRDF(int) override { return this; }
};

// One BSDF for a single-threaded render.
class ProbeMaterial : public VUtils::BSDFInterface {
public:
    ProbeBSDF bsdf;
    int outstanding = 0;
    VUtils::BSDFSampler* acquireBSDF(const VRayContext&) override {
        ++outstanding;
        return &bsdf;
    }
    void returnBSDF(const VRayContext&, VUtils::BSDFSampler*) override { --outstanding; }
};

// Answers every light's colour unchanged: the sum over lights of what the host hands in.
class PassLightBRDF : public VUtils::BRDFSampler {
public:
    Color3f getDiffuseColor(Color3f& l) override { return l; }
    Color3f getReflectance(Color3f& l) override { return l; }
    Color3f evaluate(const VRayContext&, const Vector3f&, Color3f& l, Color3f&, float, int) override { return l; }
};

vrayhost::RenderOptions onePixel() {
    vrayhost::RenderOptions o;
    o.width = o.height = 1;
    o.samplesPerPixel = 1;
    o.threads = 1;
    return o;
}

TEST(HostServices, DirectLightAtAPointInAMediumCountsEveryLightOnceOverBothHemispheres) {
    // The volumetric walk lights a scattering point by two calls, with all normals set to +z and
    // then to -z. A directional light above must come in once: in the +z call only.
    ProbeMaterial material;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
    scene.environment.kind = vrayhost::Environment::Kind::None;
    const Color3f irradiance(2.0f, 1.0f, 0.5f);
    scene.addDirectionalLight(VUtils::simd::normalize(Vector3f(0.6f, 0.0f, 0.8f)), irradiance);
    Color3f up(-1.0f), down(-1.0f);
    material.bsdf.probe = [&](VRayContext& rc) {
        VRayContext* child = rc.spawn(3, Color3f(1.0f), 0, Vector3f(0.0f));
        const Vector3f p = rc.isect.wpoint + Vector3f(0.0f, 0.0f, 0.5f);   // open space above
        child->isect.point = child->isect.wpoint = p;
        PassLightBRDF phase;
        for (int side = 0; side < 2; ++side) {
            const Vector3f n(0.0f, 0.0f, side == 0 ? 1.0f : -1.0f);
            child->normal = child->gnormal = child->isect.faceNormal = n;
            (side == 0 ? up : down) = rc.vray->directLight(*child, phase);
        }
        rc.release(child);
    };
    vrayhost::RenderHost host(scene, onePixel());
    const vrayhost::RenderResult r = host.render();
    const float invPi = 1.0f / vraytest::kPi;   // a delta light hands in E / pi
    EXPECT_NEAR(up.r, irradiance.r * invPi, 1e-5f);
    EXPECT_NEAR(up.b, irradiance.b * invPi, 1e-5f);
    EXPECT_EQ(down.r, 0.0f) << "the light lies behind the -z side";
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
}

TEST(HostServices, HitSurfaceAnswersTheUVWDerivativesOfTheHit) {
    ProbeMaterial material;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
    bool probed = false;
    material.bsdf.probe = [&](VRayContext& rc) {
        probed = true;
        auto* derivs = VUtils::queryInterface<VUtils::UVWDerivativesInterface>(rc.isect.surface,
                                                                               VUtils::UVW_DERIVATIVES_INTERFACE_ID);
        ASSERT_NE(derivs, nullptr);
        Vector3f d[3];
        derivs->getUVWDerivatives(rc, -1, d, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d[0][k], rc.isect.dPdu[k]);
            EXPECT_EQ(d[1][k], rc.isect.dPdv[k]);
            EXPECT_EQ(d[2][k], rc.isect.faceNormal[k]);
        }
        // dP/dw must not be degenerate, or a frame built from the three would be singular.
        EXPECT_NE(VUtils::simd::dot(d[2], VUtils::simd::cross(d[0], d[1])), 0.0f);
        // An intersection query fills the same surface object.
        VUtils::IntersectionData found;
        VRayContext* child = rc.spawn(1, Color3f(1.0f), 0, Vector3f(0.0f));
        child->ray.origin = rc.ray.origin;
        child->ray.setDirection(rc.ray.dir);
        EXPECT_TRUE(rc.vray->findIntersection(*child, found));
        EXPECT_EQ(found.surface, rc.isect.surface);
        rc.release(child);
    };
    vrayhost::RenderHost host(scene, onePixel());
    host.render();
    EXPECT_TRUE(probed);
}

TEST(HostServices, ChildrenKnowTheContextTheyWereSpawnedFrom) {
    ProbeMaterial material;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
    const VRayContext* cameraParent = reinterpret_cast<const VRayContext*>(1);
    const VRayContext* childParent = nullptr;
    const VRayContext* shaded = nullptr;
    material.bsdf.probe = [&](VRayContext& rc) {
        if (rc.ray.rayDepth != 0) return;
        shaded = &rc;
        cameraParent = rc.parent;
        VRayContext* child = rc.spawn(2, Color3f(1.0f), 0, rc.gnormal);
        childParent = child->parent;
        rc.release(child);
    };
    vrayhost::RenderHost host(scene, onePixel());
    host.render();
    EXPECT_EQ(cameraParent, nullptr) << "a camera ray has no parent";
    EXPECT_EQ(childParent, shaded);
}

TEST(HostServices, LightingResultBuffersOfContextsGoBackWhenTheContextIsDone) {
    // Shading writes per-group lighting results into its context; the host must recycle the
    // buffers when the context is released, or every shading point would take a new one.
    ProbeMaterial material;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
    material.bsdf.probe = [&](VRayContext& rc) {
        rc.lightingResults = rc.lightingAllocator->newLightingResults();
        rc.lightingResults[3] = Color3f(1.0f);
        rc.lightingMask |= uint64_t(1) << 3;
        if (rc.ray.rayDepth > 0) return;
        // A child whose shading writes results too.
        VRayContext* child = rc.spawn(2, Color3f(1.0f), 0, rc.gnormal);
        child->ray.origin = rc.ray.origin;
        child->ray.setDirection(rc.ray.dir);
        child->trace();
        EXPECT_EQ(child->lightingMask, uint64_t(1) << 3);
        rc.release(child);
    };
    vrayhost::RenderOptions o = onePixel();
    o.width = o.height = 4;
    vrayhost::RenderHost host(scene, o);
    const vrayhost::RenderResult r = host.render();
    EXPECT_EQ(r.stats.outstandingLightingResults, 0u);
}

// A host material of the 3D application: Lambert BSDFs from per-thread pools, reached through
// the renderer material interface.
class LambertRenderMtl : public VUtils::VRenderMtl {
public:
    using Pool = VUtils::PoolRecord<vraytest::LambertBSDF>;
    float albedo = 1.0f;
    int threadsAtStart = -1;
    int starts = 0, finishes = 0;
    std::atomic<int> handedOut{0};   // render threads share it

    void renderStart(int, VUtils::VRayRenderer* renderer) override {
        ++starts;
        threadsAtStart = renderer->renderThreadCount();
        pools_.reset(new Pool[size_t(threadsAtStart)]);
    }
    void renderFinish(VUtils::VRayRenderer*) override {
        ++finishes;
        pools_.reset();
    }
    VUtils::BSDFSampler* acquireBSDF(VRayContext& rc) override {
        if (!pools_) return nullptr;
        vraytest::LambertBSDF* b = pools_[size_t(rc.getThreadIndex())].take();
        b->setup(rc, Color3f(albedo), 2);
        ++handedOut;
        return b;
    }
    void returnBSDF(VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        if (!pools_ || !bsdf) return;
        --handedOut;
        pools_[size_t(rc.getThreadIndex())].giveBack(
            static_cast<Pool::Element*>(static_cast<vraytest::LambertBSDF*>(bsdf)));
    }

private:
    std::unique_ptr<Pool[]> pools_;
};

TEST(RenderMtl, AHostMaterialRendersThroughItsRendererInterface) {
    // A white Lambert in a white furnace renders 1 whichever interface the renderer uses.
    LambertRenderMtl mtl;
    vrayhost::RenderMtlMaterial adapter(&mtl);
    vrayhost::RenderOptions o;
    o.width = o.height = 16;
    o.samplesPerPixel = 4;
    o.threads = 2;
    vrayhost::RenderHost host(vrayhost::furnaceScene(&adapter), o);
    const vrayhost::RenderResult r = host.render({}, {&mtl});
    EXPECT_EQ(mtl.starts, 1);
    EXPECT_EQ(mtl.finishes, 1);
    EXPECT_EQ(mtl.threadsAtStart, 2);
    EXPECT_EQ(mtl.handedOut, 0);
    EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
    EXPECT_NEAR(r.beauty.mean(), 1.0, 0.02);
}

// What the renderer's shade does with a material at one point, with a renderer whose direct
// light is a constant.
class ConstantLightCore : public VUtils::VRayCore {
public:
    VUtils::RenderSettings s;
    const VUtils::RenderSettings& settings() const override { return s; }
    VRayContext* newChild(const VRayContext&, int, const Color3f&, uint64_t, const Vector3f&) override {
        return nullptr;
    }
    void releaseChild(VRayContext*) override {}
    void traceRay(VRayContext&) override {}
    bool findIntersection(const VRayContext&, VUtils::IntersectionData&) override { return false; }
    Color3f directLight(VRayContext&, VUtils::BRDFSampler&) override { return Color3f(0.25f); }
    Color3f diffuseLighting(VRayContext&) override { return Color3f(0.0f); }
    int misEnabled(const VRayContext&) override { return 0; }
};

// Front side only; its traced part adds 0.5.
class FrontOnlyBSDF : public ProbeBSDF {
public:
    FrontOnlyBSDF() {
        probe = [](VRayContext& rc) { rc.result.color += Color3f(0.5f); };
    }
    BRDFSampler* getBRDF(int side) override { return side ? nullptr : this; }
};

class FixedRenderMtl : public VUtils::VRenderMtl {
public:
    FrontOnlyBSDF bsdf;
    bool give = true;
    int acquired = 0, returned = 0;
    VUtils::BSDFSampler* acquireBSDF(VRayContext&) override {
        if (!give) return nullptr;
        ++acquired;
        return &bsdf;
    }
    void returnBSDF(VRayContext&, VUtils::BSDFSampler* b) override {
        if (b) ++returned;
    }
};

TEST(RenderMtl, ShadeCombinesDirectAndTracedLightAndGivesTheBSDFBack) {
    struct Case {
        bool give;
        int backside;
        float color, transp;
        const char* why;
    };
    const Case cases[] = {
        {true, 0, 0.75f, 0.0f, "front: direct 0.25 plus traced 0.5, opaque"},
        {true, 1, 0.0f, 1.0f, "back: no BRDF on that side, so fully transparent"},
        {false, 0, 0.0f, 0.0f, "no BSDF: black and opaque"},
    };
    for (const Case& c : cases) {
        ConstantLightCore core;
        FixedRenderMtl mtl;
        mtl.give = c.give;
        VRayContext rc;
        rc.vray = &core;
        rc.backside = c.backside;
        rc.result.color = Color3f(9.0f);
        mtl.shade(rc, 7);
        EXPECT_FLOAT_EQ(rc.result.color.g, c.color) << c.why;
        EXPECT_FLOAT_EQ(rc.result.transp.g, c.transp) << c.why;
        EXPECT_EQ(rc.result.gbufferId, 7) << c.why;
        EXPECT_EQ(mtl.acquired, mtl.returned) << c.why;
    }
}

} // namespace

namespace {

// The selection the shading code makes: entry 0 at a scattering point (low two bits of the
// second flag word equal 2), else the entry at the context's light index.
const VUtils::LightListEntry& selectedEntry(const VRayContext& rc) {
    return rc.lightLists[(rc.isect.flags2 & 3u) == 2u ? 0 : rc.lightIndex];
}

TEST(LightTables, EveryLightHasItsDiffuseLightInTheTableOfTheShadingPoint) {
    // A patch facing +z under a half-transparent sheet, with three directional lights: 60
    // degrees from the normal (E = 2), straight above (E = 1), and from below. A white Lambert
    // receives E cos(theta) / pi through the sheet's 0.5 from each light above; the light below
    // does not reach the lit side, so its bit stays clear. The table is filled whatever the
    // lighting mode.
    for (vrayhost::LightingMode mode : {vrayhost::LightingMode::Mis, vrayhost::LightingMode::BsdfSamplingOnly}) {
        ProbeMaterial material;
        vraytest::PooledMaterial<vraytest::FilterBSDF> sheet(1, Color3f(0.5f));
        vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
        scene.environment.kind = vrayhost::Environment::Kind::None;
        scene.addPatch(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(50.0f, 0.0f, 0.0f), Vector3f(0.0f, 50.0f, 0.0f),
                       scene.addMaterial(&sheet));
        const float s60 = std::sqrt(3.0f) / 2.0f;
        scene.addDirectionalLight(Vector3f(s60, 0.0f, 0.5f), Color3f(2.0f));
        scene.addDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), Color3f(1.0f, 0.5f, 0.25f));
        scene.addDirectionalLight(Vector3f(0.0f, 0.0f, -1.0f), Color3f(5.0f));
        int probed = 0;
        material.bsdf.probe = [&](VRayContext& rc) {
            ++probed;
            ASSERT_NE(rc.lightLists, nullptr);
            const VUtils::LightListEntry& e = selectedEntry(rc);
            EXPECT_EQ(e.id, rc.currentId) << "the entry belongs to this shading point";
            EXPECT_EQ(e.lightMask, uint64_t(3));
            const float invPi = 1.0f / vraytest::kPi;
            EXPECT_NEAR(e.colors[0].g, 0.5f * 2.0f * 0.5f * invPi, 1e-5f);
            EXPECT_NEAR(e.colors[1].r, 0.5f * 1.0f * invPi, 1e-5f);
            EXPECT_NEAR(e.colors[1].b, 0.5f * 0.25f * invPi, 1e-5f);
        };
        vrayhost::RenderOptions o = onePixel();
        o.lighting = mode;
        vrayhost::RenderHost host(scene, o);
        host.render();
        EXPECT_EQ(probed, 1);
    }
}

TEST(LightTables, AScatteringPointHasItsOwnEntryAndChildrenKeepTheWantedGroups) {
    // Light at a scattering point goes to entry 0 and leaves the entry of the surface that
    // spawned it valid; the wanted groups and the result factor pass on to children.
    ProbeMaterial material;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&material);
    scene.environment.kind = vrayhost::Environment::Kind::None;
    scene.addDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), Color3f(1.0f));
    bool probed = false;
    material.bsdf.probe = [&](VRayContext& rc) {
        probed = true;
        const int surfaceId = rc.currentId;
        rc.wantedMask = 0x5;
        rc.lightingResultFactor = 0.25f;
        VRayContext* child = rc.spawn(3, Color3f(1.0f), 0, Vector3f(0.0f));
        EXPECT_EQ(child->wantedMask, uint64_t(0x5));
        EXPECT_EQ(child->lightingResultFactor, 0.25f);
        child->isect.point = child->isect.wpoint = rc.isect.wpoint + Vector3f(0.0f, 0.0f, 0.5f);
        child->normal = child->gnormal = child->isect.faceNormal = Vector3f(0.0f, 0.0f, 1.0f);
        child->isect.flags2 = 2;
        PassLightBRDF phase;
        rc.vray->directLight(*child, phase);
        EXPECT_EQ(selectedEntry(*child).id, child->currentId);
        EXPECT_EQ(&selectedEntry(*child), &child->lightLists[0]);
        EXPECT_NEAR(selectedEntry(*child).colors[0].g, 1.0f / vraytest::kPi, 1e-6f);
        EXPECT_EQ(selectedEntry(rc).id, surfaceId) << "the surface's entry is still its own";
        rc.release(child);
    };
    vrayhost::RenderHost host(scene, onePixel());
    host.render();
    EXPECT_TRUE(probed);
}

TEST(LightTables, LightSelectImagesOfALambertAreItsAlbedoTimesEachLight) {
    // The test Lambert writes albedo times the table's colour of each light into the camera
    // context's lighting results; the host collects group i into image i. Two directional
    // lights on the flat patch: a E cos(theta) / pi each, and together the whole image (the
    // patch sees nothing else).
    vraytest::LambertMaterial lambert;
    lambert.albedo = 0.5f;
    lambert.perLightResults = true;
    vrayhost::Scene scene = vrayhost::flatPatchScene(&lambert);
    scene.environment.kind = vrayhost::Environment::Kind::None;
    const float s60 = std::sqrt(3.0f) / 2.0f;
    scene.addDirectionalLight(Vector3f(0.0f, s60, 0.5f), Color3f(2.0f));
    scene.addDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), Color3f(1.0f, 0.5f, 0.25f));
    vrayhost::RenderOptions o;
    o.width = o.height = 8;
    o.samplesPerPixel = 2;
    o.threads = 2;
    o.lightGroups = true;
    vrayhost::RenderHost host(scene, o);
    const vrayhost::RenderResult r = host.render({&lambert});
    ASSERT_EQ(r.lightGroups.size(), 2u);
    const double invPi = 1.0 / 3.14159265358979323846;
    EXPECT_NEAR(r.lightGroups.at(0).blockMean(0, 0, 8, 8, 1), 0.5 * 2.0 * 0.5 * invPi, 1e-5);
    EXPECT_NEAR(r.lightGroups.at(1).blockMean(0, 0, 8, 8, 0), 0.5 * 1.0 * invPi, 1e-5);
    EXPECT_NEAR(r.lightGroups.at(1).blockMean(0, 0, 8, 8, 2), 0.5 * 0.25 * invPi, 1e-5);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r.lightGroups.at(0).blockMean(0, 0, 8, 8, c) + r.lightGroups.at(1).blockMean(0, 0, 8, 8, c),
                    r.beauty.blockMean(0, 0, 8, 8, c), 1e-5);
    EXPECT_EQ(r.stats.outstandingLightingResults, 0u);
}

} // namespace
