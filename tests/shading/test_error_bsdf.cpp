// The error BSDF: a red surface for materials with nothing loaded. Unit checks of its
// operations, and renders through the render host with a plug-in library that hands it out:
// in a white furnace the red channel is the red albedo (1) and the others 0; under a
// directional light a point shows the error colour itself.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>

#include "BsdfFixtures.h"
#include "bsdf/ErrorBSDF.h"

namespace orv_test {
namespace {

// A light evaluation answers the error colour itself when the diffuse lobe (bit 0) is asked
// for, whatever the light's direction, colour or side, and black otherwise; nothing passes.
TEST(ErrorBSDF, LightEvaluationIsTheErrorColourForTheDiffuseLobe) {
    struct Case {
        int flags;
        V light;
        C colour;
        int backSide;
        float expectedRed;
        const char* why;
    };
    const V n(0, 0, 1);
    const Case cases[] = {
        {1, n, C(0.5f), 0, 1.0f, "straight above: the colour, not albedo x light"},
        {3, polar(1.0, 0.0), C(2.0f), 0, 1.0f, "oblique, both lobes: no cosine"},
        {1, polar(2.0, 0.0), C(1.0f), 0, 1.0f, "below the surface: still the colour"},
        {1, n, C(0.0f), 0, 1.0f, "a shadowed light: still the colour"},
        {1, V(0, 0, -1), C(1.0f), 1, 1.0f, "seen from behind"},
        {2, n, C(1.0f), 0, 0.0f, "no diffuse lobe asked for"},
        {0, n, C(1.0f), 0, 0.0f, "no lobe asked for"},
    };
    for (const Case& c : cases) {
        StubCore core;
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, c.backSide ? 1.0f : -1.0f), n);
        rc.backside = rc.realBackside = c.backSide;
        VUtils::ErrorBSDF bsdf;
        bsdf.errorColor = C(1.0f, 0.0f, 0.0f);
        C light = c.colour, unshadowed = C(3.0f);
        const C out = bsdf.evaluate(rc, c.light, light, unshadowed, 1.0f, c.flags);
        EXPECT_EQ(out.r, c.expectedRed) << c.why;
        EXPECT_EQ(out.g, 0.0f) << c.why;
        EXPECT_EQ(out.b, 0.0f) << c.why;
        EXPECT_EQ(light.r + light.g + light.b, 0.0f) << "opaque: " << c.why;
        EXPECT_EQ(unshadowed.r + unshadowed.g + unshadowed.b, 0.0f) << "opaque: " << c.why;
    }
}

TEST(ErrorBSDF, QueriesAndSides) {
    VUtils::ErrorBSDF bsdf;
    C light(0.5f, 0.25f, 2.0f);
    const C d = bsdf.getDiffuseColor(light);
    EXPECT_EQ(d.r, 0.5f);
    EXPECT_EQ(d.g + d.b, 0.0f);
    EXPECT_EQ(light.r + light.g + light.b, 0.0f);
    light = C(1.0f);
    EXPECT_EQ(bsdf.getReflectance(light).r, 1.0f);
    EXPECT_EQ(light.r, 0.0f);
    EXPECT_EQ(bsdf.getBRDF(1), nullptr) << "nothing on the back side";
    EXPECT_EQ(bsdf.getBRDF(0), &bsdf);
    EXPECT_EQ(bsdf.getBRDF(2), &bsdf);
    // The renderer's defaults.
    EXPECT_EQ(bsdf.getKindFlags(), 1);
    EXPECT_EQ(bsdf.getTransparency().r, 0.0f);
    EXPECT_EQ(bsdf.getRenderChannels(), nullptr);
}

TEST(ErrorBSDF, TracedPartIsTheLightFromOtherSurfaces) {
    for (int diffuse : {0, 1}) {
        StubCore core;
        core.indirect = C(0.25f, 0.5f, 1.0f);
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), V(0, 0, 1));
        rc.result.color = C(0.125f);
        rc.result.transp = C(0.7f);
        VUtils::ErrorBSDF bsdf;
        bsdf.traceForward(rc, diffuse);
        EXPECT_FLOAT_EQ(rc.result.color.r, diffuse ? 0.375f : 0.125f);
        EXPECT_FLOAT_EQ(rc.result.color.g, 0.125f) << "only the red error colour reflects";
        EXPECT_EQ(rc.result.transp.r, 0.0f) << "the renderer's part: opaque";
        EXPECT_EQ(rc.result.alpha.r, 1.0f);
    }
}

// ---------------------------------------------------------------- through the render host

struct ErrorLibrary {
    vrayhost::PluginManager plugins;
    vrayhost::PluginInstance* material = nullptr;
    std::string error;

    ErrorLibrary() {
        if (!plugins.loadLibrary(ORV_ERROR_MTL_PATH, error)) return;
        material = plugins.createPlugin("TestErrorMtl", error);
    }
};

TEST(ErrorBSDF, RendersTheRedAlbedoInAWhiteFurnace) {
    ErrorLibrary lib;
    ASSERT_NE(lib.material, nullptr) << lib.error;
    for (vrayhost::LightingMode mode :
         {vrayhost::LightingMode::Mis, vrayhost::LightingMode::LightSamplingOnly, vrayhost::LightingMode::BsdfSamplingOnly}) {
        vrayhost::RenderOptions o;
        o.width = o.height = 32;
        o.samplesPerPixel = 16;
        o.threads = 2;
        o.lighting = mode;
        vrayhost::RenderHost host(vrayhost::furnaceScene(lib.material->bsdf()), o);
        const vrayhost::RenderResult r = host.render({lib.material->hooks()});
        EXPECT_EQ(r.stats.bsdfAcquireFailures, 0u);
        EXPECT_EQ(r.stats.outstandingContexts, 0u);
        // The sphere fills the middle of the view: red there is the albedo, 1; the white
        // background is 1 as well, so the whole red channel is 1.
        EXPECT_NEAR(r.beauty.blockMean(12, 12, 20, 20, 0), 1.0, 0.02) << int(mode);
        EXPECT_NEAR(r.beauty.blockMean(0, 0, 32, 32, 0), 1.0, 0.02) << int(mode);
        EXPECT_NEAR(r.beauty.blockMean(12, 12, 20, 20, 1), 0.0, 1e-6) << int(mode);
        EXPECT_NEAR(r.beauty.blockMean(12, 12, 20, 20, 2), 0.0, 1e-6) << int(mode);
    }
}

// Under one directional light and a black sky each point shows the error colour itself,
// whatever the light's angle.
TEST(ErrorBSDF, ShowsTheErrorColourUnderADirectionalLight) {
    ErrorLibrary lib;
    ASSERT_NE(lib.material, nullptr) << lib.error;
    for (double theta : {0.0, 1.0}) {
        vrayhost::Scene scene = vrayhost::flatPatchScene(lib.material->bsdf(), C(0.0f));
        scene.addDirectionalLight(V(float(std::sin(theta)), 0.0f, float(std::cos(theta))), C(2.0f));
        vrayhost::RenderOptions o;
        o.width = o.height = 8;
        o.samplesPerPixel = 1;
        vrayhost::RenderHost host(scene, o);
        const vrayhost::RenderResult r = host.render({lib.material->hooks()});
        EXPECT_NEAR(r.beauty.blockMean(0, 0, 8, 8, 0), 1.0, 1e-6) << theta;
        EXPECT_EQ(r.beauty.blockMean(0, 0, 8, 8, 1), 0.0);
    }
}

}  // namespace
}  // namespace orv_test
