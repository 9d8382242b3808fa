// Boundary behaviour of the lobe models: horizons, zero roughness, Fresnel limits,
// rotation of the anisotropy axes, and finite outputs for every input that texture
// data can produce.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGX.h"
#include "brdf/Ward.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;
namespace mb = MARVESK::brdf;

V unit(float x, float y, float z) {
    V v(x, y, z);
    mb::normalizeInPlace(v);
    return v;
}

struct Evaluation {
    C value, fresnel;
    float pdf = -1.0f;
};

Evaluation evaluate(const Model& m, const Params& p, const V& wo, const V& wi) {
    Evaluation e;
    m.eval(e.value, &p, wo, wi, e.fresnel, e.pdf);
    return e;
}

struct Sample {
    V wi;
    C fresnel, weight;
    float pdf = -1.0f;
};

Sample draw(const Model& m, const Params& p, const V& wo, float u0, float u1) {
    Sample s;
    const float u[3] = {u0, u1, 0.5f};
    m.sample(s.wi, &p, u, wo, s.fresnel, s.pdf, s.weight);
    return s;
}

bool isBlack(const C& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; }

const V kView = unit(0.3f, -0.2f, 0.8f);

// ---------------------------------------------------------------- diffuse

TEST(Diffuse, EvalFollowsTheLightCosine) {
    brdf::OrvDiffuseBRDFT<V, C, float> m;
    Params p = whiteParams(0.5f);
    p.diffuseColor = C(0.5f, 0.25f, 1.0f);
    const Evaluation below = evaluate(m, p, kView, unit(0.3f, 0.0f, -0.1f));
    EXPECT_TRUE(isBlack(below.value));
    EXPECT_EQ(below.pdf, 0.0f);
    const Evaluation normal = evaluate(m, p, kView, V(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(normal.value.g, 0.25f / mb::kPi, 1e-7f);
    EXPECT_NEAR(normal.pdf, 1.0f / mb::kPi, 1e-7f);
}

TEST(Diffuse, SampleCornersOfTheUnitSquare) {
    brdf::OrvDiffuseBRDFT<V, C, float> m;
    Params p = whiteParams(0.5f);
    p.diffuseColor = C(0.5f, 0.25f, 1.0f);
    const Sample centre = draw(m, p, kView, 0.0f, 0.3f);
    EXPECT_EQ(centre.wi.z, 1.0f);
    EXPECT_NEAR(centre.pdf, 1.0f / mb::kPi, 1e-7f);
    EXPECT_EQ(centre.weight.g, 0.25f);
    const Sample rim = draw(m, p, kView, 1.0f, 0.3f);
    EXPECT_NEAR(rim.wi.z, 0.0f, 1e-3f);
    EXPECT_NEAR(rim.pdf, 0.0f, 1e-3f);
    EXPECT_EQ(rim.weight.g, 0.25f);
}

// ---------------------------------------------------------------- Ward

TEST(Ward, LightBelowTheHorizonIsBlackButAViewBelowIsNot) {
    brdf::OrvIsotropicWardBRDF<V, C, float> m;
    const Params p = whiteParams(0.3f);
    EXPECT_TRUE(isBlack(evaluate(m, p, kView, unit(0.2f, 0.1f, -0.2f)).value));
    EXPECT_FALSE(isBlack(evaluate(m, p, unit(-0.3f, 0.1f, -0.05f), unit(0.3f, -0.1f, 0.9f)).value));
}

TEST(Ward, FresnelIsOneFromF0OfOneAndSchlickBelow) {
    brdf::OrvIsotropicWardBRDF<V, C, float> m;
    Params p = whiteParams(0.3f);
    const V wi = unit(-0.2f, 0.3f, 0.7f);
    const Evaluation full = evaluate(m, p, kView, wi);
    EXPECT_EQ(full.fresnel.r, 1.0f);
    p.f0 = 0.0f;
    const Evaluation none = evaluate(m, p, kView, wi);
    V h = mb::halfVectorSum(kView, wi);
    mb::normalizeInPlace(h);
    const float k = mb::dot3(kView, h);
    EXPECT_NEAR(none.value.r, full.value.r * std::pow(1.0f - k, 5.0f), 1e-5f * full.value.r);
}

// The lobe depends on s = wo + wi through its slopes and s.z^4, so it is even in s.z: a
// view far enough below the horizon to turn s.z negative still reflects (only a half
// vector in the tangent plane has no slope).
TEST(Ward, LobeIsEvenInTheHalfVectorsZ) {
    brdf::OrvIsotropicWardBRDF<V, C, float> m;
    const Params p = whiteParams(0.5f);  // f0 = 1: no Fresnel factor
    const V wo = unit(-0.5f, 0.02f, -0.866f);
    const V wi = unit(0.6428f, -0.03f, 0.766f);
    const V s = mb::halfVectorSum(wo, wi);
    ASSERT_LT(s.z, 0.0f);
    const float slopes = (s.x * s.x + s.y * s.y) / (s.z * s.z);
    const float expected =
        std::exp(-slopes / 0.25f) * mb::dot3(s, s) / (mb::kPi * 0.25f * s.z * s.z * s.z * s.z) * wi.z;
    const Evaluation e = evaluate(m, p, wo, wi);
    EXPECT_NEAR(e.value.r, expected, 1e-5f * expected);
    EXPECT_GT(e.pdf, 0.0f);
}

TEST(Ward, SmallestFirstNumberStaysFinite) {
    brdf::OrvIsotropicWardBRDF<V, C, float> m;
    const Sample s = draw(m, whiteParams(0.3f), kView, 0.0f, 0.2f);
    EXPECT_TRUE(std::isfinite(s.wi.x) && std::isfinite(s.pdf) && std::isfinite(s.weight.r));
}

TEST(Ward, RejectedSampleCarriesNothing) {
    brdf::OrvIsotropicWardBRDF<V, C, float> m;
    // A rough lobe seen at a grazing angle reflects many half vectors below the horizon.
    const V wo = unit(0.98f, 0.0f, 0.05f);
    int rejected = 0;
    Rng rng(3);
    for (int n = 0; n < 2000; ++n) {
        const Sample s = draw(m, whiteParams(0.8f), wo, rng.uniform(), rng.uniform());
        if (s.wi.z > 0.0f) continue;
        ++rejected;
        EXPECT_EQ(s.pdf, 0.0f);
        EXPECT_TRUE(isBlack(s.weight));
        EXPECT_TRUE(isBlack(s.fresnel));
    }
    EXPECT_GT(rejected, 0);
}

// ---------------------------------------------------------------- GGX

TEST(GGX, HorizonsGiveBlackWhileTheDensityIsStillReported) {
    brdf::IsotropicGGXBRDF<V, C, float> m;
    const Params p = whiteParams(0.4f);
    const Evaluation lightBelow = evaluate(m, p, kView, unit(0.2f, 0.1f, -0.05f));
    EXPECT_TRUE(isBlack(lightBelow.value));
    EXPECT_GT(lightBelow.pdf, 0.0f);
    const Evaluation viewBelow = evaluate(m, p, unit(0.2f, 0.1f, -0.05f), kView);
    EXPECT_TRUE(isBlack(viewBelow.value));
}

TEST(GGX, ZeroRoughnessIsBlackAndFinite) {
    brdf::IsotropicGGXBRDF<V, C, float> iso;
    brdf::AnisotropicGGXBRDF<V, C, float> aniso;
    const V mirror(-kView.x, -kView.y, kView.z);
    const Evaluation e = evaluate(iso, whiteParams(0.0f), kView, mirror);
    EXPECT_TRUE(isBlack(e.value));
    EXPECT_TRUE(std::isfinite(e.pdf));
    EXPECT_TRUE(isBlack(evaluate(aniso, whiteAnisotropicParams(0.0f, 0.3f, 0.0f), kView, mirror).value));
    EXPECT_TRUE(isBlack(evaluate(aniso, whiteAnisotropicParams(0.3f, 0.0f, 0.0f), kView, mirror).value));
}

// A sample reflected below the horizon is rejected: density 0 and no weight.
TEST(GGX, SampleBelowTheHorizonHasZeroDensity) {
    brdf::IsotropicGGXBRDF<V, C, float> m;
    const Sample s = draw(m, whiteParams(0.3f), V(0.0f, 0.0f, 1.0f), 0.9999f, 0.2f);
    EXPECT_LE(s.wi.z, 0.0f);
    EXPECT_EQ(s.pdf, 0.0f);
    EXPECT_TRUE(isBlack(s.weight));
}

// The anisotropic Ward lobe against its textbook form in double precision, with the angles
// of the half vector taken by atan2: the value exp(-tan^2(theta_h) (cos^2(phi_h) / ax^2 +
// sin^2(phi_h) / ay^2)) (s . s) / (pi ax ay s_z^4) cos(theta_i) and the density of the
// sampler, the same exponential over 4 pi ax ay (wo . h) cos^3(theta_h); the lobe's axes are
// turned by the rotation.
TEST(Ward, AnisotropicValueAndDensityMatchTheTextbook) {
    brdf::OrvAnisotropicWardBRDF<V, C, float> m;
    const struct {
        float ax, ay, rotation;
        V wo, wi;
    } cases[] = {
        {0.15f, 0.45f, 0.0f, unit(0.3f, -0.2f, 0.8f), unit(-0.2f, 0.3f, 0.9f)},
        {0.45f, 0.15f, 0.0f, unit(0.3f, -0.2f, 0.8f), unit(-0.5f, 0.1f, 0.6f)},
        {0.3f, 0.1f, 0.7f, unit(0.6f, 0.1f, 0.5f), unit(-0.4f, -0.3f, 0.7f)},
        {0.2f, 0.2f, -1.2f, unit(0.0f, 0.0f, 1.0f), unit(0.1f, 0.05f, 1.0f)},
        {0.5f, 0.3f, 2.5f, unit(0.1f, 0.9f, 0.2f), unit(0.2f, -0.8f, 0.3f)},
    };
    for (const auto& c : cases) {
        const double cr = std::cos(double(c.rotation)), sr = std::sin(double(c.rotation));
        auto turn = [&](const V& d) {
            return std::array<double, 3>{d.x * cr - d.y * sr, d.y * cr + d.x * sr, double(d.z)};
        };
        const auto o = turn(c.wo), i = turn(c.wi);
        const double s[3] = {o[0] + i[0], o[1] + i[1], o[2] + i[2]};
        const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const double h[3] = {s[0] / len, s[1] / len, s[2] / len};
        const double theta = std::acos(h[2]), phi = std::atan2(h[1], h[0]);
        const double ax = c.ax, ay = c.ay, pi = 3.14159265358979323846;
        const double e = -std::tan(theta) * std::tan(theta) *
                         (std::cos(phi) * std::cos(phi) / (ax * ax) + std::sin(phi) * std::sin(phi) / (ay * ay));
        const double value = std::exp(e) * len * len / (pi * ax * ay * std::pow(s[2], 4)) * i[2];
        const double woDotH = o[0] * h[0] + o[1] * h[1] + o[2] * h[2];
        const double pdf = std::exp(e) / (4.0 * pi * ax * ay * woDotH * std::pow(h[2], 3));
        const Evaluation got = evaluate(m, whiteAnisotropicParams(c.ax, c.ay, c.rotation), c.wo, c.wi);
        EXPECT_NEAR(got.value.r, value, 1e-4 * value) << c.ax << " " << c.ay << " " << c.rotation;
        EXPECT_NEAR(got.pdf, pdf, 1e-4 * pdf) << c.ax << " " << c.ay << " " << c.rotation;
    }
}

// The anisotropic sampler's direction against the textbook inversion in double precision: the
// azimuth atan(ay / ax tan(2 pi u0)) in u0's quadrant, the polar angle
// atan(sqrt(-ln u1 / (cos^2(phi) / ax^2 + sin^2(phi) / ay^2))), wo reflected about h. The
// numbers next to 1/4 and 3/4 put the azimuth next to the poles of tan(2 pi u0), on both sides.
TEST(Ward, AnisotropicSampleMatchesTheTextbookInversion) {
    const V wo = unit(0.3f, -0.2f, 0.8f);
    const double ax = 0.2, ay = 0.5, pi = 3.14159265358979323846;
    for (const float u0 : {0.05f, 0.2f, 0.2499f, 0.2501f, 0.3f, 0.6f, 0.74f, 0.7499f, 0.7501f, 0.8f, 0.97f})
        for (const float u1 : {0.02f, 0.4f, 0.9f}) {
            double phi = std::atan(ay / ax * std::tan(2.0 * pi * u0));
            if (u0 > 0.25f) phi += u0 < 0.75f ? pi : 2.0 * pi;
            const double q = std::cos(phi) * std::cos(phi) / (ax * ax) + std::sin(phi) * std::sin(phi) / (ay * ay);
            const double theta = std::atan(std::sqrt(-std::log(double(u1)) / q));
            const double h[3] = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
            const double c = h[0] * wo.x + h[1] * wo.y + h[2] * wo.z;
            const double wi[3] = {2 * c * h[0] - wo.x, 2 * c * h[1] - wo.y, 2 * c * h[2] - wo.z};
            V got;
            const float pdf = mb::sampleAnisotropicWard(float(ax), float(ay), u0, u1, wo, got);
            if (!(wi[2] > 1e-3)) continue;  // rejected below the horizon either way
            EXPECT_GT(pdf, 0.0f);
            EXPECT_NEAR(got.x, wi[0], 2e-5) << u0 << " " << u1;
            EXPECT_NEAR(got.y, wi[1], 2e-5) << u0 << " " << u1;
            EXPECT_NEAR(got.z, wi[2], 2e-5) << u0 << " " << u1;
        }
}

// The anisotropic model's sample against the textbook in double precision: the direction
// drawn about the textbook half vector (the axes turned by the rotation), its density
// exp(e) / (4 pi ax ay (wo . h) cos^3(theta_h)) and its weight, the lobe's value
// exp(e) (s . s) / (pi ax ay s_z^4) F(wo . h) cos(theta_i) over that density, with Schlick's
// Fresnel term on f0 and the specular colour per channel.
TEST(Ward, AnisotropicSampleWeightIsTheTextbookValueOverDensity) {
    brdf::OrvAnisotropicWardBRDF<V, C, float> m;
    const double pi = 3.14159265358979323846;
    const struct {
        float ax, ay, rotation, f0;
    } cases[] = {{0.2f, 0.5f, 0.0f, 0.3f}, {0.45f, 0.15f, 0.7f, 0.04f}, {0.3f, 0.3f, -1.2f, 1.0f}};
    for (const auto& k : cases) {
        Params p = whiteAnisotropicParams(k.ax, k.ay, k.rotation);
        p.f0 = k.f0;
        p.specularColor = C(0.9f, 0.5f, 0.2f);
        const double cr = std::cos(double(k.rotation)), sr = std::sin(double(k.rotation));
        const double ax = k.ax, ay = k.ay;
        for (const float u0 : {0.1f, 0.35f, 0.6f, 0.9f})
            for (const float u1 : {0.05f, 0.5f, 0.95f}) {
                double phi = std::atan(ay / ax * std::tan(2.0 * pi * u0));
                if (u0 > 0.25f) phi += u0 < 0.75f ? pi : 2.0 * pi;
                const double q = std::cos(phi) * std::cos(phi) / (ax * ax) + std::sin(phi) * std::sin(phi) / (ay * ay);
                const double tanTheta2 = -std::log(double(u1)) / q;
                const double theta = std::atan(std::sqrt(tanTheta2));
                // The half vector in the lobe's frame, then turned back into the shading frame.
                const double hl[3] = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                                      std::cos(theta)};
                const double h[3] = {hl[0] * cr + hl[1] * sr, hl[1] * cr - hl[0] * sr, hl[2]};
                const double c = h[0] * kView.x + h[1] * kView.y + h[2] * kView.z;
                const double wi[3] = {2 * c * h[0] - kView.x, 2 * c * h[1] - kView.y, 2 * c * h[2] - kView.z};
                if (!(wi[2] > 1e-3) || !(c > 1e-3)) continue;  // rejected below the horizon either way
                const double e = -tanTheta2 * q;                // ln u1
                const double density = std::exp(e) / (4.0 * pi * ax * ay * c * std::pow(h[2], 3));
                const double s[3] = {kView.x + wi[0], kView.y + wi[1], kView.z + wi[2]};
                const double s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
                const double fresnel = k.f0 + (1.0 - k.f0) * std::pow(1.0 - c, 5);
                const double value = std::exp(e) * s2 / (pi * ax * ay * std::pow(s[2], 4)) * fresnel * wi[2];
                const float u[3] = {u0, u1, 0.5f};
                V got;
                C weight, gotFresnel;
                float pdf = 0.0f;
                m.sample(got, &p, u, kView, gotFresnel, pdf, weight);
                const std::string where = "u " + std::to_string(u0) + " " + std::to_string(u1) + " rotation " +
                                          std::to_string(k.rotation);
                EXPECT_NEAR(got.x, wi[0], 2e-5) << where;
                EXPECT_NEAR(got.y, wi[1], 2e-5) << where;
                EXPECT_NEAR(got.z, wi[2], 2e-5) << where;
                EXPECT_NEAR(pdf, density, 1e-4 * density) << where;
                const double w = value / density;
                EXPECT_NEAR(weight.r, 0.9 * w, 1e-4 * w) << where;
                EXPECT_NEAR(weight.g, 0.5 * w, 1e-4 * w) << where;
                EXPECT_NEAR(weight.b, 0.2 * w, 1e-4 * w) << where;
                EXPECT_NEAR(gotFresnel.r, fresnel, 1e-5) << where;
            }
    }
}

// Rotating the axes by pi/2 swaps the roles of alphaX and alphaY.
template <class Model>
void expectRotationSwapsAxes() {
    Model m;
    const Params unrotated = whiteAnisotropicParams(0.2f, 0.6f, 0.0f);
    const Params quarterTurn = whiteAnisotropicParams(0.6f, 0.2f, 1.5707964f);
    for (const V& wi : {unit(-0.5f, 0.4f, 0.6f), unit(0.2f, 0.7f, 0.3f)}) {
        const Evaluation a = evaluate(m, unrotated, kView, wi);
        const Evaluation b = evaluate(m, quarterTurn, kView, wi);
        EXPECT_NEAR(a.value.r, b.value.r, 1e-4f * std::fabs(a.value.r) + 1e-7f);
        EXPECT_NEAR(a.pdf, b.pdf, 1e-4f * a.pdf + 1e-7f);
    }
}

TEST(Anisotropy, QuarterTurnSwapsTheAxes) {
    expectRotationSwapsAxes<brdf::AnisotropicGGXBRDF<V, C, float>>();
    expectRotationSwapsAxes<brdf::OrvAnisotropicWardBRDF<V, C, float>>();
}

// Roughness enters as alphaX * alphaY or squared: two negative axes (or a negative
// isotropic roughness) make the same lobe as the positive ones, value and density alike.
TEST(Anisotropy, NegativeAxesMakeThePositiveLobe) {
    brdf::AnisotropicGGXBRDF<V, C, float> anisoGGX;
    brdf::OrvAnisotropicWardBRDF<V, C, float> anisoWard;
    brdf::OrvIsotropicWardBRDF<V, C, float> isoWard;
    const Params positive = whiteAnisotropicParams(0.2f, 0.5f, 0.4f);
    const Params negative = whiteAnisotropicParams(-0.2f, -0.5f, 0.4f);
    Params isoPositive = whiteParams(0.3f), isoNegative = whiteParams(-0.3f);
    for (const V& wi : {unit(-0.5f, 0.4f, 0.6f), unit(0.1f, 0.1f, 0.9f)}) {
        struct Pair {
            const char* model;
            Evaluation a, b;
        };
        const Pair pairs[] = {
            {"anisotropic GGX", evaluate(anisoGGX, positive, kView, wi), evaluate(anisoGGX, negative, kView, wi)},
            {"anisotropic Ward", evaluate(anisoWard, positive, kView, wi), evaluate(anisoWard, negative, kView, wi)},
            {"isotropic Ward", evaluate(isoWard, isoPositive, kView, wi), evaluate(isoWard, isoNegative, kView, wi)},
        };
        for (const Pair& pr : pairs) {
            EXPECT_GT(pr.a.value.r, 0.0f) << pr.model;
            EXPECT_FLOAT_EQ(pr.a.value.r, pr.b.value.r) << pr.model;
            EXPECT_FLOAT_EQ(pr.a.pdf, pr.b.pdf) << pr.model;
        }
    }
}

// A round anisotropic lobe is the isotropic lobe, whatever the rotation.
TEST(Anisotropy, RoundLobeMatchesTheIsotropicModel) {
    brdf::IsotropicGGXBRDF<V, C, float> isoGGX;
    brdf::AnisotropicGGXBRDF<V, C, float> anisoGGX;
    brdf::OrvIsotropicWardBRDF<V, C, float> isoWard;
    brdf::OrvAnisotropicWardBRDF<V, C, float> anisoWard;
    const Params iso = whiteParams(0.35f);
    const Params aniso = whiteAnisotropicParams(0.35f, 0.35f, 0.9f);
    for (const V& wi : {unit(-0.5f, 0.4f, 0.6f), unit(0.1f, 0.1f, 0.9f), unit(0.9f, -0.3f, 0.2f)}) {
        const Evaluation g1 = evaluate(isoGGX, iso, kView, wi), g2 = evaluate(anisoGGX, aniso, kView, wi);
        EXPECT_NEAR(g1.value.r, g2.value.r, 1e-4f * g1.value.r + 1e-7f);
        EXPECT_NEAR(g1.pdf, g2.pdf, 1e-4f * g1.pdf + 1e-7f);
        const Evaluation w1 = evaluate(isoWard, iso, kView, wi), w2 = evaluate(anisoWard, aniso, kView, wi);
        EXPECT_NEAR(w1.value.r, w2.value.r, 1e-4f * w1.value.r + 1e-7f);
        EXPECT_NEAR(w1.pdf, w2.pdf, 1e-4f * w1.pdf + 1e-7f);
    }
}

// ---------------------------------------------------------------- sheen

Params sheenParams(float roughness, C colour = C(1.0f)) {
    Params p = whiteParams(0.5f);
    p.sheenRoughness = roughness;
    p.sheenColor = colour;
    return p;
}

TEST(Sheen, HorizonIsBlackAndEachModeReportsItsDensity) {
    brdf::CharlieSheenBRDF<V, C, float> uniform(true), cosine(false);
    const V grazing = unit(1.0f, 0.0f, 0.0001f);  // within 0.01 degree of the horizon
    const Evaluation u = evaluate(uniform, sheenParams(0.5f), kView, grazing);
    EXPECT_TRUE(isBlack(u.value));
    EXPECT_FLOAT_EQ(u.pdf, mb::kInvTwoPi);
    const Evaluation c = evaluate(cosine, sheenParams(0.5f), grazing, kView);
    EXPECT_TRUE(isBlack(c.value));
    EXPECT_NEAR(c.pdf, kView.z / mb::kPi, 1e-6f);
}

// Both modes draw only above the horizon, so neither reports a density below it; the
// uniform mode's density above is 1/(2 pi), not 1/(4 pi).
TEST(Sheen, DensityBelowTheHorizonIsZero) {
    brdf::CharlieSheenBRDF<V, C, float> uniform(true), cosine(false);
    const V below = unit(0.3f, 0.2f, -0.5f);
    EXPECT_EQ(evaluate(uniform, sheenParams(0.5f), kView, below).pdf, 0.0f);
    EXPECT_EQ(evaluate(cosine, sheenParams(0.5f), kView, below).pdf, 0.0f);
}

TEST(Sheen, LambdaFitIsContinuousAtOneHalfAndUsesTheEndConstants) {
    for (float r : {0.0f, 0.3f, 1.0f})
        EXPECT_NEAR(brdf::charlieLambda(0.4999999f, r), brdf::charlieLambda(0.5f, r), 1e-4f) << r;
    const float x = 0.3f;
    const float r1 = 21.5473f / (1.0f + 3.82987f * std::pow(x, 0.19823f)) - 1.9776f * x - 4.32054f;
    const float r0 = 25.3245f / (1.0f + 3.32435f * std::pow(x, 0.16801f)) - 1.27393f * x - 4.85967f;
    EXPECT_NEAR(brdf::charlieLambdaFit(x, 1.0f), r1, 1e-5f);
    EXPECT_NEAR(brdf::charlieLambdaFit(x, 0.0f), r0, 1e-5f);
}

TEST(Sheen, FresnelOutputsAndUntouchedAttenuation) {
    brdf::CharlieSheenBRDF<V, C, float> m(true);
    const Params p = sheenParams(0.5f);
    EXPECT_TRUE(isBlack(evaluate(m, p, kView, unit(0.1f, 0.2f, 0.9f)).fresnel));
    const Sample s = draw(m, p, kView, 0.4f, 0.3f);
    EXPECT_EQ(s.fresnel.r, 1.0f);
    C value;
    float attenuation = 0.625f, pdf = 0.0f;
    m.evalWithAttenuation(value, &p, kView, unit(0.1f, 0.2f, 0.9f), attenuation, pdf);
    EXPECT_EQ(attenuation, 0.625f);
}

TEST(Sheen, UniformFirstNumberZeroLiesInTheTangentPlane) {
    brdf::CharlieSheenBRDF<V, C, float> m(true);
    const Sample s = draw(m, sheenParams(0.5f), kView, 0.0f, 0.3f);
    EXPECT_EQ(s.wi.z, 0.0f);
    EXPECT_TRUE(isBlack(s.weight));
}

TEST(Sheen, LayerAttenuationFollowsTheBrightestChannel) {
    brdf::CharlieSheenBRDF<V, C, float> m(true);
    const V normal(0.0f, 0.0f, 1.0f), grazing = unit(1.0f, 0.0f, 0.0f);
    const Params black = sheenParams(1.0f, C(0.0f));
    EXPECT_EQ(m.layerAttenuation(&black, kView, kView), 1.0f);
    // r = 1 at a grazing light reads the table's last row, first column (the largest of
    // the two directions); the brightest channel counts.
    const float* table = brdf::SheenAlbedoTable + 2;
    const Params white = sheenParams(1.0f, C(0.2f, 1.0f, 0.5f));
    EXPECT_NEAR(m.layerAttenuation(&white, normal, grazing), 1.0f - table[15 * 16 + 0], 1e-5f);
    // A colour above 1 cannot take away more than all light.
    const Params bright = sheenParams(1.0f, C(3.0f));
    EXPECT_EQ(m.layerAttenuation(&bright, normal, grazing), 0.0f);
}

TEST(Sheen, AlbedoLookupReadsCornersAndClampsOutside) {
    const float* t = brdf::SheenAlbedoTable + 2;
    EXPECT_FLOAT_EQ(brdf::sheenAlbedoLookup(1.0f, 1.0f), t[15 * 16 + 15]);
    EXPECT_FLOAT_EQ(brdf::sheenAlbedoLookup(0.0f, 0.0f), t[0]);
    // Outside [0, 1] reads the border row, without a jump at the boundary.
    EXPECT_FLOAT_EQ(brdf::sheenAlbedoLookup(-0.01f, 0.0f), t[0]);
    EXPECT_FLOAT_EQ(brdf::sheenAlbedoLookup(1.5f, 1.0f), t[15 * 16 + 15]);
    EXPECT_FLOAT_EQ(brdf::sheenAlbedoLookup(std::nanf(""), 0.0f), t[0]);
    // Halfway between rows 13 and 14 by roughness 13.5 / 15.
    EXPECT_NEAR(brdf::sheenAlbedoLookup(13.5f / 15.0f, 0.0f), 0.5f * (t[13 * 16] + t[14 * 16]), 1e-5f);
    // A quarter of the way from column 3 to column 4 in row 7.
    EXPECT_NEAR(brdf::sheenAlbedoLookup(7.0f / 15.0f, 3.25f / 15.0f), 0.75f * t[7 * 16 + 3] + 0.25f * t[7 * 16 + 4],
                1e-5f);
}

// ---------------------------------------------------------------- albedo

// The colour that stands for each lobe: its own colour from the record, whatever the
// directions (the energy-preserving diffuse lobe and car paint have tests of their own).
TEST(AllModels, AlbedoIsTheLobesColour) {
    Params p = whiteParams(0.4f);
    p.diffuseColor = C(0.1f, 0.2f, 0.3f);
    p.specularColor = C(0.4f, 0.5f, 0.6f);
    p.sheenColor = C(0.7f, 0.8f, 0.9f);
    using Classes = brdf::EPGGXClasses<std::integral_constant<int, 1>, brdf::TypeTag<brdf::SmithSeparable>,
                                       brdf::TypeTag<brdf::PolicyKullaConty>>;
    struct Case {
        const char* model;
        std::shared_ptr<const Model> m;
        C expected;
    };
    const Case cases[] = {
        {"diffuse", std::make_shared<brdf::OrvDiffuseBRDFT<V, C, float>>(), p.diffuseColor},
        {"isotropic Ward", std::make_shared<brdf::OrvIsotropicWardBRDF<V, C, float>>(), p.specularColor},
        {"anisotropic Ward", std::make_shared<brdf::OrvAnisotropicWardBRDF<V, C, float>>(), p.specularColor},
        {"isotropic GGX", std::make_shared<brdf::IsotropicGGXBRDF<V, C, float>>(), p.specularColor},
        {"anisotropic GGX", std::make_shared<brdf::AnisotropicGGXBRDF<V, C, float>>(), p.specularColor},
        {"energy-preserving isotropic GGX", std::make_shared<Classes::Isotropic>(), p.specularColor},
        {"energy-preserving anisotropic GGX", std::make_shared<Classes::Anisotropic>(), p.specularColor},
        {"sheen", std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(true), p.sheenColor},
    };
    for (const Case& c : cases)
        for (const V& wi : {unit(0.1f, 0.2f, 0.9f), unit(0.4f, 0.0f, -0.3f)}) {
            C albedo(-1.0f);
            c.m->albedo(albedo, &p, kView, wi);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(albedo[k], c.expected[k]) << c.model;
        }
}

// ---------------------------------------------------------------- finite outputs

// Degenerate parameters a texture can hold, against degenerate directions: every model
// answers finite values and densities (no NaN or Inf reaches the renderer).
TEST(AllModels, DegenerateInputsGiveFiniteOutputs) {
    struct ParamCase {
        const char* why;
        Params p;
    };
    std::vector<ParamCase> params;
    auto add = [&](const char* why, auto edit) {
        Params p = whiteParams(0.4f);
        p.diffuseColor = C(0.5f);
        p.specularColor = C(0.7f, 0.3f, 0.1f);
        edit(p);
        params.push_back({why, p});
    };
    add("plain", [](Params&) {});
    add("zero roughness", [](Params& p) { p.alpha = p.alphaX = p.alphaY = 0.0f; });
    add("one zero axis", [](Params& p) { p.alphaX = 0.0f; });
    add("tiny roughness", [](Params& p) { p.alpha = p.alphaX = p.alphaY = 1e-6f; });
    add("roughness above 1", [](Params& p) { p.alpha = p.alphaX = p.alphaY = 2.5f; });
    add("roughness 1e-20: 1 / alpha^2 overflows", [](Params& p) { p.alpha = p.alphaX = p.alphaY = 1e-20f; });
    add("negative roughness", [](Params& p) { p.alpha = p.alphaX = p.alphaY = -0.3f; });
    add("roughness axes of opposite sign", [](Params& p) { p.alphaX = -0.3f; });
    add("f0 0", [](Params& p) { p.f0 = 0.0f; });
    add("sheen roughness 0", [](Params& p) { p.sheenRoughness = 0.0f; });
    add("specular amount 0", [](Params& p) { p.specularAmount = 0.0f; });
    add("black colours", [](Params& p) { p.specularColor = p.diffuseColor = p.sheenColor = C(0.0f); });

    const V directions[] = {V(0.0f, 0.0f, 1.0f),        unit(0.8f, 0.3f, 0.5f),   unit(1.0f, 0.0f, 0.0f),
                            unit(1.0f, 0.0f, 1e-7f),    unit(-0.3f, 0.4f, -0.6f), V(0.0f, 0.0f, -1.0f),
                            unit(-0.8f, -0.3f, -0.5f),  unit(-0.8f, -0.3f, 0.5f)};

    std::vector<std::pair<std::string, std::shared_ptr<const Model>>> models = {
        {"Diffuse", std::make_shared<brdf::OrvDiffuseBRDFT<V, C, float>>()},
        {"IsotropicWard", std::make_shared<brdf::OrvIsotropicWardBRDF<V, C, float>>()},
        {"AnisotropicWard", std::make_shared<brdf::OrvAnisotropicWardBRDF<V, C, float>>()},
        {"IsotropicGGX", std::make_shared<brdf::IsotropicGGXBRDF<V, C, float>>()},
        {"AnisotropicGGX", std::make_shared<brdf::AnisotropicGGXBRDF<V, C, float>>()},
        {"SheenUniform", std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(true)},
        {"SheenCosine", std::make_shared<brdf::CharlieSheenBRDF<V, C, float>>(false)}};
    for (int fresnel = 1; fresnel <= 2; ++fresnel)
        for (int smith = 1; smith <= 2; ++smith)
            for (int policy = 0; policy <= 3; ++policy)
                brdf::visitEPGGXVariant(fresnel, smith, policy, [&](auto mode, auto g, auto pol) {
                    using Classes = brdf::EPGGXClasses<decltype(mode), decltype(g), decltype(pol)>;
                    const std::string v = std::to_string(fresnel) + std::to_string(smith) + std::to_string(policy);
                    models.push_back({"IsotropicEPGGX" + v, std::make_shared<typename Classes::Isotropic>()});
                    models.push_back({"AnisotropicEPGGX" + v, std::make_shared<typename Classes::Anisotropic>()});
                    models.push_back({"EPGGXDiffuse" + v, std::make_shared<typename Classes::Diffuse>()});
                });

    auto finite = [](const C& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); };
    const float corners[] = {0.0f, 0.25f, 0.9999999f};
    for (const auto& [name, model] : models)
        for (const ParamCase& pc : params)
            for (const V& wo : directions) {
                for (const V& wi : directions) {
                    const Evaluation e = evaluate(*model, pc.p, wo, wi);
                    ASSERT_TRUE(finite(e.value) && finite(e.fresnel) && std::isfinite(e.pdf))
                        << name << ", " << pc.why << ", eval wo " << describe(wo) << " wi " << describe(wi);
                    ASSERT_GE(e.pdf, 0.0f) << name << ", " << pc.why;
                }
                for (float u0 : corners)
                    for (float u1 : corners) {
                        const Sample s = draw(*model, pc.p, wo, u0, u1);
                        ASSERT_TRUE(finite(s.weight) && finite(s.fresnel) && std::isfinite(s.pdf) &&
                                    std::isfinite(s.wi.x) && std::isfinite(s.wi.y) && std::isfinite(s.wi.z))
                            << name << ", " << pc.why << ", sample wo " << describe(wo) << " u " << u0 << " " << u1;
                    }
            }
}

}  // namespace
}  // namespace orv_test
