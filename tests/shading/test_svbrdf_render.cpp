// The sample materials rendered through the render host with the material base handing out
// the BSDFs (no plug-in library): light sampling only, BSDF sampling only and both weighted
// (MIS) estimate the same image, so the three must agree within their noise.
//
// Statistic: the image is cut into 4x4-pixel blocks; each mode is rendered with kSeeds
// independent seeds, giving per block a mean m and the variance of that mean s^2 / kSeeds
// (s^2 the sample variance over seeds, of the block's summed RGB). For two modes A, B,
// z = (m_A - m_B) / sqrt(s_A^2 / K + s_B^2 / K). Where the two estimate the same value, z is
// about t-distributed with roughly 2 (K - 1) degrees of freedom: E[z^2] is about 1.2 for K = 6.
// The test asks mean z^2 over the blocks below 2.5 and every |z| below 6; a lobe whose light
// and sampled parts disagree by a few percent gives mean z^2 far above that at these counts.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include <vrayhost/hostmaterials.h>
#include <vrayhost/renderhost.h>

#include "ImageAgreement.h"
#include "SvbrdfMaterials.h"

namespace orv_test {
namespace {

using vrayhost::LightingMode;
using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;

constexpr int kSize = 24;
constexpr int kBlock = 4;
constexpr int kSeeds = 6;

// A sphere alone (convex: every traced ray leaves to the lights) under a sky gradient and
// a sphere light, so the light has a direction the lobes must get right.
vrayhost::Scene agreementScene(VUtils::BSDFInterface* material) {
    vrayhost::Scene s;
    const int id = s.addMaterial(material);
    s.addSphere(V(0.0f, 0.0f, 0.5f), 1.0f, id);
    s.environment.kind = vrayhost::Environment::Kind::Gradient;
    s.environment.zenith = C(1.0f, 0.9f, 0.8f);
    s.environment.nadir = C(0.05f, 0.05f, 0.1f);
    s.addSphereLight(V(2.0f, -2.5f, 3.0f), 1.0f, C(3.0f));
    return s;
}

using imageagreement::Agreement;
using imageagreement::Blocks;
using imageagreement::compare;

Blocks renderBlocks(OrvMaterialBase& m, LightingMode mode, int spp) {
    MaterialAsBSDF bsdf(m);
    std::vector<vrayhost::Image> images;
    for (int seed = 0; seed < kSeeds; ++seed) {
        vrayhost::RenderOptions o;
        o.width = o.height = kSize;
        o.samplesPerPixel = spp;
        o.threads = 2;
        o.lighting = mode;
        o.seed = std::uint64_t(1000 * int(mode) + seed + 1);
        m.initBSDFPools(o.threads);
        vrayhost::RenderHost host(agreementScene(&bsdf), o);
        const vrayhost::RenderResult r = host.render();
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
        EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
        for (float v : r.beauty.rgb) EXPECT_TRUE(std::isfinite(v)) << "no NaN or Inf reaches the image";
        images.push_back(r.beauty);
    }
    m.freeBSDFPools();
    return imageagreement::blocksOf(images, kBlock);
}

// Light sampling of the environment draws cosine-weighted directions, so a sharp lobe met at a
// grazing view is found by a few rare samples of large weight: the light-only estimate is
// unbiased but heavy-tailed there, and at a few samples per pixel most seeds miss the tail and
// their spread understates the error. Those kinds get enough light samples for the tail to be
// drawn. (Per shading point, test_bsdf_adapter checks that each lobe's light evaluation and
// its traced samples agree.)
struct RenderCase {
    const char* file;
    int lightSpp;
    const char* why;
};

inline void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.file; }

class SampleRenders : public ::testing::TestWithParam<RenderCase> {
protected:
    fixtures::TempDir dir;
};

TEST_P(SampleRenders, LightSamplingBsdfSamplingAndMisAgree) {
    const std::string name = GetParam().file;
    auto m = loadMaterial(dir, sampleFile(name), name);
    ASSERT_TRUE(m) << name;
    const Blocks light = renderBlocks(*m, LightingMode::LightSamplingOnly, GetParam().lightSpp);
    const Blocks bsdf = renderBlocks(*m, LightingMode::BsdfSamplingOnly, 16);
    const Blocks mis = renderBlocks(*m, LightingMode::Mis, 8);
    EXPECT_GT(light.imageMean, 0.05) << "not black";
    const struct {
        const char* pair;
        Agreement a;
    } pairs[] = {{"light vs bsdf", compare(light, bsdf)}, {"mis vs light", compare(mis, light)},
                 {"mis vs bsdf", compare(mis, bsdf)}};
    for (const auto& p : pairs) {
        std::printf("%-28s %-14s blocks %3d  mean z^2 %.2f  max |z| %.2f\n", name.c_str(), p.pair, p.a.blocks,
                    p.a.meanZ2, p.a.maxAbsZ);
        EXPECT_GT(p.a.blocks, 10) << p.pair;
        EXPECT_LT(p.a.meanZ2, 2.5) << name << ": " << p.pair;
        EXPECT_LT(p.a.maxAbsZ, 6.0) << name << ": " << p.pair;
    }
    std::printf("%-28s image means: light %.4f bsdf %.4f mis %.4f\n", name.c_str(), light.imageMean, bsdf.imageMean,
                mis.imageMean);
}

std::string caseName(const ::testing::TestParamInfo<RenderCase>& info) {
    std::string s = info.param.file;
    s = s.substr(0, s.find('.'));
    for (char& c : s)
        if (c == '_') c = 'X';
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    SurfaceKinds, SampleRenders,
    ::testing::Values(RenderCase{"ward_fabric.orv", 8, "anisotropic Ward, lobes of roughness 0.15 and more"},
                      RenderCase{"ggx_sheen_clearcoat.orv", 8, "GGX, sheen, a mirror coat (traced in every mode)"},
                      RenderCase{"ep_ggx_tabulated.orv", 8, "energy-preserving GGX, tabulated albedos"},
                      RenderCase{"ep_ggx_dassault.orv", 8, "energy-preserving GGX, Dassault"},
                      RenderCase{"layered_coat.orv", 512, "a rough coat of roughness 0.05 under light samples"},
                      RenderCase{"car_paint.orv", 8, "flakes of roughness 0.25 under a mirror coat (traced in every mode)"}),
    caseName);

// ---------------------------------------------------------------- where one estimator is missing

// Each mode with its own seeds, in a scene of the caller's, with the render settings given.
template <class MakeScene>
Blocks renderBlocksIn(OrvMaterialBase& m, MakeScene makeScene, LightingMode mode, int spp, int giDepth,
                      VUtils::VRayPluginInterface* hook = nullptr, int size = kSize) {
    MaterialAsBSDF bsdf(m);
    std::vector<vrayhost::Image> images;
    for (int seed = 0; seed < kSeeds; ++seed) {
        vrayhost::RenderOptions o;
        o.width = o.height = size;
        o.samplesPerPixel = spp;
        o.threads = 2;
        o.lighting = mode;
        o.seed = std::uint64_t(1000 * int(mode) + seed + 1);
        o.settings.maxGIDepth = giDepth;
        m.initBSDFPools(o.threads);
        vrayhost::RenderHost host(makeScene(&bsdf), o);
        std::vector<VUtils::VRayPluginInterface*> hooks;
        if (hook) hooks.push_back(hook);
        const vrayhost::RenderResult r = host.render(hooks);
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
        for (float v : r.beauty.rgb) EXPECT_TRUE(std::isfinite(v)) << "no NaN or Inf reaches the image";
        images.push_back(r.beauty);
    }
    m.freeBSDFPools();
    return imageagreement::blocksOf(images, kBlock);
}

void expectAgreement(const char* what, const char* pair, const Blocks& a, const Blocks& b) {
    const Agreement g = compare(a, b);
    std::printf("%-34s %-14s blocks %3d  mean z^2 %.2f  max |z| %.2f  means %.5f %.5f\n", what, pair, g.blocks,
                g.meanZ2, g.maxAbsZ, a.imageMean, b.imageMean);
    EXPECT_GT(g.blocks, 10) << what << ": " << pair;
    EXPECT_LT(g.meanZ2, 2.5) << what << ": " << pair;
    EXPECT_LT(g.maxAbsZ, 6.0) << what << ": " << pair;
}

// At a GI depth of 0 the sphere traces nothing: its light samples are the only estimate of the
// direct light, so weighted as multiple importance they must still give what light sampling
// alone gives. (BSDF sampling alone has nothing to give there: no sample is traced.)
TEST(SvbrdfRenderDepthLimit, MisAgreesWithLightSamplingWhereNothingIsTraced) {
    fixtures::TempDir dir;
    auto m = loadMaterial(dir, sampleFile("ward_fabric.orv"), "ward.orv");
    ASSERT_TRUE(m);
    const Blocks light = renderBlocksIn(*m, agreementScene, LightingMode::LightSamplingOnly, 8, 0);
    const Blocks mis = renderBlocksIn(*m, agreementScene, LightingMode::Mis, 8, 0);
    EXPECT_GT(light.imageMean, 0.02) << "not black";
    expectAgreement("ward_fabric.orv at GI depth 0", "mis vs light", mis, light);
}

// A transmissive pane (the tinted Ward sample) between a sphere light and a grey Lambert
// ground; the camera, below the pane, sees the ground it shades. Light reaching the ground
// through the pane is found by shadow rays (light sampling) and by the ground's traced rays
// passing the pane (BSDF sampling): the three modes must agree.
TEST(SvbrdfRenderDepthLimit, LightThroughATransmissivePaneAgreesInEveryMode) {
    fixtures::TempDir dir;
    auto m = loadMaterial(dir, sampleFile("ward_pane.orv"), "pane.orv");
    ASSERT_TRUE(m);
    m->reflectSubdivs = 1;  // one glossy sample per point: the pane is met many times per path
    vrayhost::HostLambertMaterial ground(C(0.5f));
    auto paneScene = [&](VUtils::BSDFInterface* pane) {
        vrayhost::Scene s;
        const int paneId = s.addMaterial(pane);
        const int groundId = s.addMaterial(&ground);
        s.addPatch(V(0.0f, 0.0f, 2.0f), V(4.0f, 0.0f, 0.0f), V(0.0f, 4.0f, 0.0f), paneId);
        s.addPlane(V(0.0f, 0.0f, 0.0f), V(0.0f, 0.0f, 1.0f), groundId);
        s.addSphereLight(V(0.0f, 0.0f, 6.0f), 3.0f, C(1.0f));
        s.camera.position = V(0.0f, -4.0f, 1.0f);
        s.camera.target = V(0.0f, 0.0f, -0.5f);
        s.camera.verticalFovDeg = 30.0f;
        return s;
    };
    // Small images: the ground's BSDF samples find the light rarely, so they need many.
    const int size = 16;
    const Blocks light = renderBlocksIn(*m, paneScene, LightingMode::LightSamplingOnly, 16, 3, &ground, size);
    const Blocks bsdf = renderBlocksIn(*m, paneScene, LightingMode::BsdfSamplingOnly, 128, 3, &ground, size);
    const Blocks mis = renderBlocksIn(*m, paneScene, LightingMode::Mis, 16, 3, &ground, size);
    EXPECT_GT(light.imageMean, 1e-3) << "light reaches the ground";
    expectAgreement("ward_pane.orv over the ground", "light vs bsdf", light, bsdf);
    expectAgreement("ward_pane.orv over the ground", "mis vs light", mis, light);
    expectAgreement("ward_pane.orv over the ground", "mis vs bsdf", mis, bsdf);
}

}  // namespace
}  // namespace orv_test
