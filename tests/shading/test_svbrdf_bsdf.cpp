// The SVBRDF BSDF and the material's BSDF creation, on the sample materials and on variants
// written with the decoding library's writer: the back side, the transmission factor's guards,
// light weights, non-finite texture values, the per-thread pools.
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "BsdfFixtures.h"
#include "SvbrdfMaterials.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "bsdf/ErrorBSDF.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/OrvSvbrdfBSDF.h"
#include "bsdf/SvbrdfLayering.h"
#include "material/ModelFactories.h"
#include "transmission/CCTransmissionModel.h"

namespace orv_test {
namespace {

constexpr double kTwoPi = 6.283185307179586;

bool finite(const C& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

double relativeGap(const C& a, const C& b) {
    double gap = 0.0;
    for (int i = 0; i < 3; ++i) gap = std::max(gap, std::fabs(double(a.f[i]) - b.f[i]) / (1e-6 + std::fabs(double(b.f[i]))));
    return gap;
}

// ---------------------------------------------------------------- scalar rules

TEST(SvbrdfLayering, LightWeightIsThePowerHeuristicWithoutOverflow) {
    struct Case {
        double light, bsdf;
        const char* why;
    };
    const Case cases[] = {
        {1.0, 1.0, "equal probabilities share evenly"},
        {2.0, 1.0, "the light's sample dominates"},
        {1e18, 3.0, "a delta light keeps its full weight"},
        {1e30, 1e30, "P^2 overflows single precision; the weight is still 1/2"},
        {3e19, 1e19, "both squares overflow single precision"},
        {1e-3, 1e25, "a tiny light probability beside a huge density"},
    };
    for (const Case& c : cases) {
        const double expected = c.light * c.light / (c.light * c.light + c.bsdf * c.bsdf);
        const float wgt = VUtils::lightWeight(float(c.light), float(c.bsdf));
        EXPECT_TRUE(std::isfinite(wgt)) << c.why;
        EXPECT_NEAR(wgt, expected, 1e-6) << c.why;
    }
    EXPECT_EQ(VUtils::lightWeight(0.5e-12f, 1.0f), 0.0f) << "a light probability below 1e-12 turns the lobe off";
    EXPECT_EQ(VUtils::lightWeight(1.0f, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(VUtils::lightWeight(1.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// Weights of the densities a light evaluation meets, against the power heuristic in double
// precision.
TEST(SvbrdfLayering, LightWeightsForEveryDensityArePowerHeuristics) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float light;
        float bsdf[4];
        const char* why;
    };
    const Case cases[] = {
        {1.0f, {1.0f, 2.0f, 0.0f, 0.5f}, "ordinary densities; a lobe of density 0 keeps the whole weight"},
        {1e30f, {1e30f, 3e30f, 1e12f, 0.0f}, "squares beyond single precision"},
        {1e-3f, {1e25f, 1e-30f, 7.0f, 1e-3f}, "a tiny light probability beside huge and tiny densities"},
        {2.5f, {inf, nan, -0.0f, 1e19f}, "no weight for an infinite or undefined density or a ratio past 1e18"},
        {0.5e-12f, {1.0f, 0.0f, 1.0f, 1.0f}, "a light probability below 1e-12 turns every lobe off"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const float w = VUtils::lightWeight(c.light, c.bsdf[i]);
            const double P = c.light, p = c.bsdf[i];
            double expected = P * P / (P * P + p * p);
            if (!(P >= 1e-12) || !(p / P < 1e18)) expected = 0.0;
            EXPECT_NEAR(w, expected, 1e-6) << c.why << ", density " << i;
        }
    }
}

TEST(SvbrdfLayering, TransmissionFactorIsGuardedForEveryTextureValue) {
    // Expected values by hand: k = min((1 - max T) / f0, max S), factor = T / (1 - f0 k).
    struct Case {
        float f0;
        C T, S;
        float expected;  // first channel
        const char* why;
    };
    const Case cases[] = {
        {0.04f, C(0.5f), C(1.0f), float(0.5 / (1.0 - 0.04)), "k = max S = 1"},
        {0.04f, C(1.0f), C(0.5f), 1.0f, "T = 1: k = 0, all passes"},
        {0.5f, C(0.5f), C(2.0f), 1.0f, "k = (1 - T) / f0 = 1: 1 - f0 k = max T, so T passes whole"},
        {0.0f, C(0.5f), C(0.3f), 0.5f, "f0 = 0 divides nothing: k = max S, 1 - 0 k = 1"},
        {-0.5f, C(0.5f), C(0.3f), float(0.5 / 1.15), "negative f0: floored in the division only"},
        {1e-30f, C(0.5f), C(0.3f), 0.5f, "f0 below the floor"},
        {0.04f, C(0.0f), C(1.0f), 0.0f, "black transmission: no tint, no 0/0"},
        {0.0f, C(0.0f), C(0.0f), 0.0f, "all zero: no 0/0"},
        {1.0f, C(1.0f), C(1.0f), 1.0f, "1 - f0 k = 1"},
    };
    for (const Case& c : cases) {
        const C out = VUtils::transmissionFactor(c.f0, c.T, c.S);
        EXPECT_TRUE(finite(out)) << c.why;
        EXPECT_NEAR(out.r, c.expected, 1e-6f) << c.why;
    }
    for (float f0 : {-1e30f, -1.0f, 0.0f, 1e-38f, 0.04f, 1.0f, 7.0f, 1e30f})
        for (float t : {0.0f, 1e-30f, 0.5f, 1.0f, 3.0f, 1e30f})
            for (float s : {-1.0f, 0.0f, 0.5f, 1.0f, 1e30f}) {
                const C out = VUtils::transmissionFactor(f0, C(t), C(s));
                EXPECT_TRUE(finite(out)) << f0 << " " << t << " " << s;
            }
}

// The queries and the light evaluation of a transmissive BSDF stay finite whatever f0 is.
TEST(SvbrdfBSDF, TransmissiveQueriesAreFiniteForEveryF0) {
    StubCore core;
    for (float f0 : {-1.0f, 0.0f, 1e-30f, 0.04f, 1.0f, 1e30f})
        for (float t : {0.0f, 0.5f, 1.0f}) {
            VUtils::OrvSvbrdfBSDF bsdf;
            plugins::common::brdf::OrvDiffuseBRDFT<V, C, float> diffuse;
            VUtils::SvbrdfBSDFParams& p = bsdf.block;
            p.hasTransmission = true;
            p.transparencyColor = C(t);
            p.model.f0 = f0;
            p.model.ior = f0 >= 0.0f && f0 < 1.0f ? (1 + std::sqrt(f0)) / (1 - std::sqrt(f0)) : 0.0f;
            p.model.specularColor = C(0.5f);
            p.model.diffuseColor = C(0.5f);
            p.diffuseModel = &diffuse;
            p.normal = p.shadingNormal = p.coatNormal = V(0, 0, 1);
            VRayContext rc = contextAt(core, nullptr, nullptr, -polar(0.3, 0.0), V(0, 0, 1));
            bsdf.setup(rc, nullptr);
            C light(1.0f), unshadowed(1.0f);
            EXPECT_TRUE(finite(bsdf.getDiffuseColor(light))) << f0;
            EXPECT_TRUE(finite(light)) << f0;
            light = C(1.0f);
            EXPECT_TRUE(finite(bsdf.getReflectance(light))) << f0;
            EXPECT_TRUE(finite(light)) << f0;
            light = C(1.0f);
            EXPECT_TRUE(finite(bsdf.evaluate(rc, polar(0.4, 1.0), light, unshadowed, 1.0f, 3))) << f0;
            EXPECT_TRUE(finite(light) && finite(unshadowed)) << f0;
            if (t == 0.0f) {
                EXPECT_EQ(light.r + light.g + light.b, 0.0f) << "black transmission passes nothing";
            }
        }
}

// ---------------------------------------------------------------- BSDF creation

class BSDFCreation : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    StubCore core;
    std::deque<VUtils::VRayThreadData> threads;  // one per context: contexts keep pointing at theirs

    // A material of `r` whose UVW are surface millimetres, with pools for one thread; null (with a
    // failure) when it does not load.
    std::unique_ptr<OrvMaterialBase> millimetreMaterial(const w::Representation& r, const std::string& name) {
        auto m = loadMaterial(dir, fixtures::singleMaterial(r), name);
        if (!m) return m;
        m->uvTransform[0] = V(1, 0, 0);
        m->uvTransform[1] = V(0, 1, 0);
        m->uvTransform[2] = V(0, 0, 1);
        m->uvTransform[3] = V(0, 0, 0);
        m->initBSDFPools(1);
        return m;
    }

    // The Ward sample with a grey transmission colour T and coverage A, through a
    // non-refractive transmission model when `transmission`.
    static w::File paneFile(float T, float A, bool transmission) {
        w::File f = sampleFile("ward_fabric.orv");
        putTexture(f, fixtures::constantTexture("TransmissionColor", 3, {T, T, T}));
        putTexture(f, fixtures::constantTexture("Alpha", 1, {A}));
        if (transmission) {
            rootOf(f).transmissionModelType = "com.lumeq.NonRefractiveDiracTransmissionModel";
            rootOf(f).hasTransmission = true;
        }
        return f;
    }

    VRayContext context(const V& dir, const V& n, int side, int threadIndex = 0) {
        threads.emplace_back();
        threads.back().threadIndex = threadIndex;
        VRayContext rc = contextAt(core, nullptr, &threads.back(), dir, n);
        rc.backside = rc.realBackside = side;
        return rc;
    }
};

// Seen from behind, a surface shades as its mirror image seen from the front; a flat normal
// map (0, 0, 1) on the base and on the coat changes nothing on either side.
TEST_F(BSDFCreation, FlatNormalMapsChangeNothingOnEitherSide) {
    w::File plain = sampleFile("ggx_sheen_clearcoat.orv");
    ASSERT_FALSE(plain.materials.empty());
    dropTexture(plain, "Normal");
    dropTexture(plain, "ClearcoatNormal");
    w::File flat = plain;
    putTexture(flat, fixtures::constantTexture("Normal", 3, {0.0f, 0.0f, 1.0f}));
    putTexture(flat, fixtures::constantTexture("ClearcoatNormal", 3, {0.0f, 0.0f, 1.0f}));
    auto a = loadMaterial(dir, plain, "plain.orv");
    auto b = loadMaterial(dir, flat, "flat.orv");
    ASSERT_TRUE(a && b);
    a->initBSDFPools(1);
    b->initBSDFPools(1);

    const V n(0, 0, 1);
    const V uvw(0.3f, 0.6f, 0.0f);
    struct Light {
        double theta, phi;
    };
    const Light lights[] = {{0.2, 0.5}, {0.7, 2.0}, {1.2, -1.0}, {0.5, 0.45}};
    C front[4];
    for (int side : {0, 1}) {
        // The view and the lights of the back side are those of the front mirrored through the surface.
        const double sign = side ? -1.0 : 1.0;
        const V view = polar(0.6, 0.4);
        const V viewDir = -V(view.x, view.y, float(sign) * view.z);
        for (OrvMaterialBase* m : {a.get(), b.get()}) {
            VRayContext rc = context(viewDir, n, side);
            auto* bsdf = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, uvw, nullptr));
            ASSERT_NE(bsdf, nullptr);
            EXPECT_EQ(bsdf->getBRDF(side), bsdf);
            EXPECT_NEAR(bsdf->tiltedCoatNormal.z, float(sign), 1e-6f) << "the coat normal faces the viewer";
            EXPECT_NEAR(bsdf->tiltedNormal.z, float(sign), 1e-6f) << "the base normal faces the viewer";
            for (int i = 0; i < 4; ++i) {
                const V l = polar(lights[i].theta, lights[i].phi);
                C light(1.0f), unshadowed(1.0f);
                const C out = bsdf->evaluate(rc, V(l.x, l.y, float(sign) * l.z), light, unshadowed, 5.0f, 3);
                EXPECT_GT(out.r + out.g + out.b, 0.0f) << "side " << side << " light " << i;
                if (side == 0 && m == a.get()) {
                    front[i] = out;
                    continue;
                }
                EXPECT_LT(relativeGap(out, front[i]), 2e-4) << "side " << side << " light " << i
                                                                 << (m == a.get() ? " plain" : " flat map");
            }
            m->releaseBSDF(rc, bsdf);
        }
    }
}

TEST_F(BSDFCreation, ThreadIndexOutsideThePoolsGivesNullAndItsReleaseIsIgnored) {
    auto m = loadMaterial(dir, sampleFile("ward_fabric.orv"), "ward.orv");
    ASSERT_TRUE(m);
    const V n(0, 0, 1), down(0, 0, -1), uvw(0.1f, 0.2f, 0.0f);
    {
        VRayContext rc = context(down, n, 0, 0);
        EXPECT_EQ(m->createBSDF(rc, uvw, nullptr), nullptr) << "no pools yet";
    }
    m->initBSDFPools(2);
    struct Case {
        int index;
        bool handsOut;
        const char* why;
    };
    const Case cases[] = {{0, true, "first thread"}, {1, true, "last thread"}, {2, false, "one past the pools"},
                          {-1, false, "negative"}, {1 << 30, false, "far outside"}};
    for (const Case& c : cases) {
        VRayContext rc = context(down, n, 0, c.index);
        VUtils::BSDFSampler* b = m->createBSDF(rc, uvw, nullptr);
        EXPECT_EQ(b != nullptr, c.handsOut) << c.why;
        if (b) m->releaseBSDF(rc, b);
    }
    VRayContext rc0 = context(down, n, 0, 0);
    VUtils::BSDFSampler* b = m->createBSDF(rc0, uvw, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m->svbrdfPools.records[0].handedOut(), 1);
    VRayContext outside = context(down, n, 0, 7);
    m->releaseBSDF(outside, b);
    EXPECT_EQ(m->svbrdfPools.records[0].handedOut(), 1) << "a release outside the pools is ignored";
    m->releaseBSDF(rc0, b);
    EXPECT_EQ(m->svbrdfPools.records[0].handedOut(), 0);
    m->freeBSDFPools();
    EXPECT_EQ(m->createBSDF(rc0, uvw, nullptr), nullptr) << "pools freed";
    m->releaseBSDF(rc0, nullptr);
}

// Only what a pool handed out goes back to it: a BSDF of the same class made elsewhere has no
// pool link, and giving it to a pool would write past it and hand it out later.
TEST_F(BSDFCreation, ReleaseIgnoresBSDFsThatNoPoolHandedOut) {
    auto m = loadMaterial(dir, sampleFile("ward_fabric.orv"), "ward.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
    VUtils::BSDFSampler* pooled = m->createBSDF(rc, V(0.1f, 0.2f, 0.0f), nullptr);
    ASSERT_NE(pooled, nullptr);
    m->releaseBSDF(rc, pooled);

    struct Case {
        std::unique_ptr<VUtils::BSDFSampler> foreign;
        const char* why;
    };
    Case cases[3];
    cases[0] = {std::make_unique<VUtils::OrvSvbrdfBSDF>(), "an SVBRDF BSDF of its own"};
    cases[1] = {std::make_unique<VUtils::OrvBSDFVolumetric>(), "a volumetric BSDF of its own"};
    cases[2] = {std::make_unique<VUtils::ErrorBSDF>(), "an error BSDF of its own"};
    for (Case& c : cases) {
        m->releaseBSDF(rc, c.foreign.get());
        EXPECT_EQ(m->svbrdfPools.records[0].handedOut(), 0) << c.why;
        EXPECT_EQ(m->volumetricPools.records[0].handedOut(), 0) << c.why;
        EXPECT_EQ(m->errorPools.records[0].handedOut(), 0) << c.why;
        VUtils::BSDFSampler* next = m->createBSDF(rc, V(0.1f, 0.2f, 0.0f), nullptr);
        EXPECT_EQ(next, pooled) << c.why << ": the pool hands out its own BSDF";
        m->releaseBSDF(rc, next);
    }
}

// A normal-map texel of any length the block can hold turns into the same unit normal: its
// angle to the shading normal (the frame's third row) is the texel's, arccos(t.z / |t|).
TEST_F(BSDFCreation, NormalMapTexelsOfAnyLengthGiveTheSameUnitNormal) {
    const double texel[3] = {0.3, -0.2, 0.8};
    const double length = std::sqrt(texel[0] * texel[0] + texel[1] * texel[1] + texel[2] * texel[2]);
    struct Case {
        float scale;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, "a texel of a common normal map"},
        {1e-3f, "a short texel, turned then normalised"},
        {1e-5f, "shorter than the frame may turn without normalising first"},
        {1e-18f, "squared length near the smallest normal float"},
        {1e4f, "a long texel"},
        {1e18f, "squared length near the largest float"},
    };
    std::vector<V> normals;
    for (const Case& c : cases) {
        w::Representation r = fixtures::svbrdf();
        r.root.textures.push_back(fixtures::constantTexture(
            "Normal", 3, {float(texel[0]) * c.scale, float(texel[1]) * c.scale, float(texel[2]) * c.scale}));
        auto m = loadMaterial(dir, fixtures::singleMaterial(r), "normal.orv");
        ASSERT_TRUE(m) << c.why;
        m->initBSDFPools(1);
        const V n0 = V(0.1f, -0.2f, 1.0f) * (1.0f / std::sqrt(1.05f));
        VRayContext rc = context(-polar(0.2, 0.3), n0, 0, 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.2f, 0.2f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        const V& n = b->block.normal;
        const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        EXPECT_NEAR(len, 1.0, 1e-6) << c.why;
        const double cosine = (double(n.x) * n0.x + double(n.y) * n0.y + double(n.z) * n0.z) / len;
        EXPECT_NEAR(cosine, texel[2] / length, 1e-6) << c.why;
        normals.push_back(n);
        m->releaseBSDF(rc, b);
    }
    for (std::size_t i = 1; i < normals.size(); ++i)
        EXPECT_LT(VUtils::simd::length(normals[i] - normals[0]), 1e-6f) << cases[i].why;
}

// A texture rotation of +90 degrees turns the frame at N0 so that its rows become (-B, T, N):
// a normal-map texel (x, y, z) of the turned material lands where (y, -x, z) lands without the
// turn, and the base frame's tangent rows swap likewise. Changing the rotation afterwards
// changes the frames of the next BSDF, in both directions.
TEST_F(BSDFCreation, TextureRotationTurnsTheFramesAndFollowsItsUpdates) {
    const float texel[3] = {0.3f, -0.2f, 0.8f};
    auto withNormal = [&](float x, float y, float z, const char* name) {
        w::Representation r = fixtures::svbrdf();
        r.root.textures.push_back(fixtures::constantTexture("Normal", 3, {x, y, z}));
        auto m = loadMaterial(dir, fixtures::singleMaterial(r), name);
        if (m) m->initBSDFPools(1);
        return m;
    };
    auto turned = withNormal(texel[0], texel[1], texel[2], "turned.orv");
    auto plain = withNormal(texel[0], texel[1], texel[2], "plain.orv");
    auto swapped = withNormal(texel[1], -texel[0], texel[2], "swapped.orv");
    ASSERT_TRUE(turned && plain && swapped);
    const V n0 = V(0.1f, -0.2f, 1.0f) * (1.0f / std::sqrt(1.05f));
    VRayContext rc = context(-polar(0.2, 0.3), n0, 0, 0);
    struct Frames {
        V normal, base[3];
    };
    auto framesOf = [&](OrvMaterialBase& m) {
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m.createBSDF(rc, V(0.2f, 0.2f, 0.0f), nullptr));
        Frames f{};
        if (!b) return f;
        f.normal = b->block.normal;
        for (int k = 0; k < 3; ++k) f.base[k] = b->baseFrame[k];
        m.releaseBSDF(rc, b);
        return f;
    };
    auto gap = [](const V& a, const V& b) { return VUtils::simd::length(a - b); };

    turned->rotationDeg = 90.0f;
    turned->updateUVTransform();
    const Frames a = framesOf(*turned), s = framesOf(*swapped), p = framesOf(*plain);
    EXPECT_LT(gap(a.normal, s.normal), 1e-6f) << "the texel turns with the frame";
    EXPECT_LT(gap(a.base[0], -s.base[1]), 1e-6f) << "tangent row of the turned frame is -B";
    EXPECT_LT(gap(a.base[1], s.base[0]), 1e-6f) << "bitangent row of the turned frame is T";
    EXPECT_LT(gap(a.base[2], s.base[2]), 1e-6f) << "the normal row does not turn";

    turned->rotationDeg = 0.0f;
    turned->updateUVTransform();
    const Frames b = framesOf(*turned);
    EXPECT_LT(gap(b.normal, p.normal), 1e-6f) << "back without a rotation: the plain material's normal";
    for (int k = 0; k < 3; ++k) EXPECT_LT(gap(b.base[k], p.base[k]), 1e-6f) << "unturned row " << k;

    turned->rotationDeg = 90.0f;
    turned->updateUVTransform();
    const Frames c = framesOf(*turned);
    for (int k = 0; k < 3; ++k) EXPECT_LT(gap(c.base[k], a.base[k]), 1e-6f) << "turned again, row " << k;
}

// A UVW generator's derivative query is a virtual call into the host: at most one per distinct
// normal, and none for a frame nothing reads. Car paint's base normal is N0, where the
// clear-coat normal map already needed the frame; its mirror coat bends no light and needs no
// frame of its own, so a shading point asks once, and the base frame is still the frame at N0.
TEST_F(BSDFCreation, CarPaintAsksTheGeneratorOncePerNormal) {
    class CountingUVWGen : public VUtils::UVWGenInterface {
    public:
        int calls = 0;
        V getUVW(const VRayContext&) override { return V(0.0f); }
        int getUVWDerivatives(const VRayContext&, V derivs[3], int) override {
            ++calls;
            derivs[0] = V(0.8f, 0.6f, 0.0f);
            derivs[1] = V(-0.6f, 0.8f, 0.0f);
            derivs[2] = V(0.0f, 0.0f, 1.0f);
            return 1;
        }
    };
    auto m = loadMaterial(dir, sampleFile("car_paint.orv"), "car_paint.orv");
    ASSERT_TRUE(m);
    ASSERT_NE(m->cpuDecoder, nullptr);
    m->initBSDFPools(1);
    const V n0 = V(0.1f, -0.2f, 1.0f) * (1.0f / std::sqrt(1.05f));
    VRayContext rc = context(-polar(0.2, 0.3), n0, 0, 0);
    CountingUVWGen gen;
    auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.2f, 0.2f, 0.0f), &gen));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gen.calls, 1);
    // dP/du = (0.8, 0.6, 0) with dP/dv and dP/dw perpendicular to it: T is (0.8, 0.6, 0) made
    // perpendicular to N0, as a hand-made Gram-Schmidt step gives it.
    const double d[3] = {0.8, 0.6, 0.0}, n[3] = {n0.x, n0.y, n0.z};
    const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    double t[3] = {d[0] - dn * n[0], d[1] - dn * n[1], d[2] - dn * n[2]};
    const double tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (double& x : t) x /= tl;
    EXPECT_NEAR(b->baseFrame[0].x, t[0], 1e-6);
    EXPECT_NEAR(b->baseFrame[0].y, t[1], 1e-6);
    EXPECT_NEAR(b->baseFrame[0].z, t[2], 1e-6);
    EXPECT_EQ(b->baseFrame[2].x, n0.x);
    EXPECT_EQ(b->baseFrame[2].y, n0.y);
    EXPECT_EQ(b->baseFrame[2].z, n0.z);
    m->releaseBSDF(rc, b);
}

// A BSDF given back and handed out again answers exactly as a fresh one: nothing the previous
// shading point left in it (frames, coat view, weights, facts) is read at the next.
TEST_F(BSDFCreation, ARecycledBSDFAnswersAsAFreshOne) {
    for (const char* file : {"layered_coat.orv", "ggx_sheen_clearcoat.orv", "car_paint.orv", "ward_fabric.orv"}) {
        SCOPED_TRACE(file);
        auto recycled = loadMaterial(dir, sampleFile(file), std::string("recycled-") + file);
        auto fresh = loadMaterial(dir, sampleFile(file), std::string("fresh-") + file);
        ASSERT_TRUE(recycled && fresh);
        recycled->initBSDFPools(1);
        fresh->initBSDFPools(1);
        // First a grazing view on a tilted normal at one texel, then a steep view at another.
        const V tilted = VUtils::simd::normalize(V(0.4f, -0.3f, 1.0f));
        VRayContext first = context(-polar(1.35, 2.5), tilted, 0);
        auto* old = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(recycled->createBSDF(first, V(0.8f, 0.1f, 0.0f), nullptr));
        ASSERT_NE(old, nullptr);
        C light(1.0f), unshadowed(1.0f);
        old->evaluate(first, polar(0.3, 1.0), light, unshadowed, 5.0f, 3);
        recycled->releaseBSDF(first, old);

        VRayContext next = context(-polar(0.2, -0.7), V(0, 0, 1), 0);
        const V uvw(0.3f, 0.6f, 0.0f);
        auto* again = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(recycled->createBSDF(next, uvw, nullptr));
        auto* made = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(fresh->createBSDF(next, uvw, nullptr));
        ASSERT_EQ(again, old) << "the pool hands out the element given back";
        ASSERT_NE(made, nullptr);
        for (const V l : {polar(0.1, 0.3), polar(0.6, 2.2), polar(1.1, -1.4), polar(1.45, 0.9)}) {
            C a(1.0f), aUnshadowed(1.0f), b(1.0f), bUnshadowed(1.0f);
            const C outAgain = again->evaluate(next, l, a, aUnshadowed, 5.0f, 3);
            const C outMade = made->evaluate(next, l, b, bUnshadowed, 5.0f, 3);
            EXPECT_EQ(outAgain.r, outMade.r);
            EXPECT_EQ(outAgain.g, outMade.g);
            EXPECT_EQ(outAgain.b, outMade.b);
        }
        const C transparencyAgain = again->getTransparency();
        const C transparencyMade = made->getTransparency();
        EXPECT_EQ(transparencyAgain.r, transparencyMade.r);
        EXPECT_EQ(transparencyAgain.g, transparencyMade.g);
        EXPECT_EQ(transparencyAgain.b, transparencyMade.b);
        recycled->releaseBSDF(next, again);
        fresh->releaseBSDF(next, made);
    }
}

TEST_F(BSDFCreation, ThePoolRecyclesOnTheSameThread) {
    auto m = loadMaterial(dir, sampleFile("ggx_sheen_clearcoat.orv"), "ggx.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(2);
    const V n(0, 0, 1), down(0, 0, -1), uvw(0.1f, 0.2f, 0.0f);
    VRayContext rc = context(down, n, 0, 1);
    VUtils::BSDFSampler* first = m->createBSDF(rc, uvw, nullptr);
    VUtils::BSDFSampler* second = m->createBSDF(rc, uvw, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    m->releaseBSDF(rc, first);
    const std::size_t blocks = m->svbrdfPools.records[1].blockCount();
    EXPECT_EQ(m->createBSDF(rc, uvw, nullptr), first) << "the BSDF given back is handed out next";
    EXPECT_EQ(m->svbrdfPools.records[1].blockCount(), blocks);
    EXPECT_EQ(m->svbrdfPools.records[0].blockCount(), 0u) << "the other thread's record is untouched";
    m->releaseBSDF(rc, first);
    m->releaseBSDF(rc, second);
    EXPECT_EQ(m->svbrdfPools.records[1].handedOut(), 0);
}

TEST_F(BSDFCreation, NothingLoadedGivesTheRedErrorBSDF) {
    OrvMaterialBase m;
    m.initBSDFPools(1);
    VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
    auto* e = dynamic_cast<VUtils::ErrorBSDF*>(m.createBSDF(rc, V(0.0f), nullptr));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorColor.r, 1.0f);
    EXPECT_EQ(e->errorColor.g + e->errorColor.b, 0.0f);
    m.releaseBSDF(rc, e);
    EXPECT_EQ(m.errorPools.records[0].handedOut(), 0);
}

// A volumetric material gets the volumetric BSDF with the coefficients the decoded material
// answers at the transformed position, and gives it back to its own pool.
TEST_F(BSDFCreation, VolumetricMaterialsGetTheVolumetricBSDF) {
    auto m = loadMaterial(dir, sampleFile("volumetric_spectral.orv"), "volume.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
    const V uvw(0.3f, 0.6f, 0.0f);
    auto* b = dynamic_cast<VUtils::OrvBSDFVolumetric*>(m->createBSDF(rc, uvw, nullptr));
    ASSERT_NE(b, nullptr);
    std::vector<float> sigmaA, sigmaS;
    m->material->sampleSigma(0.3f, 0.6f, sigmaA, sigmaS);  // the sample's UV transform is the identity
    ASSERT_FALSE(sigmaA.empty());
    ASSERT_EQ(b->block.sigmaA.size, sigmaA.size());
    ASSERT_EQ(b->block.sigmaS.size, sigmaS.size());
    for (std::size_t i = 0; i < sigmaA.size(); ++i) {
        EXPECT_FLOAT_EQ(b->block.sigmaA.data[i], sigmaA[i]) << "band " << i;
        EXPECT_FLOAT_EQ(b->block.sigmaS.data[i], sigmaS[i]) << "band " << i;
    }
    EXPECT_EQ(b->block.worldUnitSize, m->worldUnitSize);
    EXPECT_EQ(m->volumetricPools.records[0].handedOut(), 1);
    m->releaseBSDF(rc, b);
    EXPECT_EQ(m->volumetricPools.records[0].handedOut(), 0);
    EXPECT_EQ(m->createBSDF(rc, uvw, nullptr), static_cast<VUtils::BSDFSampler*>(b)) << "recycled on its thread";
    m->releaseBSDF(rc, b);
}

// Coefficient textures of different band counts, or only one of them: the BSDF gets both with
// the larger count, each texture's own bands first and zeros after them.
TEST_F(BSDFCreation, VolumetricCoefficientsOfUnequalBandCountsArePaddedWithZeros) {
    const struct {
        std::vector<float> sigmaA, sigmaS;
    } cases[] = {{{0.1f, 0.2f, 0.3f}, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}},
                 {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {1.0f, 2.0f}},
                 {{0.1f, 0.2f, 0.3f}, {}},
                 {{}, {1.0f, 2.0f, 3.0f, 4.0f}}};
    int index = 0;
    for (const auto& c : cases) {
        const std::string why = "case " + std::to_string(index);
        auto m = loadMaterial(dir, fixtures::singleMaterial(fixtures::volumetric(false, c.sigmaA, c.sigmaS)),
                              "bands" + std::to_string(index++) + ".orv");
        ASSERT_TRUE(m) << why;
        m->initBSDFPools(1);
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
        auto* b = dynamic_cast<VUtils::OrvBSDFVolumetric*>(m->createBSDF(rc, V(3.3f, 7.1f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << why;
        const std::size_t n = std::max(c.sigmaA.size(), c.sigmaS.size());
        ASSERT_EQ(b->block.sigmaA.size, n) << why;
        ASSERT_EQ(b->block.sigmaS.size, n) << why;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(b->block.sigmaA.data[i], i < c.sigmaA.size() ? c.sigmaA[i] : 0.0f) << why << ", band " << i;
            EXPECT_EQ(b->block.sigmaS.data[i], i < c.sigmaS.size() ? c.sigmaS[i] : 0.0f) << why << ", band " << i;
        }
        m->releaseBSDF(rc, b);
    }
}

// The rotation texel holds a float's bits: read back as that float, not as a number of bits.
TEST_F(BSDFCreation, AnisotropicRotationIsTheTexelsFloat) {
    w::Representation r = fixtures::svbrdf();
    r.root.textures.push_back(fixtures::constantTexture("AnisoRotation", 1, {0.7f}));
    auto m = loadMaterial(dir, fixtures::singleMaterial(r), "aniso.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
    auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.2f, 0.2f, 0.0f), nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->block.model.anisoRotation, 0.7f);
    EXPECT_FLOAT_EQ(b->block.model.alphaX, 0.3f);
    EXPECT_FLOAT_EQ(b->block.model.alphaY, 0.5f);
    EXPECT_FLOAT_EQ(b->block.model.alpha, std::sqrt(0.15f));
    m->releaseBSDF(rc, b);
}

// Every slot is read on its own texel grid, also where the slots' grids differ: the diffuse
// colour with 11 texels over 11 mm (texel x holds (x + 1) / 100), the lobe with 2 texels over
// 8 mm (texel i holds 0.1 + 0.2 i and 0.5), both one texel high. Positions are millimetres.
TEST_F(BSDFCreation, EachSlotIsReadOnItsOwnTexelGrid) {
    auto diffuseTexel = [](std::size_t i) { return float(i / 3 + 1) / 100.0f; };
    auto lobeTexel = [](std::size_t i) { return i % 2 ? 0.5f : 0.1f + 0.2f * float(i / 2); };
    struct Grid {
        std::uint32_t lobeWidth;
        float lobeMm;
    };
    const struct {
        Grid lobe;
        float u, diffuse, alphaX;
        const char* why;
    } cases[] = {
        {{2, 8.0f}, 1.5f, 0.02f, 0.875f * 0.1f + 0.125f * 0.3f,
         "diffuse x = 1: texel 1; lobe x = -0.125: texel 1 (wrapped) and texel 0 at 0.875"},
        {{2, 8.0f}, 6.5f, 0.07f, 0.875f * 0.3f + 0.125f * 0.1f, "lobe x = 1.125: texel 1 and texel 0 (wrapped)"},
        {{11, 11.0f}, 5.5f, 0.06f, 0.3f, "one grid for both: texel 5"},
        {{11, 11.0f}, 4e9f, 0.07f, 0.3f, "beyond 2^31 texels the coordinate saturates: texel 2147483520 mod 11 = 6"},
        {{11, 11.0f}, -1e30f, 0.1f, 0.3f, "far below: texel -2^31, 9 after wrapping"},
        {{11, 11.0f}, std::numeric_limits<float>::quiet_NaN(), 0.01f, 0.3f, "a NaN position reads texel 0"},
    };
    for (const auto& c : cases) {
        w::Representation r = fixtures::svbrdf();
        auto& ts = r.root.textures;
        ts.clear();
        ts.push_back(fixtures::texture("DiffuseColor", 11, 1, 3, diffuseTexel, 11.0f, 1.0f));
        ts.push_back(fixtures::texture("SpecularColor", 11, 1, 3, [](std::size_t) { return 0.05f; }, 11.0f, 1.0f));
        if (c.lobe.lobeWidth == 2)
            ts.push_back(fixtures::texture("SpecularLobe", 2, 1, 2, lobeTexel, c.lobe.lobeMm, 1.0f));
        else
            ts.push_back(fixtures::texture("SpecularLobe", 11, 1, 2, [](std::size_t i) { return i % 2 ? 0.5f : 0.3f; },
                                           c.lobe.lobeMm, 1.0f));
        auto m = millimetreMaterial(r, "grids.orv");
        ASSERT_TRUE(m) << c.why;
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(c.u, 0.5f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        const VUtils::OrvModelParams& p = b->block.model;
        EXPECT_NEAR(p.diffuseColor.r, c.diffuse, 1e-6f) << c.why;
        EXPECT_NEAR(p.diffuseColor.b, c.diffuse, 1e-6f) << c.why;
        EXPECT_NEAR(p.alphaX, c.alphaX, 1e-6f) << c.why;
        EXPECT_NEAR(p.alphaY, 0.5f, 1e-6f) << c.why;
        m->releaseBSDF(rc, b);
    }
}

// Slots of equal width over equal millimetres but of other heights: each is read on its own
// rows and wraps at its own height. Texel (x, y) of both holds (10 y + x) / 100; at u = 3 mm
// the column is 4 * 3 / 8 - 0.5 = 1 in both, and the row is height * v / heightMm - 0.5.
TEST_F(BSDFCreation, SlotsOfUnequalHeightsWrapAtTheirOwn) {
    auto texel = [](std::size_t i) { return float(10 * (i / 3 / 4) + (i / 3) % 4) / 100.0f; };
    const struct {
        std::uint32_t diffuseHeight;
        float diffuseMm;
        std::uint32_t specularHeight;
        float specularMm;
        float v, diffuse, specular;
        const char* why;
    } cases[] = {
        {2, 4.0f, 4, 8.0f, 5.0f, 0.01f, 0.21f,
         "as many texels per mm: row 2 of the short slot wraps to 0, the tall one reads its row 2"},
        {4, 8.0f, 2, 4.0f, 5.0f, 0.21f, 0.01f, "the taller slot first: the shorter would be read past its end"},
        {2, 4.0f, 4, 4.0f, 2.5f, 0.25f * 0.01f + 0.75f * 0.11f, 0.21f,
         "one physical height: rows 0.75 of the one and 2 of the other"},
    };
    for (const auto& c : cases) {
        w::Representation r = fixtures::svbrdf();
        auto& ts = r.root.textures;
        ts.clear();
        ts.push_back(fixtures::texture("DiffuseColor", 4, c.diffuseHeight, 3, texel, 8.0f, c.diffuseMm));
        ts.push_back(fixtures::texture("SpecularColor", 4, c.specularHeight, 3, texel, 8.0f, c.specularMm));
        auto m = millimetreMaterial(r, "heights.orv");
        ASSERT_TRUE(m) << c.why;
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(3.0f, c.v, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        EXPECT_NEAR(b->block.model.diffuseColor.g, c.diffuse, 1e-6f) << c.why;
        EXPECT_NEAR(b->block.model.specularColor.g, c.specular, 1e-6f) << c.why;
        m->releaseBSDF(rc, b);
    }
}

// Each texture of a clear coat reaches the block when it is the coat's only texture.
TEST_F(BSDFCreation, EachCoatTextureAloneReachesTheBlock) {
    struct Case {
        const char* texture;
        std::vector<float> value;
        std::function<float(const VUtils::BSDFParams&)> read;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {"IOR", {1.7f}, [](const VUtils::BSDFParams& p) { return p.coatIor; }, 1.7f, "the coat's index"},
        {"SpecularRoughness", {0.2f}, [](const VUtils::BSDFParams& p) { return p.coatRoughness; }, 0.2f,
         "the coat's outer roughness"},
        {"TransmissionColor", {0.3f, 0.4f, 0.5f},
         [](const VUtils::BSDFParams& p) { return p.coatTransmissionColor.g; }, 0.4f, "the colour through the coat"},
        {"InternalReflectionAmount", {0.25f}, [](const VUtils::BSDFParams& p) { return p.internalReflection; }, 0.25f,
         "the share reflected back under the coat"},
        {"Normal", {0.6f, 0.0f, 0.8f}, [](const VUtils::BSDFParams& p) { return p.coatNormal.z; }, 0.8f,
         "the coat's normal map, turned into world space about N0 = (0, 0, 1)"},
    };
    for (const Case& c : cases) {
        w::File file = sampleFile("layered_coat.orv");
        ASSERT_FALSE(file.materials.empty());
        auto& coatTextures = rootOf(file).layers.at(0).textures;
        coatTextures.clear();
        coatTextures.push_back(fixtures::constantTexture(c.texture, std::uint32_t(c.value.size()), c.value));
        auto m = loadMaterial(dir, file, "coat.orv");
        ASSERT_TRUE(m) << c.why;
        m->initBSDFPools(1);
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        EXPECT_NEAR(c.read(b->block), c.expected, 1e-6f) << c.why;
        m->releaseBSDF(rc, b);
    }
}

// Non-finite texture values never reach the block: each falls back to its slot's default.
TEST_F(BSDFCreation, NonFiniteTextureValuesFallBackToTheDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    w::Representation r = fixtures::svbrdf();
    auto put = [&](const w::Texture& t) {
        auto& ts = r.root.textures;
        ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const w::Texture& x) { return x.name == t.name; }), ts.end());
        ts.push_back(t);
    };
    put(fixtures::constantTexture("Fresnel", 1, {nan}));
    put(fixtures::constantTexture("SpecularLobe", 2, {inf, nan}));
    put(fixtures::constantTexture("DiffuseColor", 3, {nan, 0.5f, -inf}));
    put(fixtures::constantTexture("SpecularColor", 3, {inf, inf, inf}));
    put(fixtures::constantTexture("AnisoRotation", 1, {nan}));
    put(fixtures::constantTexture("Normal", 3, {nan, 0.0f, 1.0f}));
    auto m = loadMaterial(dir, fixtures::singleMaterial(r), "nonfinite.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    VRayContext rc = context(-polar(0.3, 0.2), V(0, 0, 1), 0, 0);
    auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.2f, 0.2f, 0.0f), nullptr));
    ASSERT_NE(b, nullptr);
    const VUtils::OrvModelParams& p = b->block.model;
    EXPECT_EQ(p.f0, 1.0f);
    EXPECT_EQ(p.ior, 0.0f);
    EXPECT_EQ(p.alphaX, 1.0f);
    EXPECT_EQ(p.alphaY, 1.0f);
    EXPECT_EQ(p.anisoRotation, 0.0f);
    EXPECT_TRUE(finite(p.diffuseColor));
    EXPECT_EQ(p.diffuseColor.g, 0.5f);
    EXPECT_TRUE(finite(p.specularColor));
    EXPECT_EQ(b->block.normal.z, 1.0f) << "a normal-map texel that is not finite counts as none";
    for (double theta : {0.1, 0.8, 1.4}) {
        C light(1.0f), unshadowed(1.0f);
        EXPECT_TRUE(finite(b->evaluate(rc, polar(theta, 1.0), light, unshadowed, 2.0f, 3))) << theta;
    }
    m->releaseBSDF(rc, b);
}

TEST_F(BSDFCreation, IorFollowsF0) {
    struct Case {
        float f0, ior;
        const char* why;
    };
    const Case cases[] = {{0.04f, 1.5f, "glass"}, {0.0f, 1.0f, "no reflectance: index 1"},
                          {1.0f, 0.0f, "a metal has none"}, {1.5f, 0.0f, "above 1"}, {-0.1f, 0.0f, "negative"}};
    for (const Case& c : cases) {
        w::Representation r = fixtures::svbrdf();
        r.root.textures.push_back(fixtures::constantTexture("Fresnel", 1, {c.f0}));
        auto m = loadMaterial(dir, fixtures::singleMaterial(r), "f0.orv");
        ASSERT_TRUE(m) << c.why;
        m->initBSDFPools(1);
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0, 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.2f, 0.2f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->block.model.ior, c.ior, 1e-5f) << c.why;
        m->releaseBSDF(rc, b);
    }
}

// A light sample shares a lobe's light with the lobe's traced samples (the power heuristic)
// only where traceForward traces that lobe; where it does not, the light sample is the lobe's
// only estimate and carries its whole light: the light evaluation under multiple importance
// then equals the one with a delta light's probability (every weight 1). The Ward sample,
// viewed at 0.6 rad, lit from its mirror direction (specular) or from 0.3 rad (diffuse).
TEST_F(BSDFCreation, LightTakesTheWholeWeightOfALobeThatIsNotTraced) {
    auto m = loadMaterial(dir, sampleFile("ward_fabric.orv"), "ward.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    constexpr int kDiffuse = 1, kSpecular = 2;
    struct Case {
        int giDepth, rayKind;
        std::uint64_t rayFlags;
        int lobes;
        bool whole;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, kDiffuse, true, "GI depth reached: nothing is traced"},
        {0, 0, 0, kDiffuse | kSpecular, true, "GI depth reached, both lobes"},
        {3, 0, 0, kDiffuse, false, "below the depth limit the diffuse lobe is traced"},
        {3, 0, 0, kSpecular, false, "below the depth limit the specular lobe is traced"},
        {3, 3, 0x9002, kSpecular, true, "a glossy ray traces no specular samples"},
        {3, 3, 0x9002, kDiffuse, false, "a glossy ray still traces the diffuse lobe"},
        {3, 0, 0x20, kSpecular, true, "rays that want no glossy samples"},
    };
    const V view = polar(0.6, 0.4);
    const V mirror = polar(0.6, 0.4 + 3.14159265358979);
    for (const Case& c : cases) {
        core.renderSettings.maxGIDepth = c.giDepth;
        const V l = c.lobes == kSpecular ? mirror : polar(0.3, 2.0);
        C out[2];
        const float probabilities[2] = {0.1f, 1e18f};  // a light sample against BSDF samples; a delta light
        for (int k = 0; k < 2; ++k) {
            VRayContext rc = context(-view, V(0, 0, 1), 0);
            rc.ray.rayKind = c.rayKind;
            rc.ray.rayFlags = c.rayFlags;
            auto* bsdf = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
            ASSERT_NE(bsdf, nullptr);
            C light(1.0f), unshadowed(1.0f);
            out[k] = bsdf->evaluate(rc, l, light, unshadowed, probabilities[k], c.lobes);
            m->releaseBSDF(rc, bsdf);
        }
        ASSERT_GT(out[1].r + out[1].g + out[1].b, 1e-4f) << c.why;
        if (c.whole)
            EXPECT_LT(relativeGap(out[0], out[1]), 1e-5) << c.why;
        else
            EXPECT_LT(out[0].r + out[0].g + out[0].b, 0.9f * (out[1].r + out[1].g + out[1].b)) << c.why;
    }
    m->freeBSDFPools();
}

// A sampling driver that takes exactly as many samples as it is asked for, none for 0, and
// records what it was asked.
class ExactDriver : public VUtils::SamplingDriver {
public:
    struct Call {
        int sampleId, samples;
    };
    std::vector<Call> calls;
    C sampleColor(VUtils::AdaptiveColorSampler& sampler, const VRayContext& rc, VRayContext& child, int numSamples,
                  int sampleId, float factor) override {
        calls.push_back({sampleId, numSamples});
        C sum(0.0f);
        for (int i = 0; i < numSamples; ++i) {
            C r(0.0f);
            sampler.sample(r, rc, child, (float(i) + 0.5f) / float(numSamples));
            sum += r;
        }
        if (numSamples == 0) return C(0.0f);
        sampler.scaleResults(factor / float(numSamples));
        return sum * (factor / float(numSamples));
    }
    float getRandom(const VRayContext&, int dimension) override { return 0.25f + 0.1f * float(dimension); }
};

// Light that a light sample leaves to a lobe's traced samples reaches the image either through
// those samples or, where they are not traced, through traceForward: the renderer may ask for the
// glossy part (doDiffuse 0) or the diffuse part (2) alone, and a tracing step never asks the
// driver for no samples. The traced rays see black here, so traceForward brings only what it
// gives back; a light sample of a delta light (probability 1e18) keeps its whole light.
TEST_F(BSDFCreation, LightLeftToSamplesThatAreNotTracedComesBack) {
    auto m = loadMaterial(dir, sampleFile("ward_fabric.orv"), "ward.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    core.environment = C(0.0f);
    constexpr int kDiffuse = 1, kSpecular = 2;
    const struct {
        int lobes, doDiffuse, rayKind;
        bool givenBack;
        const char* why;
    } cases[] = {
        {kDiffuse, 0, 0, true, "the renderer takes the glossy part only: the diffuse share comes back"},
        {kDiffuse, 1, 0, false, "the diffuse lobe is traced"},
        {kDiffuse, 1, 3, false, "on a glossy ray the diffuse lobe is still traced, with one sample"},
        {kSpecular, 2, 0, true, "the renderer takes the diffuse part only: the specular share comes back"},
        {kSpecular, 1, 0, false, "the specular lobe is traced"},
    };
    const V view = polar(0.6, 0.4);
    for (const auto& c : cases) {
        const V l = c.lobes == kSpecular ? polar(0.6, 0.4 + 3.14159265358979) : polar(0.3, 2.0);
        C out[2];
        C traced;
        ExactDriver driver;
        const float probabilities[2] = {0.1f, 1e18f};
        for (int k = 0; k < 2; ++k) {
            VRayContext rc = context(-view, V(0, 0, 1), 0);
            rc.sampler = &driver;
            rc.ray.rayKind = c.rayKind;
            auto* bsdf = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
            ASSERT_NE(bsdf, nullptr);
            C light(1.0f), unshadowed(1.0f);
            out[k] = bsdf->evaluate(rc, l, light, unshadowed, probabilities[k], c.lobes);
            bsdf->scaleAccumulators(1.0f);
            bsdf->flushAccumulators();
            if (k == 0) {
                bsdf->traceForward(rc, c.doDiffuse);
                traced = rc.result.color;
            }
            m->releaseBSDF(rc, bsdf);
        }
        const C whole = out[1];
        ASSERT_GT(whole.r + whole.g + whole.b, 1e-4f) << c.why;
        ASSERT_LT(out[0].r + out[0].g + out[0].b, 0.9f * (whole.r + whole.g + whole.b)) << c.why;
        if (c.givenBack)
            EXPECT_LT(relativeGap(out[0] + traced, whole), 1e-5) << c.why;
        else
            EXPECT_EQ(traced.r + traced.g + traced.b, 0.0f) << c.why;
        for (const ExactDriver::Call& call : driver.calls)
            EXPECT_GE(call.samples, 1) << c.why << ": sample id " << call.sampleId;
    }
    m->freeBSDFPools();
}

// Light evaluation of a surface with a bright sheen over a diffuse and a specular lobe: the
// sheen's light plus the light of the lobes under it, which the sheen leaves them a share of,
// 1 - max(sheen colour) max(E(mu_o), E(mu_i)). Each lobe's value comes from its model; the
// layering is the test's own. Light of a delta light keeps every lobe whole. The Charlie model is
// called directly; wrapped in a class of its own it goes through its interface.
TEST_F(BSDFCreation, SheenLeavesTheLobesUnderItTheirShare) {
    using Sheen = plugins::common::brdf::CharlieSheenBRDF<V, C, float>;
    using SheenModel = plugins::common::brdf::OrvSheenBRDFModelT<V, C, float>;
    class WrappedSheen : public SheenModel {
    public:
        void eval(C& r, const Params* p, const V& wo, const V& wi, C& f, float& pdf) const override {
            sheen_.eval(r, p, wo, wi, f, pdf);
        }
        void sample(V& d, const Params* p, const float* u, const V& wo, C& f, float& pdf, C& w) const override {
            sheen_.sample(d, p, u, wo, f, pdf, w);
        }
        void albedo(C& r, const Params* p, const V& wo, const V& wi) const override { sheen_.albedo(r, p, wo, wi); }
        float layerAttenuation(const Params* p, const V& wo, const V& wi) const override {
            return sheen_.layerAttenuation(p, wo, wi);
        }
        void evalWithAttenuation(C& r, const Params* p, const V& wo, const V& wi, float& a, float& pdf) const override {
            sheen_.evalWithAttenuation(r, p, wo, wi, a, pdf);
        }
        void sampleWithAttenuation(V& d, const Params* p, const float* u, const V& wo, float& a, float& pdf,
                                   C& w) const override {
            sheen_.sampleWithAttenuation(d, p, u, wo, a, pdf, w);
        }

    private:
        Sheen sheen_{true};
    };
    const auto diffuse = makeDiffuseModel();
    const auto specular = makeGGXModel(true, 1, 1, nullptr);
    const Sheen charlie(true);
    const WrappedSheen wrapped;
    const struct {
        const VUtils::OrvBRDFModel* sheen;
        const char* why;
    } cases[] = {{&charlie, "the Charlie model"}, {&wrapped, "a sheen model of another class"}};
    const V n(0.0f, 0.0f, 1.0f);
    for (const auto& c : cases) {
        for (double lightTheta : {0.2, 0.9, 1.4}) {
            VUtils::OrvSvbrdfBSDF bsdf;
            VUtils::SvbrdfBSDFParams& p = bsdf.block;
            p.normal = p.shadingNormal = p.coatNormal = n;
            p.diffuseModel = diffuse.get();
            p.specularModel = specular.get();
            p.sheenModel = c.sheen;
            p.model.diffuseColor = C(0.5f, 0.4f, 0.3f);
            p.model.specularColor = C(0.9f);
            p.model.alpha = p.model.alphaX = p.model.alphaY = 0.4f;
            p.model.f0 = 0.04f;
            p.model.sheenColor = C(0.9f, 0.8f, 0.85f);
            p.model.sheenRoughness = 0.5f;
            VRayContext rc = context(-polar(0.7, 0.0), n, 0);
            bsdf.setup(rc, nullptr);
            const V wi = polar(lightTheta, 2.5);
            C light(1.0f), unshadowed(1.0f);
            const C out = bsdf.evaluate(rc, wi, light, unshadowed, 1e18f, 3);
            // The models are isotropic about the normal: any frame around it serves.
            const V wo = polar(0.7, 0.0);
            C sheenValue, specularValue, diffuseValue, fresnel;
            float pdf = 0.0f;
            charlie.eval(sheenValue, &p.model, wo, wi, fresnel, pdf);
            specular->eval(specularValue, &p.model, wo, wi, fresnel, pdf);
            diffuse->eval(diffuseValue, &p.model, wo, wi, fresnel, pdf);
            const float share = charlie.layerAttenuation(&p.model, wo, wi);
            ASSERT_LT(share, 0.95f) << "a bright sheen leaves the lobes under it noticeably less";
            for (int k = 0; k < 3; ++k) {
                const double expected = 3.14159265358979 * (double(sheenValue.f[k]) +
                                               (double(specularValue.f[k]) + double(diffuseValue.f[k])) * share);
                EXPECT_NEAR(out.f[k], expected, 2e-5 * expected + 1e-7) << c.why << ", light at " << lightTheta;
            }
        }
    }
}

// The light a surface passes on after a light evaluation: the transmission colour through a
// non-refractive transmission (T / (1 - f0 k) (1 - F k), k = min((1 - max T) / f0, max
// specular), F the dielectric reflectance towards the light) and the cut-out's coverage A, or
// A T without a transmission; each by hand in double precision.
TEST_F(BSDFCreation, LightPassedOnCarriesTheCoverage) {
    const struct {
        bool transmission;
        float T, A;
        const char* why;
    } cases[] = {
        {true, 0.6f, 0.5f, "a transmissive pane half cut out"},
        {true, 0.6f, 1.0f, "a transmissive pane"},
        {false, 0.6f, 0.5f, "no transmission model, half cut out"},
    };
    for (const auto& c : cases) {
        w::File f = paneFile(c.T, c.A, c.transmission);
        putTexture(f, fixtures::constantTexture("Fresnel", 1, {0.04f}));
        dropTexture(f, "Normal");  // F towards the light is then the flat surface's
        auto m = loadMaterial(dir, f, "pane.orv");
        ASSERT_TRUE(m) << c.why;
        m->initBSDFPools(1);
        VRayContext rc = context(-polar(0.5, 0.0), V(0, 0, 1), 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        // The block's specular colour, which setup scaled by the coverage.
        const double maxSpecular = std::max({b->block.model.specularColor.r, b->block.model.specularColor.g,
                                             b->block.model.specularColor.b});
        const double lightTheta = 0.8;
        C light(1.0f), unshadowed(1.0f);
        b->evaluate(rc, polar(lightTheta, 1.0), light, unshadowed, 1.0f, 3);
        double expected = double(c.A) * c.T;
        if (c.transmission) {
            const double f0 = 0.04, k = std::min((1.0 - c.T) / f0, maxSpecular);
            // Unpolarised reflectance entering index 1.5 (f0 = 0.04) at the light's angle.
            const double cosI = std::cos(lightTheta), sinT = std::sin(lightTheta) / 1.5;
            const double cosT = std::sqrt(1.0 - sinT * sinT);
            const double rs = (cosI - 1.5 * cosT) / (cosI + 1.5 * cosT), rp = (cosT - 1.5 * cosI) / (cosT + 1.5 * cosI);
            const double F = 0.5 * (rs * rs + rp * rp);
            expected = std::min(1.0, c.T / (1.0 - k * f0) * (1.0 - F * k)) * c.A;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(light.f[i], expected, 2e-5) << c.why;
            EXPECT_NEAR(unshadowed.f[i], expected, 2e-5) << c.why;
        }
        m->releaseBSDF(rc, b);
    }
}

// A material's coat model replaced after load is the one its BSDFs use: facts found at load for
// the refractive model must not make a BSDF treat an attenuating coat as refractive.
TEST_F(BSDFCreation, ACoatModelReplacedAfterLoadIsTheOneUsed) {
    auto m = loadMaterial(dir, sampleFile("ggx_sheen_clearcoat.orv"), "coat.orv");
    ASSERT_TRUE(m);
    ASSERT_GT(m->coatIor, 1.0f);
    m->coatTransmission = std::make_shared<const plugins::common::transmission::NonRefractiveCCTModel<V, C, float>>();
    m->initBSDFPools(1);
    const V view = polar(0.9, 0.3);
    VRayContext rc = context(-view, V(0, 0, 1), 0);
    auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
    ASSERT_NE(b, nullptr);
    // An attenuating coat does not bend the view: its height over the base is the view's own.
    const double height = VUtils::simd::dot(view, b->tiltedNormal);
    EXPECT_NEAR(b->localView.z, height, 1e-5);
    m->releaseBSDF(rc, b);
    m->freeBSDFPools();
}

// What a shadow ray sees of a surface is what traceForward lets the host trace on behind it:
// the alpha cut-out's share, and with a non-refractive transmission the transmission colour
// through both sides, (1 - (1 - T) A)^2 by hand.
TEST_F(BSDFCreation, ShadowRaysSeeWhatTheSurfaceLetsThroughInAStraightLine) {
    struct Case {
        bool transmission;
        float T, A;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {true, 0.5f, 1.0f, 0.25f, "a pane of transmission 0.5: 0.5^2"},
        {true, 0.5f, 0.8f, 0.36f, "the same pane, alpha 0.8: (1 - 0.5 x 0.8)^2"},
        {true, 0.0f, 0.5f, 0.25f, "no transmission, half cut out: (1 - 0.5)^2"},
        {false, 0.5f, 0.3f, 0.7f, "without a transmission model only the cut-out: 1 - 0.3"},
        {false, 0.0f, 1.0f, 0.0f, "opaque"},
    };
    for (const Case& c : cases) {
        const w::File f = paneFile(c.T, c.A, c.transmission);
        auto m = loadMaterial(dir, f, "pane.orv");
        ASSERT_TRUE(m) << c.why;
        m->initBSDFPools(1);
        // As the host asks on a shadow ray (kind 4), and as it shades a camera ray.
        VRayContext shadow = context(V(0, 0, -1), V(0, 0, 1), 0);
        shadow.ray.rayKind = 4;
        VUtils::BSDFSampler* b = m->createBSDF(shadow, V(0.3f, 0.6f, 0.0f), nullptr);
        ASSERT_NE(b, nullptr);
        const C seen = b->getBSDFTransparency(shadow);
        m->releaseBSDF(shadow, b);
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0);
        b = m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr);
        ASSERT_NE(b, nullptr);
        b->getBRDF(0)->traceForward(rc, 1);
        m->releaseBSDF(rc, b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(seen.f[i], c.expected, 1e-5f) << c.why;
            EXPECT_NEAR(rc.result.transp.f[i], c.expected, 1e-5f) << c.why;
        }
    }
}

// N0, the normal every block normal starts from, faces the viewer when either back-side
// indicator is set: the renderer may set the first alone. With flat normal maps the base and
// coat normals are N0 itself, -z for a patch (normal +z) whenever an indicator is set.
TEST_F(BSDFCreation, EitherBackSideIndicatorTurnsTheNormals) {
    w::File flat = sampleFile("ggx_sheen_clearcoat.orv");
    putTexture(flat, fixtures::constantTexture("Normal", 3, {0.0f, 0.0f, 1.0f}));
    putTexture(flat, fixtures::constantTexture("ClearcoatNormal", 3, {0.0f, 0.0f, 1.0f}));
    auto m = loadMaterial(dir, flat, "flat.orv");
    ASSERT_TRUE(m);
    m->initBSDFPools(1);
    struct Case {
        int backside, realBackside;
        float z;
        const char* why;
    };
    const Case cases[] = {{0, 0, 1.0f, "front"},
                          {1, 1, -1.0f, "back, both indicators"},
                          {1, 0, -1.0f, "back, the first indicator alone"},
                          {0, 1, -1.0f, "back, the second indicator alone"}};
    for (const Case& c : cases) {
        VRayContext rc = context(VUtils::simd::normalize(V(0.3f, 0.1f, c.z > 0.0f ? -1.0f : 1.0f)), V(0, 0, 1), 0);
        rc.backside = c.backside;
        rc.realBackside = c.realBackside;
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr) << c.why;
        EXPECT_NEAR(b->block.normal.z, c.z, 1e-5f) << c.why;
        EXPECT_NEAR(b->block.shadingNormal.z, c.z, 1e-5f) << c.why;
        EXPECT_NEAR(b->block.coatNormal.z, c.z, 1e-5f) << c.why;
        m->releaseBSDF(rc, b);
    }
    m->freeBSDFPools();
}

// A clear-coat index that a file stores as a property (not a texture) reaches the BSDF: for
// every sample with one, the block's coat index is the value written in the file, and where
// the coat refracts, its reflectance towards a normal view is ((n - 1) / (n + 1))^2.
TEST_F(BSDFCreation, ClearCoatIndexFromAPropertyReachesTheBSDF) {
    int checked = 0;
    for (const auto& sample : orv::samples::makeSampleMaterials(16)) {
        const w::Node& root = sample.file.materials[0].representations[0].root;
        if (root.representationClass == "Volumetric") continue;
        float index = 0.0f;
        bool stored = false;
        for (const w::Property& p : root.properties)
            if (p.name == "ClearcoatIOR" && p.type == w::PropertyType::Float && p.value.size() == 4) {
                std::memcpy(&index, p.value.data(), 4);
                stored = true;
            }
        if (!stored) continue;
        SCOPED_TRACE(sample.fileName);
        ++checked;
        auto m = loadMaterial(dir, sample.file, sample.fileName);
        ASSERT_TRUE(m);
        m->initBSDFPools(1);
        VRayContext rc = context(V(0, 0, -1), V(0, 0, 1), 0);
        auto* b = dynamic_cast<VUtils::OrvSvbrdfBSDF*>(m->createBSDF(rc, V(0.3f, 0.6f, 0.0f), nullptr));
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->block.coatIor, index, 1e-6f);
        if (b->block.coatTransmission && b->block.coatRefraction) {
            const double f0 = std::pow((double(index) - 1.0) / (double(index) + 1.0), 2.0);
            EXPECT_NEAR(b->coatReflectance, f0, 2e-3);
        }
        m->releaseBSDF(rc, b);
        m->freeBSDFPools();
    }
    EXPECT_GE(checked, 2) << "the samples store the coat index as a property";
}

}  // namespace
}  // namespace orv_test
