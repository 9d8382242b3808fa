// Every sample material rendered through the 3ds Max module as the renderer shades inside 3ds Max
// (max-host: renderStart with the render host's renderer, acquireBSDF / returnBSDF inside a 3ds
// Max shade context from the render threads, renderFinish) and through the material base
// directly in the render host, as the renderer plug-in library shades; same scene. The two hosts
// feed one shading core, so they must give the same image within its noise. The module's tangent
// frames come from the hit's surface object or, without one, from the 3ds Max shade context.
//
// Statistic (ImageAgreement.h): 4x4-pixel blocks; each path renders kSeeds seeds, the module
// seeds 1..K, the material base seeds K+1..2K (independent of the module's). The test asks mean
// z^2 below 2.5 and every |z| below 6. Renders of the same seed must also agree pixel by pixel (up to float rounding:
// the paths differ at most in how the frame's tangent is computed).
#include "ImageAgreement.h"
#include "MaxRenderFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

using namespace orvplugin;
using namespace imageagreement;

constexpr int kSize = 24;
constexpr int kBlock = 4;
constexpr int kSeeds = 4;

vrayhost::RenderOptions options(int seed) {
    vrayhost::RenderOptions o;
    o.width = o.height = kSize;
    o.samplesPerPixel = 8;
    o.threads = 3;
    o.seed = std::uint64_t(seed);
    return o;
}

enum class Frames { SurfaceObject, ShadeContext };

class ModuleAgainstMaterialBase : public ::testing::TestWithParam<std::tuple<const char*, Frames>> {};

TEST_P(ModuleAgainstMaterialBase, SameImageWithinNoise) {
    const std::string name = std::get<0>(GetParam());
    const bool surfaceObjects = std::get<1>(GetParam()) == Frames::SurfaceObject;
    const std::wstring path = writeSample(name);
    ASSERT_FALSE(path.empty()) << name;

    Objects objects;
    MaxOrvMaterial* material = objects.newMaterial();
    set(material, L"filename", path);
    evaluate(material);
    OrvMaterialBase base;
    ASSERT_TRUE(loadMaterialBase(base, path)) << name;

    std::vector<vrayhost::Image> throughModule, throughBase;
    double largestSameSeedDifference = 0.0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        vrayhost::RenderOptions o = options(seed);
        o.surfaceObjects = surfaceObjects;
        const vrayhost::RenderResult viaModule = maxhost::renderMaterial(material, o);
        const vrayhost::RenderResult sameSeed = renderMaterialBase(base, options(seed));
        const vrayhost::RenderResult otherSeed = renderMaterialBase(base, options(kSeeds + seed));
        for (const vrayhost::RenderResult* r : {&viaModule, &sameSeed, &otherSeed}) expectClean(*r);
        for (std::size_t i = 0; i < viaModule.beauty.rgb.size(); ++i)
            largestSameSeedDifference = std::max(
                largestSameSeedDifference, double(std::fabs(viaModule.beauty.rgb[i] - sameSeed.beauty.rgb[i])));
        throughModule.push_back(viaModule.beauty);
        throughBase.push_back(otherSeed.beauty);
    }
    EXPECT_EQ(material->material, nullptr) << "renderFinish let the material go";

    const Blocks a = blocksOf(throughModule, kBlock), b = blocksOf(throughBase, kBlock);
    const Agreement agreement = compare(a, b);
    std::printf("%-24s %-14s blocks %2d  mean z^2 %.2f  max |z| %.2f  same seed: largest pixel difference %.2g  "
                "image means: module %.4f, material base %.4f\n",
                name.c_str(), surfaceObjects ? "surface frames" : "shade context", agreement.blocks,
                agreement.meanZ2, agreement.maxAbsZ, largestSameSeedDifference, a.imageMean, b.imageMean);
    EXPECT_GT(a.imageMean, 0.02) << "not black";
    EXPECT_GT(agreement.blocks, 10);
    EXPECT_LT(agreement.meanZ2, 2.5);
    EXPECT_LT(agreement.maxAbsZ, 6.0);
    // Frames from the shade context's U derivative (double precision) and from the surface
    // object's derivatives (float) differ by rounding only; the brushed metals' sharp
    // anisotropic lobes magnify that to a few 1e-3 in a pixel.
    EXPECT_LT(largestSameSeedDifference, surfaceObjects ? 1e-6 : 5e-3);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, Frames>>& info) {
    std::string s = std::get<0>(info.param);
    s = s.substr(0, s.find('.'));
    for (char& c : s)
        if (c == '_') c = 'X';
    return s + (std::get<1>(info.param) == Frames::SurfaceObject ? "SurfaceFrames" : "ShadeContextFrames");
}

#if ORV_VRAY_VERSION == 6
INSTANTIATE_TEST_SUITE_P(Samples, ModuleAgainstMaterialBase,
                         ::testing::Combine(::testing::Values("ward_fabric.orv", "ggx_sheen_clearcoat.orv",
                                                              "ep_ggx_tabulated.orv", "ep_ggx_dassault.orv",
                                                              "layered_coat.orv", "car_paint.orv",
                                                              "volumetric_spectral.orv"),
                                            ::testing::Values(Frames::SurfaceObject, Frames::ShadeContext)),
                         caseName);
#else
// The older renderers' modules share the shading core with the version 6 module; what differs is
// the renderer interface they are called through. One sample of each BSDF the material hands
// out (SVBRDF with and without coat, the decoder's car paint, the volume) exercises all of it.
INSTANTIATE_TEST_SUITE_P(Samples, ModuleAgainstMaterialBase,
                         ::testing::Combine(::testing::Values("ward_fabric.orv", "layered_coat.orv",
                                                              "car_paint.orv", "volumetric_spectral.orv"),
                                            ::testing::Values(Frames::SurfaceObject, Frames::ShadeContext)),
                         caseName);
#endif

} // namespace
