// An opaque material asked for its transparency on a shadow ray: the render host skips a
// material that answers its opaque flag, and asks the BSDF of one that does not. For a material
// that lets nothing through both roads must give the same image, bit for bit: the question
// costs no random number and changes no state, and its answer is black.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "BsdfFixtures.h"
#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

constexpr int kSize = 24;

// The material base as a host material, telling the host the truth about its opacity or
// (like a plug-in that never sets it) that it is not opaque.
class MaterialWithOpacity : public MaterialAsBSDF {
public:
    MaterialWithOpacity(OrvMaterialBase& m, bool tellOpaque) : MaterialAsBSDF(m), tellOpaque(tellOpaque) {}
    int opaqueFlag() override { return tellOpaque && material.opaque ? 1 : 0; }
    bool tellOpaque;
};

vrayhost::RenderResult renderTelling(OrvMaterialBase& m, bool tellOpaque) {
    MaterialWithOpacity bsdf(m, tellOpaque);
    vrayhost::RenderOptions o;
    o.width = o.height = kSize;
    o.samplesPerPixel = 2;
    o.threads = 1;
    o.maxDepth = 6;
    o.settings.maxReflectDepth = o.settings.maxRefractDepth = 4;
    m.initBSDFPools(o.threads);
    // The ground carries the same material: the sphere's shadow on it is where the host asks.
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&bsdf, &bsdf), o);
    vrayhost::RenderResult r = host.render();
    m.freeBSDFPools();
    return r;
}

TEST(OpaqueShadow, AskingAnOpaqueMaterialChangesNothing) {
    fixtures::TempDir dir;
    int opaqueKinds = 0;
    for (const auto& sample : orv::samples::makeSampleMaterials(16)) {
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m) << sample.fileName;
        if (!m->opaque) continue;
        ++opaqueKinds;
        const vrayhost::RenderResult told = renderTelling(*m, true);
        const vrayhost::RenderResult asked = renderTelling(*m, false);
        ASSERT_EQ(told.beauty.rgb.size(), asked.beauty.rgb.size());
        int differing = 0;
        for (std::size_t i = 0; i < told.beauty.rgb.size(); ++i)
            if (told.beauty.rgb[i] != asked.beauty.rgb[i]) ++differing;
        EXPECT_EQ(differing, 0) << sample.fileName << ": the shadow ray's question changed the image";
        EXPECT_EQ(asked.stats.outstandingBsdfs, 0u) << sample.fileName;
        EXPECT_EQ(asked.stats.outstandingContexts, 0u) << sample.fileName;
    }
    EXPECT_GE(opaqueKinds, 5) << "every SVBRDF kind and car paint are opaque";
}

// The question itself, at a point of the sphere's shadow on the ground: black, and the shading
// point that casts the shadow ray keeps its random streams.
TEST(OpaqueShadow, TransparencyOfAnOpaqueBSDFIsBlack) {
    fixtures::TempDir dir;
    for (const auto& sample : orv::samples::makeSampleMaterials(16)) {
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m) << sample.fileName;
        if (!m->opaque) continue;
        m->initBSDFPools(1);
        for (int back : {0, 1}) {
            StubCore core;
            VUtils::VRayContext rc = contextAt(core, nullptr, nullptr, V(0.0f, 0.6f, back ? 0.8f : -0.8f), V(0, 0, 1));
            rc.ray.rayKind = vrayhost::kShadowRayKind;
            rc.backside = rc.realBackside = back;
            rc.rng.seed = 5;
            const VUtils::RandomState before = rc.rng;
            VUtils::BSDFSampler* bsdf = m->createBSDF(rc, VUtils::simd::Vector3f(0.3f, 0.7f, 0.0f), nullptr);
            ASSERT_NE(bsdf, nullptr) << sample.fileName;
            const VUtils::simd::Color3f t = bsdf->getBSDFTransparency(rc);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(t.f[k], 0.0f) << sample.fileName << " side " << back;
            EXPECT_EQ(rc.rng.counter, before.counter) << sample.fileName;
            EXPECT_EQ(rc.rng.spawned, before.spawned) << sample.fileName;
            m->releaseBSDF(rc, bsdf);
        }
        m->freeBSDFPools();
    }
}

}  // namespace
}  // namespace orv_test
