// The host's UVW generator plug-in: its coordinates and derivatives against hand computations,
// connecting it by name to a material of a plug-in library, and the texture it drives in a render.
#include "render_fixtures.h"

#include <vrayhost/pluginloader.h>
#include <vrayhost/uvwgen.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using VUtils::simd::Vector3f;
using vrayhost::PluginManager;

// The five generator parameters in the order makeGenerator sets them; rotation is in degrees, as
// the derivative test converts it with pi / 180.
struct Transform {
    float scaleU, scaleV, offsetU, offsetV, rotation;
};

// Creates a SurfaceUVWGen under the given name and sets each field through the host's text
// parsing. Failures are recorded with EXPECT rather than aborting, and a failed creation returns
// null, which the callers assert on.
vrayhost::PluginInstance* makeGenerator(PluginManager& plugins, const std::string& name, const Transform& t) {
    std::string error;
    vrayhost::PluginInstance* inst = plugins.createPlugin("SurfaceUVWGen", error, name);
    EXPECT_NE(inst, nullptr) << error;
    if (!inst) return nullptr;
    const std::pair<const char*, float> values[] = {{"scale_u", t.scaleU},
                                                    {"scale_v", t.scaleV},
                                                    {"offset_u", t.offsetU},
                                                    {"offset_v", t.offsetV},
                                                    {"rotation", t.rotation}};
    // std::to_string prints six decimals (0.25 becomes "0.250000"), so the values here are exact
    // in that text form.
    for (const auto& v : values) EXPECT_TRUE(plugins.setParameter(*inst, v.first, std::to_string(v.second), error)) << error;
    return inst;
}

// Reaches the generator through the interface query on the instance's object; inst must be
// non-null.
VUtils::UVWGenInterface* generatorOf(const vrayhost::PluginInstance* inst) {
    return VUtils::queryInterface<VUtils::UVWGenInterface>(inst->object, VUtils::UVW_GENERATOR_INTERFACE_ID);
}

TEST(SurfaceUVWGen, CoordinatesAreScaledRotatedAndOffset) {
    struct Case {
        Transform t;
        float u, v;
        float expectU, expectV;
        const char* why;
    };
    // Scale, then rotation, then offset. In the last case (1, 0) scales to (2, 0), a quarter turn
    // takes it to (0, 2), and offset_u 1 gives (1, 2).
    const Case cases[] = {
        {{1, 1, 0, 0, 0}, 0.3f, 0.7f, 0.3f, 0.7f, "identity"},
        {{2, 4, 0, 0, 0}, 0.3f, 0.7f, 0.6f, 2.8f, "scale per axis"},
        {{1, 1, 0.25f, -1, 0}, 0.3f, 0.7f, 0.55f, -0.3f, "offset after everything"},
        {{1, 1, 0, 0, 90}, 1.0f, 0.0f, 0.0f, 1.0f, "a quarter turn takes u to v"},
        {{1, 1, 0, 0, 90}, 0.0f, 1.0f, -1.0f, 0.0f, "and v to -u"},
        {{2, 1, 1, 0, 90}, 1.0f, 0.0f, 1.0f, 2.0f, "scale, then rotation, then offset"},
    };
    for (const Case& c : cases) {
        // A fresh manager per case, because a name can be created only once in a manager and every
        // case reuses "uv".
        PluginManager plugins;
        vrayhost::PluginInstance* inst = makeGenerator(plugins, "uv", c.t);
        ASSERT_NE(inst, nullptr);
        VUtils::VRayContext rc;
        rc.isect.hit = true;
        // The w value 0.125 is not one that any transform field touches, so an exact comparison on
        // it shows w is passed through.
        rc.isect.uvw = Vector3f(c.u, c.v, 0.125f);
        const Vector3f uvw = generatorOf(inst)->getUVW(rc);
        EXPECT_NEAR(uvw.x, c.expectU, 1e-5f) << c.why;
        EXPECT_NEAR(uvw.y, c.expectV, 1e-5f) << c.why;
        EXPECT_EQ(uvw.z, 0.125f) << c.why << ": w passes unchanged";
    }
}

// Solves dP = a dP/du + b dP/dv for (a, b) by the normal equations, in double precision.
void surfaceStep(const Vector3f& dPdu, const Vector3f& dPdv, const Vector3f& dP, double& a, double& b) {
    // Products are taken in double so that the 1e-5 tolerances below measure the generator, not
    // this helper.
    auto dotd = [](const Vector3f& x, const Vector3f& y) { return double(x.x) * y.x + double(x.y) * y.y + double(x.z) * y.z; };
    const double g00 = dotd(dPdu, dPdu), g01 = dotd(dPdu, dPdv), g11 = dotd(dPdv, dPdv);
    const double r0 = dotd(dPdu, dP), r1 = dotd(dPdv, dP);
    // This is the Gram determinant, zero when dP/du and dP/dv are parallel. For the vectors used
    // below, g00 = 4, g01 = 1.2 and g11 = 2.61, so det = 10.44 - 1.44 = 9.
    const double det = g00 * g11 - g01 * g01;
    a = (g11 * r0 - g01 * r1) / det;
    b = (g00 * r1 - g01 * r0) / det;
}

TEST(SurfaceUVWGen, DerivativesStepTheGeneratedCoordinatesAlongOneAxisEach) {
    // A world step along dP/du' must move the generated coordinates by (1, 0), one along dP/dv'
    // by (0, 1): the step is taken back to surface coordinates independently of the generator,
    // then mapped by the hand-written transform.
    const Transform transforms[] = {{1, 1, 0, 0, 0}, {2, 0.5f, 3, 1, 0}, {1, 1, 0, 0, 30}, {3, 2, 0.5f, 0.5f, -110}};
    // The two tangents are not orthogonal, so reading a and b off single components would be wrong
    // and the normal equations are needed.
    const Vector3f dPdu(2.0f, 0.0f, 0.0f), dPdv(0.6f, 1.5f, 0.0f);   // sheared parametrisation
    for (const Transform& t : transforms) {
        PluginManager plugins;
        vrayhost::PluginInstance* inst = makeGenerator(plugins, "uv", t);
        ASSERT_NE(inst, nullptr);
        VUtils::VRayContext rc;
        rc.isect.hit = true;
        rc.isect.dPdu = dPdu;
        rc.isect.dPdv = dPdv;
        rc.isect.faceNormal = Vector3f(0.0f, 0.0f, 1.0f);
        Vector3f d[3];
        // One set of derivatives is answered, filling d[0] and d[1] with dP/du' and dP/dv', and
        // d[2] with dP/dw.
        ASSERT_EQ(generatorOf(inst)->getUVWDerivatives(rc, d, 1), 1);
        const double rad = double(t.rotation) * 3.14159265358979323846 / 180.0;
        for (int axis = 0; axis < 2; ++axis) {
            double a, b;
            surfaceStep(dPdu, dPdv, d[axis], a, b);
            // The hand transform without the offset, which drops out of a derivative. With the
            // identity transform, d[0] must equal dP/du, giving a = 1 and b = 0.
            const double su = t.scaleU * a, sv = t.scaleV * b;
            const double du = std::cos(rad) * su - std::sin(rad) * sv;
            const double dv = std::sin(rad) * su + std::cos(rad) * sv;
            EXPECT_NEAR(du, axis == 0 ? 1.0 : 0.0, 1e-5) << "rotation " << t.rotation << " axis " << axis;
            EXPECT_NEAR(dv, axis == 1 ? 1.0 : 0.0, 1e-5) << "rotation " << t.rotation << " axis " << axis;
            EXPECT_NEAR(d[axis].z, 0.0f, 1e-6f) << "the derivatives stay in the surface";
        }
        // The face normal set above is (0, 0, 1), so its z appears unchanged here.
        EXPECT_EQ(d[2].z, 1.0f) << "dP/dw is the face normal";
    }
}

TEST(SurfaceUVWGen, AnswersNoDerivativesWithoutAHitOrWithAZeroScale) {
    PluginManager plugins;
    VUtils::VRayContext rc;
    rc.isect.dPdu = Vector3f(1.0f, 0.0f, 0.0f);
    rc.isect.dPdv = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f d[3];
    // The context still has its default intersection here, since hit is set only below, and the
    // message calls that no hit.
    EXPECT_EQ(generatorOf(makeGenerator(plugins, "a", {1, 1, 0, 0, 0}))->getUVWDerivatives(rc, d, 1), 0) << "no hit";
    rc.isect.hit = true;
    // With scale_u 0 every point maps to the same u', so no world step can produce a unit change
    // in u' and nothing is answered.
    EXPECT_EQ(generatorOf(makeGenerator(plugins, "b", {0, 1, 0, 0, 0}))->getUVWDerivatives(rc, d, 1), 0)
        << "u does not change over the surface";
}

TEST(SurfaceUVWGen, ConnectsByNameToAPluginParameterOfALibraryMaterial) {
    PluginManager plugins;
    std::string error;
    ASSERT_TRUE(plugins.loadLibrary(VRAY_TEST_PLUGIN_PATH, error)) << error;
    vrayhost::PluginInstance* gen = makeGenerator(plugins, "checker_uv", {1, 1, 0, 0, 0});
    vrayhost::PluginInstance* mtl = plugins.createPlugin("TestLambertMtl", error, "mtl");
    ASSERT_NE(mtl, nullptr) << error;
    // The value is a plug-in name, resolved against the instances made in this manager.
    ASSERT_TRUE(plugins.setParameter(*mtl, "uvwgen", "checker_uv", error)) << error;
    EXPECT_EQ(mtl->hooks()->getParameter("uvwgen")->getPlugin(), gen->object);

    struct Case {
        const char* value;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"nothing_here", "no plug-in named 'nothing_here'", "an unknown name"},
        {"mtl", "does not offer the interface 2014021801", "a material is no UVW generator"},
    };
    // Each failing set must report its message and leave the earlier connection to checker_uv in
    // place.
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(plugins.setParameter(*mtl, "uvwgen", c.value, error)) << c.why;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.why << ": " << error;
        EXPECT_EQ(mtl->hooks()->getParameter("uvwgen")->getPlugin(), gen->object) << c.why << ": connection kept";
    }
    // A second plug-in under an existing name is refused, whatever its type.
    EXPECT_EQ(plugins.createPlugin("SurfaceUVWGen", error, "checker_uv"), nullptr);
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    // "none" is accepted and clears the connection to null.
    ASSERT_TRUE(plugins.setParameter(*mtl, "uvwgen", "none", error)) << error;
    EXPECT_EQ(mtl->hooks()->getParameter("uvwgen")->getPlugin(), nullptr);
}

TEST(SurfaceUVWGen, TheLibraryMaterialsTextureFollowsTheGenerator) {
    // The library's Lambert halves its albedo where frac(u') >= 0.5. On the flat patch in a
    // white furnace a Lambert renders its albedo, and u runs from 0 at the left edge to 1 at the
    // right: the identity shows the halves left and right, a quarter turn (u' = -v) top and
    // bottom (v grows upwards, so the top has frac(-v) < 0.5).
    struct Case {
        float rotation;
        double left, right, top, bottom;
    };
    // The albedo is 0.8 and the halved side is 0.4, so a block straddling the dividing line
    // averages 0.6. With the identity, left and right differ while top and bottom straddle; the
    // quarter turn swaps these roles.
    const Case cases[] = {{0.0f, 0.8, 0.4, 0.6, 0.6}, {90.0f, 0.6, 0.6, 0.8, 0.4}};
    for (const Case& c : cases) {
        PluginManager plugins;
        std::string error;
        ASSERT_TRUE(plugins.loadLibrary(VRAY_TEST_PLUGIN_PATH, error)) << error;
        // The generator must exist before the material's uvwgen is set, because the connection is
        // made by name at set time.
        vrayhost::PluginInstance* gen = makeGenerator(plugins, "uv", {1, 1, 0, 0, c.rotation});
        vrayhost::PluginInstance* mtl = plugins.createPlugin("TestLambertMtl", error);
        ASSERT_TRUE(plugins.setParameter(*mtl, "albedo", "0.8", error)) << error;
        ASSERT_TRUE(plugins.setParameter(*mtl, "uvwgen", "uv", error)) << error;
        vrayhost::RenderOptions o;
        o.width = o.height = 16;
        o.samplesPerPixel = 4;
        vrayhost::RenderHost host(vrayhost::flatPatchScene(mtl->bsdf()), o);
        // Both hooks are handed to the render so that the generator and the material each get
        // their render-time calls.
        const vrayhost::RenderResult r = host.render({gen->hooks(), mtl->hooks()});
        // Blocks a pixel away from the dividing lines (the patch fills a little more than the view).
        EXPECT_NEAR(r.beauty.blockMean(0, 0, 7, 16, 1), c.left, 0.01) << c.rotation;
        EXPECT_NEAR(r.beauty.blockMean(9, 0, 16, 16, 1), c.right, 0.01) << c.rotation;
        EXPECT_NEAR(r.beauty.blockMean(0, 0, 16, 7, 1), c.top, 0.01) << c.rotation;
        EXPECT_NEAR(r.beauty.blockMean(0, 9, 16, 16, 1), c.bottom, 0.01) << c.rotation;
    }
}

} // namespace
