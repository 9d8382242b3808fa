// A glossy surface inside an absorbing Orv medium, rendered by the render host with both
// materials loaded from files through the material base: the light the surface's own traced
// reflections bring back has crossed the medium and lost to it by Beer-Lambert, like the light
// of any other ray there.
//
// Two concentric spheres about the origin under a white sky, the camera outside: inside, of
// radius 1, a GGX surface with a mirror clear coat over a black base, so that all it shows is
// the coat's reflection of the sky; around it, of radius 2, a medium that only absorbs, behind a
// boundary of index 1 that neither bends nor reflects. A camera ray enters the medium and meets
// the inner sphere after a distance d; the coat reflects it, and about the common centre the
// reflected ray's way out is the way in mirrored, of length d again. The medium multiplies
// every camera ray's light by exp(-sigma * 2 worldUnit * 2 d) per channel, d from the ray's
// intersections with the two spheres, computed here in double precision; the light itself is
// what the same scene with a medium that absorbs nothing renders, with the same seed and so the
// same camera rays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vray/plugin.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scene.h>

#include "MaterialAsBSDF.h"
#include "OrvFixtures.h"
#include "material/OrvMaterialBase.h"

namespace orv_test {
namespace {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
namespace w = orv::writer;

constexpr double kInnerRadius = 1.0, kOuterRadius = 2.0;
constexpr double kCameraY = -6.0, kFovDeg = 12.0;  // every pixel sees the inner sphere
constexpr float kWorldUnit = 1.0f;                   // the medium counts distances times 2 kWorldUnit
constexpr int kSize = 16;

// A medium of index 1 that absorbs `sigmaA` per channel and scatters nothing.
w::File absorbingMedium(const std::vector<float>& sigmaA) {
    w::Representation r = fixtures::volumetric(false, sigmaA, {0.0f, 0.0f, 0.0f});
    r.root.properties.push_back(w::Property::makeFloat("IOR", 1.0f));
    return fixtures::singleMaterial(r, L"Absorbing medium");
}

// GGX under a smooth refractive clear coat of index 1.5; the base reflects nothing.
w::File mirrorCoatedBlack() {
    w::Representation r = fixtures::svbrdf(fixtures::kGGX);
    r.requiredFeatures.push_back({"CCRefract", 1});
    for (w::Texture& t : r.root.textures)
        if (t.name == "DiffuseColor" || t.name == "SpecularColor") std::fill(t.samples.begin(), t.samples.end(), 0.0f);
    r.root.hasClearCoat = true;
    r.root.clearCoatTransmissionModelType = fixtures::kRefractiveDirac;
    r.root.properties.push_back(w::Property::makeFloat("ClearcoatIOR", 1.5f));
    return fixtures::singleMaterial(r, L"Mirror-coated black");
}

std::unique_ptr<OrvMaterialBase> load(const fixtures::TempDir& dir, const w::File& file, const std::string& name) {
    auto m = std::make_unique<OrvMaterialBase>();
    m->key.path = dir.write(file, name);
    m->worldUnitSize = kWorldUnit;
    if (!m->load(nullptr)) return nullptr;
    return m;
}

vrayhost::Image render(OrvMaterialBase& inner, OrvMaterialBase& medium) {
    MaterialAsBSDF innerBsdf(inner), mediumBsdf(medium);
    vrayhost::Scene s;
    s.addSphere(V(0.0f), float(kInnerRadius), s.addMaterial(&innerBsdf));
    s.addSphere(V(0.0f), float(kOuterRadius), s.addMaterial(&mediumBsdf));
    s.environment.kind = vrayhost::Environment::Kind::Constant;
    s.environment.zenith = C(1.0f);
    s.camera.position = V(0.0f, float(kCameraY), 0.0f);
    s.camera.target = V(0.0f);
    s.camera.up = V(0.0f, 0.0f, 1.0f);
    s.camera.verticalFovDeg = float(kFovDeg);
    vrayhost::RenderOptions o;
    o.width = o.height = kSize;
    o.samplesPerPixel = 16;
    o.threads = 2;
    o.seed = 7;
    inner.initBSDFPools(o.threads);
    medium.initBSDFPools(o.threads);
    vrayhost::RenderHost host(s, o);
    const vrayhost::RenderResult r = host.render();
    inner.freeBSDFPools();
    medium.freeBSDFPools();
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    EXPECT_EQ(r.stats.outstandingContexts, 0u);
    EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
    return r.beauty;
}

// Distance along a camera ray to the sphere of `radius` about the origin; `towardsCentre` is the
// cosine between the ray and the camera's line to the centre (the y axis).
double entry(double towardsCentre, double radius) {
    // |(0, kCameraY, 0) + t u|^2 = radius^2 for unit u with u.y = towardsCentre.
    const double b = kCameraY * towardsCentre;
    return -b - std::sqrt(b * b - (kCameraY * kCameraY - radius * radius));
}

// Mean over the pixel of exp(-sigma * 2 worldUnit * 2 d) by a 16 x 16 grid of rays over it
// (the host jitters uniformly within the pixel).
double transmittance(int x, int y, double sigma) {
    const double kPi = 3.14159265358979323846;
    const double tanHalf = std::tan(0.5 * kFovDeg * kPi / 180.0);
    const int n = 16;
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double px = ((x + (i + 0.5) / n) / kSize * 2.0 - 1.0) * tanHalf;
            const double pz = (1.0 - (y + (j + 0.5) / n) / kSize * 2.0) * tanHalf;
            const double len = std::sqrt(px * px + 1.0 + pz * pz);
            const double d = entry(1.0 / len, kInnerRadius) - entry(1.0 / len, kOuterRadius);
            sum += std::exp(-sigma * 2.0 * kWorldUnit * 2.0 * d);
        }
    return sum / (n * n);
}

TEST(GlossyInMedium, CoatReflectionsLoseLightToTheMediumOnTheirWayOut) {
    fixtures::TempDir dir;
    const std::vector<float> sigmaA = {0.1f, 0.25f, 0.5f};
    auto inner = load(dir, mirrorCoatedBlack(), "coated.orv");
    auto clear = load(dir, absorbingMedium({0.0f, 0.0f, 0.0f}), "clear.orv");
    auto absorbing = load(dir, absorbingMedium(sigmaA), "absorbing.orv");
    ASSERT_TRUE(inner && clear && absorbing);

    const vrayhost::Image reference = render(*inner, *clear);
    const vrayhost::Image image = render(*inner, *absorbing);

    // What the camera sees is the coat's reflection of the white sky: at the middle, nearly
    // straight on, about the 4 % that a surface of index 1.5 reflects there.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(reference.blockMean(6, 6, 10, 10, c), 0.04, 0.004) << "channel " << c;

    for (int c = 0; c < 3; ++c) {
        double rendered = 0.0, expected = 0.0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                rendered += image.at(x, y).f[c];
                expected += reference.at(x, y).f[c] * transmittance(x, y, sigmaA[std::size_t(c)]);
            }
        // Straight on, d = 1: the coat's light keeps exp(-4 sigma) (0.67, 0.37, 0.14); a
        // reflection that crossed the medium unattenuated would keep exp(-2 sigma), from the
        // camera ray's way in alone (0.82, 0.61, 0.37). Only the pixel jitter's sampling of
        // the transmittance within each pixel separates the two sides.
        std::printf("channel %d: image mean %.5f, Beer-Lambert estimate %.5f, without absorption %.5f\n", c,
                    rendered / (kSize * kSize), expected / (kSize * kSize), reference.blockMean(0, 0, kSize, kSize, c));
        EXPECT_NEAR(rendered, expected, 0.01 * expected) << "channel " << c << ", sigma " << sigmaA[std::size_t(c)];
    }
}

}  // namespace
}  // namespace orv_test
