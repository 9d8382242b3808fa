// The volumetric BSDF rendered by the render host: a sphere of index 1 that only scatters is
// invisible in a white furnace (every path leaves it eventually and sees white), and a sphere
// that only absorbs shows Beer-Lambert along each camera ray's chord, computed here from the
// camera model in double precision.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vray/plugin.h>
#include <vray/pool.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/VolumetricBlockFill.h"
#include "transmission/CCTransmissionModel.h"

namespace {

using VUtils::OrvBSDFVolumetric;
using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
constexpr double kPi = 3.14159265358979323846;

struct Medium {
    std::vector<float> sigmaA, sigmaS;
    void sampleSigma(float, float, std::vector<float>& a, std::vector<float>& s) const {
        a = sigmaA;
        s = sigmaS;
    }
};

// Hands out volumetric BSDFs from per-thread pools, filled as the material fills them.
class VolumetricMaterial : public VUtils::BSDFInterface {
public:
    using Pool = VUtils::PoolRecord<OrvBSDFVolumetric>;
    Medium medium;
    float ior = 1.0f;
    float worldUnit = 0.5f;
    float g = 0.0f;
    C coatTransmissionColor{1.0f};
    // A rough boundary: the layered coat's GGX roughness inside and outside (0: smooth).
    float innerRoughness = 0.0f, outerRoughness = 0.0f;
    // Band values to RGB for a spectral medium (null: the bands are R, G, B).
    const VUtils::SpectralToRgbMatrix* spectralToRgb = nullptr;

    void initPools(int threads) { pools_.reset(new Pool[std::size_t(threads)]); }

    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        OrvBSDFVolumetric* b = pools_[std::size_t(rc.getThreadIndex())].take();
        VUtils::fillVolumetricBlock(*b, medium, 0.0f, 0.0f, worldUnit, g);
        b->block.coatIor = ior;
        b->block.coatTransmissionColor = coatTransmissionColor;
        const bool back = rc.backside || rc.realBackside;
        b->block.coatNormal = back ? -rc.normal : rc.normal;
        b->block.isSpectral = spectralToRgb != nullptr;
        b->block.spectralToRgb = spectralToRgb;
        if (innerRoughness > 0.0f || outerRoughness > 0.0f) {
            b->block.coatTransmissionKind = VUtils::LayeredSvbsdf;
            b->block.coatTransmission = &layeredCoat_;
            b->block.coatRefraction = true;
            b->block.transmissionRoughness = innerRoughness;
            b->block.coatRoughness = outerRoughness;
        }
        b->setup(rc, nullptr);
        return b;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        pools_[std::size_t(rc.getThreadIndex())].giveBack(
            static_cast<Pool::Element*>(static_cast<OrvBSDFVolumetric*>(bsdf)));
    }
    int opaqueFlag() override { return 0; }

private:
    std::unique_ptr<Pool[]> pools_;
    plugins::common::transmission::RefractiveCCTModelOrv18<V, C, float> layeredCoat_;
};

vrayhost::RenderOptions deepOptions(int size, int spp, int threads) {
    vrayhost::RenderOptions o;
    o.width = o.height = size;
    o.samplesPerPixel = spp;
    o.threads = threads;
    o.maxDepth = 200;
    o.settings.maxReflectDepth = o.settings.maxRefractDepth = 190;
    return o;
}

// Direct light at scattering points and the walk's rays that leave the medium find the same
// environment; the power heuristic splits it between them, so nothing is counted twice.
TEST(VolumetricRender, ScatteringSphereVanishesInAWhiteFurnace) {
    struct Case {
        float sigmaS, g, ior;
        const char* why;
        float roughness = 0.0f;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, "isotropic, optical radius 1"},
        {2.0f, 0.7f, 1.0f, "forward scattering, optical radius 2"},
        {1.0f, -0.5f, 1.0f, "backward scattering"},
        {1.0f, 0.0f, 1.5f, "behind a smooth dielectric boundary, which loses nothing either"},
        {1.0f, 0.0f, 1.0f, "behind a rough boundary of equal indices, which passes every ray", 0.5f},
    };
    for (const Case& c : cases) {
        VolumetricMaterial material;
        material.medium = Medium{{0.0f, 0.0f, 0.0f}, {c.sigmaS, c.sigmaS, c.sigmaS}};
        material.g = c.g;
        material.ior = c.ior;
        material.innerRoughness = material.outerRoughness = c.roughness;
        const int threads = 2;
        material.initPools(threads);
        vrayhost::RenderHost host(vrayhost::furnaceScene(&material), deepOptions(24, 512, threads));
        const vrayhost::RenderResult r = host.render({});
        EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
        EXPECT_EQ(r.stats.outstandingContexts, 0u);
        // Per pixel the mean of 512 paths; over the 8 x 8 pixels in the sphere's middle the mean of
        // 32768 paths, whose MIS-weighted contributions vary about 1 (measured: 0.979 at 32 paths
        // per pixel, 0.988 at 128, within 0.01 at 512).
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.beauty.blockMean(8, 8, 16, 16, k), 1.0, 0.01) << c.why;
            EXPECT_NEAR(r.beauty.blockMean(0, 0, 24, 24, k), 1.0, 0.01) << c.why;
        }
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) ASSERT_TRUE(std::isfinite(r.beauty.at(x, y).f[0])) << x << " " << y;
    }
}

// Two renders of the same scene differ by noise alone: the mean over the pixels of the block of
// their pixel differences, in standard errors estimated from those differences.
double differenceZ(const vrayhost::Image& a, const vrayhost::Image& b, int x0, int y0, int x1, int y1, int channel) {
    double sum = 0.0, sum2 = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double d = double(a.at(x, y).f[channel]) - double(b.at(x, y).f[channel]);
            sum += d;
            sum2 += d * d;
            ++n;
        }
    const double mean = sum / n;
    const double variance = std::max(0.0, sum2 / n - mean * mean) / (n - 1);
    return variance > 0.0 ? mean / std::sqrt(variance) : (mean == 0.0 ? 0.0 : INFINITY);
}

vrayhost::RenderResult renderFurnace(VolumetricMaterial& material, vrayhost::RenderOptions o,
                                     vrayhost::LightingMode lighting) {
    o.lighting = lighting;
    vrayhost::RenderHost host(vrayhost::furnaceScene(&material), o);
    return host.render({});
}

// Where the walk stops (the refraction depth reached), nothing drawn from the phase function is
// traced: the light samples of its last scattering point carry all of the light there, as they
// do with light sampling alone. Index-matched, non-absorbing medium of optical radius 4, cut
// short at three levels, so that most paths end at the limit.
TEST(VolumetricRender, LastScatteringPointTakesItsLightSamplesWhole) {
    VolumetricMaterial material;
    material.medium = Medium{{0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}};
    material.initPools(2);
    vrayhost::RenderOptions o = deepOptions(16, 64, 2);
    o.settings.maxReflectDepth = o.settings.maxRefractDepth = 3;
    const vrayhost::RenderResult light = renderFurnace(material, o, vrayhost::LightingMode::LightSamplingOnly);
    const vrayhost::RenderResult mis = renderFurnace(material, o, vrayhost::LightingMode::Mis);
    for (int k = 0; k < 3; ++k) {
        const double z = differenceZ(mis.beauty, light.beauty, 4, 4, 12, 12, k);
        EXPECT_LT(std::fabs(z), 4.0) << "channel " << k << ": MIS " << mis.beauty.blockMean(4, 4, 12, 12, k)
                                     << ", light sampling " << light.beauty.blockMean(4, 4, 12, 12, k);
    }
}

// In a dense medium many scattering points lie within a hair's breadth of the boundary. Their
// shadow rays start at the point itself: light sampling then sees the same light through the
// boundary as the walk's own rays do, and the two agree. (A shadow ray offset along a normal, as
// from a surface, would start outside the sphere there and lose its light.) Index-matched white
// medium, mean free path 2e-4 scene units.
TEST(VolumetricRender, LightSamplingAtScatteringPointsNearTheBoundaryAgreesWithTheWalk) {
    VolumetricMaterial material;
    material.medium = Medium{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    material.worldUnit = 2500.0f;
    material.initPools(2);
    const vrayhost::RenderOptions o = deepOptions(16, 32, 2);
    const vrayhost::RenderResult light = renderFurnace(material, o, vrayhost::LightingMode::LightSamplingOnly);
    const vrayhost::RenderResult mis = renderFurnace(material, o, vrayhost::LightingMode::Mis);
    for (int k = 0; k < 3; ++k) {
        const double z = differenceZ(light.beauty, mis.beauty, 4, 4, 12, 12, k);
        EXPECT_LT(std::fabs(z), 4.0) << "channel " << k << ": light sampling " << light.beauty.blockMean(4, 4, 12, 12, k)
                                     << ", MIS " << mis.beauty.blockMean(4, 4, 12, 12, k);
    }
}

// Unpolarised Fresnel reflectance from index 1 into n at incidence theta (textbook form).
double textbookFresnel(double n, double cosI) {
    const double sinT = std::sqrt(std::max(0.0, 1.0 - cosI * cosI)) / n;
    const double cosT = std::sqrt(std::max(0.0, 1.0 - sinT * sinT));
    const double rs = (cosI - n * cosT) / (cosI + n * cosT);
    const double rp = (cosT - n * cosI) / (cosT + n * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

// The furnace's white sky seen in a lossless sphere: the outside reflection F(theta) shows it as
// it is, the light that went through the medium as `inside`. Mean over the block of pixels, by
// a 16 x 16 grid of rays over each pixel (the furnace scene's camera, as expectedPixel below).
double expectedBlock(int x0, int y0, int x1, int y1, int size, double ior, double inside) {
    const double camY = -4.0, tanHalf = std::tan(16.0 * kPi / 180.0);
    double sum = 0.0;
    int count = 0;
    const int n = 16;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double px = ((x + (i + 0.5) / n) / size * 2.0 - 1.0) * tanHalf;
                    const double pz = (1.0 - (y + (j + 0.5) / n) / size * 2.0) * tanHalf;
                    const double len2 = px * px + 1.0 + pz * pz;
                    const double along = -camY / std::sqrt(len2);
                    const double dist2 = camY * camY - along * along;
                    const double F = dist2 < 1.0 ? (ior == 1.0 ? 0.0 : textbookFresnel(ior, std::sqrt(1.0 - dist2))) : 1.0;
                    sum += F + (1.0 - F) * inside;
                    ++count;
                }
    return sum / count;
}

// A medium that neither absorbs nor loses light behind a lossless boundary in a white furnace:
// every band of every path through the medium comes out as 1, so that light is the RGB of the
// flat spectrum, the row sums of the band-to-RGB matrix (here 0.8, 1 and 1.25, with negative
// entries); the boundary's outside reflection shows the white sky as it is. Transmittance and
// throughput are multiplied band by band and converted once; products of converted values
// would come out near the squares of the row sums or beyond.
TEST(VolumetricRender, SpectralMediumConvertsItsBandsOnce) {
    VUtils::SpectralToRgbMatrix m(4, 3);
    m << 0.5f, -0.1f, 0.05f,  //
        0.3f, 0.3f, -0.05f,   //
        0.1f, 0.6f, 0.25f,    //
        -0.1f, 0.2f, 1.0f;
    const double rowSums[3] = {0.8, 1.0, 1.25};
    struct Case {
        float ior, sigmaS;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 1.0f, "index-matched boundary: the walk's rays and the lights' shadow rays leave the medium"},
        {1.5f, 0.3f, "a dielectric boundary: internal reflections carry the bands on inside"},
    };
    for (const Case& c : cases) {
        VolumetricMaterial material;
        material.medium = Medium{{0.0f, 0.0f, 0.0f, 0.0f}, {c.sigmaS, c.sigmaS, c.sigmaS, c.sigmaS}};
        material.ior = c.ior;
        material.spectralToRgb = &m;
        material.initPools(2);
        vrayhost::RenderHost host(vrayhost::furnaceScene(&material), deepOptions(16, 64, 2));
        const vrayhost::RenderResult r = host.render({});
        for (int k = 0; k < 3; ++k) {
            // The boundary of index 1.5 loses a few tenths of a percent to the depth limit.
            const double expected = expectedBlock(4, 4, 12, 12, 16, c.ior, rowSums[k]);
            EXPECT_NEAR(r.beauty.blockMean(4, 4, 12, 12, k), expected, 0.01 * expected) << c.why << ", channel " << k;
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int k = 0; k < 3; ++k) {
                    const float v = r.beauty.at(x, y).f[k];
                    ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << c.why << ": pixel " << x << " " << y << " " << v;
                }
    }
}

// Mean over a pixel of exp(-sigma * chord * 2 worldUnit) for the furnace scene's camera and unit
// sphere, by a 16 x 16 grid of rays over the pixel (the host jitters uniformly within it).
struct PixelLaw {
    double mean = 0.0, variance = 0.0;
};

PixelLaw expectedPixel(int x, int y, int size, double sigma, double worldUnit) {
    const double camY = -4.0, fov = 32.0 * kPi / 180.0, tanHalf = std::tan(0.5 * fov);
    double sum = 0.0, sum2 = 0.0;
    const int n = 16;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double px = ((x + (i + 0.5) / n) / size * 2.0 - 1.0) * tanHalf;
            const double pz = (1.0 - (y + (j + 0.5) / n) / size * 2.0) * tanHalf;
            // Ray from (0, -4, 0) along (px, 1, pz): distance of the centre from the line.
            const double len2 = px * px + 1.0 + pz * pz;
            const double along = -camY / std::sqrt(len2);
            const double dist2 = camY * camY - along * along;
            const double chord = dist2 < 1.0 ? 2.0 * std::sqrt(1.0 - dist2) : 0.0;
            const double t = std::exp(-sigma * chord * 2.0 * worldUnit);
            sum += t;
            sum2 += t * t;
        }
    PixelLaw law;
    law.mean = sum / (n * n);
    law.variance = std::max(0.0, sum2 / (n * n) - law.mean * law.mean);
    return law;
}

TEST(VolumetricRender, AbsorbingSphereFollowsBeerLambertAlongEachChord) {
    VolumetricMaterial material;
    material.medium = Medium{{0.25f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    material.worldUnit = 0.75f;
    material.initPools(1);
    const int size = 16;
    vrayhost::RenderHost host(vrayhost::furnaceScene(&material), deepOptions(size, 64, 1));
    const vrayhost::RenderResult r = host.render({});
    const int spp = 64;
    int outside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int k = 0; k < 3; ++k) {
                const PixelLaw law = expectedPixel(x, y, size, material.medium.sigmaA[std::size_t(k)], 0.75);
                // Only the pixel jitter varies (64 samples): five standard errors, plus the
                // quadrature's own error at the silhouette.
                const double tolerance = 5.0 * std::sqrt(law.variance / spp) + 2e-3;
                if (std::fabs(double(r.beauty.at(x, y).f[k]) - law.mean) > tolerance) ++outside;
            }
    EXPECT_EQ(outside, 0);
    // The middle of the sphere is dark, not the white background.
    EXPECT_LT(r.beauty.blockMean(7, 7, 9, 9, 2), 0.2);
}

// Behind a tinted boundary the beauty of each camera sample is what the boundary's branch
// traced times its weight, and the elements take the same share: coat reflection (195) plus
// refraction (100) is the beauty pixel by pixel wherever the sphere covers the pixel, both for
// paths that reflect off the outside and for those that walk through the medium.
TEST(VolumetricRender, CoatReflectionAndRefractionElementsAddUpToTheBeauty) {
    VolumetricMaterial material;
    material.medium = Medium{{0.1f, 0.2f, 0.3f}, {1.0f, 1.0f, 1.0f}};
    material.ior = 1.5f;
    material.coatTransmissionColor = C(0.8f, 0.5f, 0.9f);
    material.initPools(1);
    const int size = 16;
    vrayhost::RenderOptions o = deepOptions(size, 16, 1);
    o.elements = {100, 195};
    vrayhost::RenderHost host(vrayhost::furnaceScene(&material), o);
    const vrayhost::RenderResult r = host.render({});
    ASSERT_EQ(r.elements.count(100), 1u);
    ASSERT_EQ(r.elements.count(195), 1u);
    const vrayhost::Image& refraction = r.elements.at(100);
    const vrayhost::Image& coat = r.elements.at(195);
    double refractionMean = 0.0;
    for (int y = 5; y < 11; ++y)
        for (int x = 5; x < 11; ++x)
            for (int k = 0; k < 3; ++k) {
                const float beauty = r.beauty.at(x, y).f[k];
                const float sum = refraction.at(x, y).f[k] + coat.at(x, y).f[k];
                EXPECT_NEAR(sum, beauty, 1e-4f * std::max(1.0f, beauty)) << x << " " << y << " channel " << k;
                refractionMean += refraction.at(x, y).f[k];
            }
    EXPECT_GT(refractionMean, 0.0) << "the walk brought light";
}

}  // namespace
