// Tangent frames and the tilt of normals facing away from the viewer. Expected tangents come
// from the texture-coordinate gradient solved independently (Eigen, double precision): the
// direction on the surface in which u grows fastest.
#include <cmath>
#include <random>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <vray/uvwgen.h>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"
#include "bsdf/ShadingFrame.h"
#include "bsdf/TangentFrame.h"
#include "bsdf/Tilt.h"

namespace orv_test {
namespace {

using VUtils::simd::cross;
using VUtils::simd::dot;
using VUtils::simd::length;
using VUtils::simd::normalize;

constexpr double kPi = 3.14159265358979323846;

Eigen::Vector3d toEigen(const V& v) { return Eigen::Vector3d(v.x, v.y, v.z); }

// The gradient g of u on the surface P(u, v, w) = u d0 + v d1 + w d2: g . d0 = 1, g . d1 = 0,
// g . d2 = 0.
Eigen::Vector3d uGradient(const V d[3]) {
    Eigen::Matrix3d rows;
    rows.row(0) = toEigen(d[0]);
    rows.row(1) = toEigen(d[1]);
    rows.row(2) = toEigen(d[2]);
    return rows.fullPivLu().solve(Eigen::Vector3d(1.0, 0.0, 0.0));
}

void expectOrthonormalRightHanded(const V f[3], const V& n, const char* why) {
    EXPECT_NEAR(length(f[0]), 1.0f, 1e-5f) << why;
    EXPECT_NEAR(length(f[1]), 1.0f, 1e-5f) << why;
    EXPECT_NEAR(dot(f[0], f[1]), 0.0f, 1e-5f) << why;
    EXPECT_NEAR(dot(f[0], n), 0.0f, 1e-5f) << why;
    EXPECT_NEAR(length(f[2] - n), 0.0f, 1e-6f) << "third row is the normal: " << why;
    EXPECT_NEAR(length(cross(f[0], f[1]) - n), 0.0f, 1e-5f) << "T x B = N: " << why;
}

// Rotation of the texture by `degrees` about the normal, as the material record keeps it.
void textureRotation(double degrees, V r[3]) {
    const float c = float(std::cos(degrees * kPi / 180.0)), s = float(std::sin(degrees * kPi / 180.0));
    r[0] = V(c, s, 0.0f);
    r[1] = V(-s, c, 0.0f);
    r[2] = V(0.0f, 0.0f, 1.0f);
}

TEST(TangentFrames, RotatedPlaneFollowsTheUDerivative) {
    // A plane rotated 45 degrees about its normal: dP/du along (0.707, 0.707, 0).
    const float h = 0.70710678f;
    const V n(0.0f, 0.0f, 1.0f);
    const V d[3] = {V(h, h, 0.0f), V(-h, h, 0.0f), n};
    V f[3];
    VUtils::frameFromDerivatives(n, d, nullptr, f);
    EXPECT_NEAR(f[0].x, h, 1e-6f);
    EXPECT_NEAR(f[0].y, h, 1e-6f) << "not (0.707, -0.707, 0): the tangent follows u";
    EXPECT_NEAR(f[0].z, 0.0f, 1e-6f);
    expectOrthonormalRightHanded(f, n, "rotated plane");
}

// For every parametrisation the tangent lies along the u gradient projected into the tangent
// plane: u grows along T and stays constant along B wherever the surface's own derivatives
// span the tangent plane.
TEST(TangentFrames, TangentIsTheUGradientForRotatedAndShearedParametrisations) {
    struct Case {
        V n;
        V du, dv;
        const char* why;
    };
    const float h = 0.70710678f;
    const V tilted = normalize(V(0.3f, -0.4f, 0.87f));
    const V a = normalize(cross(tilted, V(1.0f, 0.0f, 0.0f))), b = cross(tilted, a);
    const Case cases[] = {
        {V(0, 0, 1), V(1, 0, 0), V(0, 1, 0), "axis-aligned"},
        {V(0, 0, 1), V(-h, h, 0), V(-h, -h, 0), "rotated 135 degrees"},
        {V(0, 0, 1), V(1, 0, 0), V(1, 1, 0), "sheared: v runs diagonally"},
        {V(0, 0, 1), V(2, 1, 0), V(-0.5f, 3, 0), "sheared and stretched"},
        {V(0, 0, 1), V(0, -3, 0), V(5, 0, 0), "scaled, u along -y"},
        {V(0, 0, 1), V(1, 0, 0), V(0, -1, 0), "mirrored v (left-handed parametrisation)"},
        {tilted, a * 2.0f + b * 0.5f, b - a * 0.3f, "tilted surface, sheared"},
        {tilted, b, a, "tilted surface, u and v swapped"},
    };
    for (const Case& c : cases) {
        const V d[3] = {c.du, c.dv, c.n};
        V f[3];
        VUtils::frameFromDerivatives(c.n, d, nullptr, f);
        Eigen::Vector3d g = uGradient(d);
        const Eigen::Vector3d n = toEigen(c.n);
        g = (g - g.dot(n) * n).normalized();
        EXPECT_NEAR(f[0].x, g.x(), 2e-5) << c.why;
        EXPECT_NEAR(f[0].y, g.y(), 2e-5) << c.why;
        EXPECT_NEAR(f[0].z, g.z(), 2e-5) << c.why;
        EXPECT_GT(dot(f[0], c.du), 0.0f) << "u grows along T: " << c.why;
        EXPECT_NEAR(dot(f[0], c.dv), 0.0f, 1e-5f * length(c.dv)) << "u is constant along dP/dv: " << c.why;
        expectOrthonormalRightHanded(f, c.n, c.why);
    }
}

TEST(TangentFrames, TextureRotationTurnsTheFrameAboutTheNormal) {
    const V n(0.0f, 0.0f, 1.0f);
    const V d[3] = {V(1, 0, 0), V(0, 1, 0), n};
    for (double deg : {0.0, 30.0, 90.0, 200.0}) {
        V r[3], f[3];
        textureRotation(deg, r);
        VUtils::frameFromDerivatives(n, d, r, f);
        const double rad = deg * kPi / 180.0;
        EXPECT_NEAR(f[0].x, std::cos(rad), 1e-6) << deg;
        EXPECT_NEAR(f[0].y, std::sin(rad), 1e-6) << deg;
        expectOrthonormalRightHanded(f, n, "rotated texture");
    }
}

TEST(TangentFrames, DegenerateDerivativesFallBackToTheNormalsOwnFrame) {
    struct Case {
        V n;
        V d[3];
        const char* why;
    };
    const V tilted = normalize(V(-0.2f, 0.5f, 0.8f));
    const Case cases[] = {
        {V(0, 0, 1), {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}, "no derivatives at all"},
        {V(0, 0, 1), {V(1, 0, 0), V(2, 0, 0), V(0, 0, 1)}, "singular: dP/du parallel to dP/dv"},
        {V(0, 0, 1), {V(1, 0, 0), V(0, 1, 0), V(0, 0, 0)}, "singular: no dP/dw"},
        {tilted, {tilted, V(0, 1, 0), V(1, 0, 0)}, "u gradient along the normal"},
        {V(1, 0, 0), {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}, "normal along x"},
        {V(0, -1, 0), {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}, "normal along -y"},
    };
    for (const Case& c : cases) {
        V f[3];
        VUtils::frameFromDerivatives(c.n, c.d, nullptr, f);
        expectOrthonormalRightHanded(f, c.n, c.why);
    }
}

// The 3ds Max variant builds T from dP/dU alone; a zero derivative stands in as (1, 3, 5.5).
TEST(TangentFrames, MaxFrameFromTheUDerivative) {
    const V n = normalize(V(0.1f, 0.2f, 0.9f));
    struct Case {
        V dPdU, expectedAlong;
        const char* why;
    };
    const Case cases[] = {
        {V(2, 1, 0), V(2, 1, 0), "tangent along dP/dU projected"},
        {V(0, 0, 0), V(1, 3, 5.5f), "zero derivative: the fixed stand-in"},
    };
    for (const Case& c : cases) {
        V f[3];
        VUtils::frameFromUDerivative(n, c.dPdU, nullptr, f);
        const V expected = normalize(c.expectedAlong - n * dot(c.expectedAlong, n));
        EXPECT_NEAR(length(f[0] - expected), 0.0f, 1e-5f) << c.why;
        expectOrthonormalRightHanded(f, n, c.why);
    }
}

class FixedUVWGen : public VUtils::UVWGenInterface {
public:
    V d[3];
    int answer = 1;
    int calls = 0;
    int lastMode = -1;
    V getUVW(const VRayContext&) override { return V(0.0f); }
    int getUVWDerivatives(const VRayContext&, V derivs[3], int mode) override {
        ++calls;
        lastMode = mode;
        for (int i = 0; i < 3; ++i) derivs[i] = d[i];
        return answer;
    }
};

TEST(TangentFrames, TangentFrameAsksTheUVWGenerator) {
    StubCore core;
    const V n(0.0f, 0.0f, 1.0f);
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
    FixedUVWGen gen;
    const float h = 0.70710678f;
    gen.d[0] = V(h, h, 0);
    gen.d[1] = V(-h, h, 0);
    gen.d[2] = n;
    V f[3];
    VUtils::tangentFrame(rc, n, nullptr, &gen, f);
    EXPECT_EQ(gen.calls, 1);
    EXPECT_EQ(gen.lastMode, 1);
    EXPECT_NEAR(length(f[0] - V(h, h, 0)), 0.0f, 1e-6f);

    // A generator that cannot answer, or none: the normal's own frame.
    gen.answer = 0;
    V g[3];
    VUtils::tangentFrame(rc, n, nullptr, &gen, g);
    V t, b;
    VUtils::tangentsFromNormal(n, t, b);
    EXPECT_NEAR(length(g[0] - t), 0.0f, 1e-6f);
    VUtils::tangentFrame(rc, n, nullptr, nullptr, g);
    EXPECT_NEAR(length(g[0] - t), 0.0f, 1e-6f);
    expectOrthonormalRightHanded(g, n, "no generator");
}

// ---------------------------------------------------------------- tilt

const double kTiltSine = std::sin(0.125 * kPi / 180.0);

TEST(Tilt, NormalsFacingAwayComeBackAnEighthOfADegreeAboveGrazing) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    int tilted = 0;
    for (int i = 0; i < 2000; ++i) {
        const V v = polar(std::acos(1.0 - 2.0 * uni(rng)), 2.0 * kPi * uni(rng));
        const V n = polar(std::acos(1.0 - 2.0 * uni(rng)), 2.0 * kPi * uni(rng));
        const V t = VUtils::tiltTowardsViewer(n, v);
        if (dot(n, v) >= 0.0f) {
            EXPECT_EQ(t.x, n.x);
            EXPECT_EQ(t.y, n.y);
            EXPECT_EQ(t.z, n.z);
            continue;
        }
        ++tilted;
        EXPECT_NEAR(length(t), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(t, v), kTiltSine, 2e-6) << "0.125 degrees above the plane seen edge-on";
        // In the plane of n and v, on n's side of v.
        EXPECT_NEAR(dot(t, normalize(cross(n, v))), 0.0f, 2e-5f);
        EXPECT_GT(dot(t, n - v * dot(n, v)), 0.0f);
    }
    EXPECT_GT(tilted, 900);
}

TEST(Tilt, EdgeCases) {
    const V v = normalize(V(0.2f, -0.3f, 0.9f));
    // Exactly opposite the viewer: any grazing direction will do, as long as it is one.
    const V t = VUtils::tiltTowardsViewer(-v, v);
    EXPECT_NEAR(length(t), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(t, v), kTiltSine, 2e-6);
    // Already grazing (n . v = 0) counts as facing the viewer.
    const V grazing = normalize(cross(v, V(1, 0, 0)));
    const V g = VUtils::tiltTowardsViewer(grazing, v);
    EXPECT_EQ(length(g - grazing), 0.0f);
    EXPECT_NEAR(VUtils::kTiltTangent, float(std::tan(0.0021816615649929)), 0.0f);
}

TEST(Tilt, RandomInputsNeverGiveNaN) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(-30.0f, 10.0f);
    for (int i = 0; i < 20000; ++i) {
        const V n = V(uni(rng), uni(rng), uni(rng)) * std::pow(10.0f, scale(rng) * 0.1f);
        const V v = normalize(V(uni(rng), uni(rng), uni(rng)));
        const V t = VUtils::tiltTowardsViewer(n, v);
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z))
            << describe(n) << " against " << describe(v);
    }
}

}  // namespace
}  // namespace orv_test
