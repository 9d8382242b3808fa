// Light through transparent surfaces: shadow rays pass them with their transparency, and a ray
// that continues past one carries on its parent's sample, so light sampling, BSDF sampling and
// MIS give the same, analytic, answer.
#include "render_fixtures.h"
#include "transparent_materials.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vrayhost::LightingMode;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

constexpr int kThreads = 4;
constexpr int kSize = 16;
constexpr double kCameraHeight = 1.5, kLightHeight = 4.0, kLightRadius = 1.0, kLightRadiance = 4.0;
constexpr double kAlbedo = 0.6;

// A Lambert floor patch at z = 0 seen from straight above, a sphere light above it and, between
// the two, a wide horizontal sheet of the given material; nothing else.
vrayhost::Scene filterScene(VUtils::BSDFInterface* floor, VUtils::BSDFInterface* sheet) {
    vrayhost::Scene s;
    const int mf = s.addMaterial(floor);
    s.addPatch(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), mf);
    if (sheet) {
        const int ms = s.addMaterial(sheet);
        s.addPatch(Vector3f(0.0f, 0.0f, 2.0f), Vector3f(50.0f, 0.0f, 0.0f), Vector3f(0.0f, 50.0f, 0.0f), ms);
    }
    s.addSphereLight(Vector3f(0.0f, 0.0f, float(kLightHeight)), float(kLightRadius), Color3f(float(kLightRadiance)));
    s.camera.position = Vector3f(0.0f, 0.0f, float(kCameraHeight));
    s.camera.target = Vector3f(0.0f, 0.0f, 0.0f);
    s.camera.up = Vector3f(0.0f, 1.0f, 0.0f);
    s.camera.verticalFovDeg = 60.0f;
    return s;
}

// Mean radiance of the floor over the image block [x0, x1) x [y0, y1): a Lambert of albedo a
// under a sphere light wholly above its horizon reflects a * T * L (r / d)^2 cos(theta), with d
// the distance to the light's centre and theta its angle from the normal. Integrated in double
// over the block's footprint on the floor.
double expectedBlockMean(int x0, int y0, int x1, int y1, double transmittance) {
    const double tanHalf = std::tan(30.0 * 3.14159265358979323846 / 180.0);
    const int n = 64;
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double px = x0 + (x1 - x0) * (i + 0.5) / n, py = y0 + (y1 - y0) * (j + 0.5) / n;
            const double x = (px / kSize * 2.0 - 1.0) * tanHalf * kCameraHeight;
            const double y = (1.0 - py / kSize * 2.0) * tanHalf * kCameraHeight;
            const double d2 = x * x + y * y + kLightHeight * kLightHeight;
            const double cosTheta = kLightHeight / std::sqrt(d2);
            sum += kAlbedo * transmittance * kLightRadiance * kLightRadius * kLightRadius / d2 * cosTheta;
        }
    return sum / (n * n);
}

const char* modeName(LightingMode m) {
    return m == LightingMode::Mis ? "mis" : m == LightingMode::LightSamplingOnly ? "light" : "bsdf";
}

TEST(Transparency, LightThroughATransparentSheetIsItsTransparencyOfTheLightInEveryLightingMode) {
    struct Case {
        const char* sheet;
        double transmittance;
        const char* why;
    };
    const Case cases[] = {
        {"none", 1.0, "the reference: nothing between the floor and the light"},
        {"cut-out", 0.5, "the renderer continues the ray past a surface that is half transparent"},
        {"pass-through", 0.5, "the BSDF traces the straight continuation itself"},
        {"coloured", 0.25, "a transparency of (0.25, 0.5, 0.75): green channel checked"},
    };
    for (const Case& c : cases) {
        for (LightingMode mode : {LightingMode::Mis, LightingMode::LightSamplingOnly, LightingMode::BsdfSamplingOnly}) {
            vraytest::LambertMaterial floor;
            floor.albedo = float(kAlbedo);
            floor.subdivs = 2;
            vraytest::PooledMaterial<vraytest::FilterBSDF> cutOut(kThreads, Color3f(0.5f));
            vraytest::PooledMaterial<vraytest::PassThroughBSDF> passThrough(kThreads, Color3f(0.5f));
            vraytest::PooledMaterial<vraytest::FilterBSDF> coloured(kThreads, Color3f(0.25f, 0.25f, 0.75f));
            VUtils::BSDFInterface* sheet = nullptr;
            const std::string kind = c.sheet;
            if (kind == "cut-out") sheet = &cutOut;
            else if (kind == "pass-through") sheet = &passThrough;
            else if (kind == "coloured") sheet = &coloured;
            vrayhost::RenderOptions o;
            o.width = o.height = kSize;
            o.samplesPerPixel = 128;
            o.threads = kThreads;
            o.lighting = mode;
            vrayhost::RenderHost host(filterScene(&floor, sheet), o);
            const vrayhost::RenderResult r = host.render({&floor});
            const double expected = expectedBlockMean(0, 0, kSize, kSize, c.transmittance);
            EXPECT_NEAR(r.beauty.blockMean(0, 0, kSize, kSize, 1), expected, 0.04 * expected)
                << c.why << ", " << modeName(mode);
            EXPECT_EQ(r.stats.outstandingContexts, 0u);
        }
    }
}

} // namespace
