// Microfacet building blocks: the guards and boundary values the models rely on.
#include <cmath>

#include <gtest/gtest.h>
#include <vray/simd.h>

#include "brdf/MicrofacetFunctions.h"

namespace {

namespace mb = MARVESK::brdf;
using V = VUtils::simd::Vector3f;

V unit(float x, float y, float z) {
    V v(x, y, z);
    mb::normalizeInPlace(v);
    return v;
}

// A unit half vector with the given cosine to the normal.
V halfVectorAt(float cosThetaH) { return V(std::sqrt(1.0f - cosThetaH * cosThetaH), 0.0f, cosThetaH); }

TEST(NormalizeInPlace, ScalesToUnitLengthAndLeavesZeroAlone) {
    V v(3.0f, 0.0f, 4.0f);
    mb::normalizeInPlace(v);
    EXPECT_NEAR(v.x, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, 0.8f, 1e-6f);
    V zero;
    mb::normalizeInPlace(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

// Reflecting about h or -h is the same line: the result and |h . w| agree.
TEST(ReflectAboutHalfVector, IgnoresTheSignOfTheHalfVector) {
    const V w = unit(0.3f, -0.2f, 0.9f);
    const V h = unit(0.1f, 0.2f, 0.95f);
    float c1 = 0.0f, c2 = 0.0f;
    const V r1 = mb::reflectAboutHalfVector(h, w, c1);
    const V r2 = mb::reflectAboutHalfVector(V(-h.x, -h.y, -h.z), w, c2);
    EXPECT_NEAR(c1, c2, 1e-6f);
    EXPECT_GT(c1, 0.0f);
    EXPECT_NEAR(r1.x, r2.x, 1e-6f);
    EXPECT_NEAR(r1.y, r2.y, 1e-6f);
    EXPECT_NEAR(r1.z, r2.z, 1e-6f);
    EXPECT_NEAR(mb::dot3(r1, h), mb::dot3(w, h), 1e-5f);  // same angle to h on the other side
}

TEST(SchlickFresnel, RunsFromF0AtNormalIncidenceToOneAtGrazing) {
    EXPECT_FLOAT_EQ(mb::schlickFresnel(1.0f, 0.04f), 0.04f);
    EXPECT_FLOAT_EQ(mb::schlickFresnel(0.0f, 0.04f), 1.0f);
    EXPECT_FLOAT_EQ(mb::schlickFresnel(0.0f, 2.0f), 1.0f);  // clamped
}

// The density is D(h) cos(theta_h) / (4 c): the sampled half vectors carry cos(theta_h).
TEST(GgxReflectionPdf, IsTheDensityOfTheSampledHalfVectorMappedToWi) {
    const float alpha2 = 0.09f, c = 0.7f, cosH = 0.9f;
    const float d = alpha2 / (mb::kPi * std::pow(cosH * cosH * (alpha2 - 1.0f) + 1.0f, 2.0f));
    EXPECT_NEAR(mb::ggxReflectionPdf(alpha2, c, halfVectorAt(cosH)), d * cosH / (4.0f * c), 1e-5f);
}

// The one isotropic and the one anisotropic D against the textbook formulas in double
// precision: round anisotropic lobes are the isotropic one, and D depends on the direction
// of the half vector only (the lobes pass wo + wi unnormalised).
TEST(GgxDistribution, BothFormsAreTheTextbookDistribution) {
    struct Axes {
        double ax, ay;
    };
    const Axes axes[] = {{1e-3, 1e-3}, {0.05, 0.05}, {0.3, 0.3}, {1.0, 1.0}, {2.5, 2.5}, {0.1, 0.4}, {0.7, 0.2}};
    const double thetas[] = {0.0, 2e-4, 3e-3, 0.3, 1.2, 1.5};
    for (const Axes& a : axes)
        for (double theta : thetas)
            for (double phi : {0.3, 2.0, 4.4}) {
                const V h(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                          float(std::cos(theta)));
                const double x = h.x / a.ax, y = h.y / a.ay, z = h.z;
                const double q = x * x + y * y + z * z;
                const double expected = 1.0 / (3.14159265358979 * a.ax * a.ay * q * q);
                const float ax = float(a.ax), ay = float(a.ay);
                EXPECT_NEAR(mb::anisotropicGGXDistribution(ax, ay, h), expected, 2e-6 * expected)
                    << a.ax << " " << a.ay << " theta " << theta;
                const V s(1.7f * h.x, 1.7f * h.y, 1.7f * h.z);
                EXPECT_NEAR(mb::anisotropicGGXDistributionQuotient(ax, ay, s, mb::dot3(s, s)).value(), expected,
                            2e-6 * expected);
                if (a.ax != a.ay) continue;
                EXPECT_NEAR(mb::ggxDistribution(ax * ax, h), expected, 2e-6 * expected) << a.ax << " theta " << theta;
                EXPECT_NEAR(mb::ggxDistributionQuotient(ax * ax, s, mb::dot3(s, s)).value(), expected, 2e-6 * expected);
            }
}

// Smooth lobes peak at D = 1 / (pi alpha^2). A floor on the denominator pi d^2 that binds
// above alpha^4 cuts that peak (the density then integrates to far less than one), and
// d summed as mu_h^2 (alpha^2 - 1) + 1 loses alpha^2 to cancellation there.
TEST(GgxReflectionPdf, PeakOfSmoothLobesIsExact) {
    const float c = 0.6f;
    for (float alpha : {5e-4f, 1e-3f, 2e-3f, 0.05f, 0.5f}) {
        const float alpha2 = alpha * alpha;
        const double peak = 1.0 / (3.14159265358979 * double(alpha2)) / (4.0 * c);
        EXPECT_NEAR(mb::ggxReflectionPdf(alpha2, c, halfVectorAt(1.0f)), peak, 1e-5 * peak) << "alpha " << alpha;
    }
}

// Roughness enters the lobes as alphaX * alphaY or squared: two negative axes make the
// same lobe as two positive ones, and a product too small for single precision makes
// no lobe at all (densities 0, never a division that overflows).
TEST(RoughnessGuards, TheProductOfTheAxesDecides) {
    const V wo = unit(0.4f, 0.1f, 0.8f);
    const float u0 = 0.3f, u1 = 0.6f;
    struct Case {
        const char* why;
        float alphaX, alphaY;
        float sameAsX, sameAsY;  // the positive lobe it equals, or 0 for none
    };
    const Case cases[] = {
        {"two negative axes", -0.2f, -0.5f, 0.2f, 0.5f},
        {"mixed signs", -0.2f, 0.5f, 0.0f, 0.0f},
        {"one zero axis", 0.0f, 0.5f, 0.0f, 0.0f},
        {"axes of 1e-20: 1 / alpha^2 overflows", 1e-20f, 1e-20f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        V ggxWi, wardWi;
        const float ggx = mb::sampleAnisotropicGGX(c.alphaX, c.alphaY, u0, u1, wo, ggxWi);
        const float ward = mb::sampleAnisotropicWard(c.alphaX, c.alphaY, u0, u1, wo, wardWi);
        const float wardIso = mb::wardReflectionPdf(c.alphaX * c.alphaY, 0.7f, 0.95f, 0.3f);
        EXPECT_TRUE(std::isfinite(ggxWi.x + ggxWi.y + ggxWi.z + wardWi.x + wardWi.y + wardWi.z)) << c.why;
        if (c.sameAsX == 0.0f) {
            EXPECT_EQ(ggx, 0.0f) << c.why;
            EXPECT_EQ(ward, 0.0f) << c.why;
            EXPECT_EQ(wardIso, 0.0f) << c.why;
            EXPECT_EQ(mb::anisotropicGGXReflectionPdf(c.alphaX, c.alphaY, wo, unit(-0.3f, 0.0f, 0.9f)), 0.0f)
                << c.why;
            continue;
        }
        V ggxRef, wardRef;
        EXPECT_FLOAT_EQ(ggx, mb::sampleAnisotropicGGX(c.sameAsX, c.sameAsY, u0, u1, wo, ggxRef)) << c.why;
        EXPECT_FLOAT_EQ(ward, mb::sampleAnisotropicWard(c.sameAsX, c.sameAsY, u0, u1, wo, wardRef)) << c.why;
        EXPECT_GT(ggx, 0.0f) << c.why;
        EXPECT_GT(ward, 0.0f) << c.why;
        EXPECT_NEAR(ggxWi.z, ggxRef.z, 1e-6f) << c.why;
        EXPECT_NEAR(wardWi.z, wardRef.z, 1e-6f) << c.why;
    }
}

// Cases where a density must be exactly 0 rather than a division by zero.
struct ZeroDensityCase {
    const char* why;
    float value;
};

TEST(ReflectionDensities, DegenerateInputsGiveZero) {
    const ZeroDensityCase cases[] = {
        {"ggx: c = 0 (wi = -wo)", mb::ggxReflectionPdf(0.1f, 0.0f, halfVectorAt(0.8f))},
        {"ggx: c < 0", mb::ggxReflectionPdf(0.1f, -0.3f, halfVectorAt(0.8f))},
        {"ggx: density below 1e-8", mb::ggxReflectionPdf(1e-12f, 0.5f, halfVectorAt(0.5f))},
        {"anisotropic ggx: c = 0", mb::anisotropicGGXReflectionPdfFromAngles(0.2f, 0.4f, 0.0f, 0.8f, 0.6f, 1.0f, 0.0f)},
        {"ward: c = 0", mb::wardReflectionPdf(0.04f, 0.0f, 0.8f, 0.75f)},
        {"ward: horizontal half vector", mb::wardReflectionPdf(0.04f, 0.5f, 0.0f, 0.0f)},
        {"ward: zero roughness", mb::wardReflectionPdf(0.0f, 0.5f, 0.8f, 0.75f)},
        {"anisotropic ward: zero roughness",
         mb::anisotropicWardReflectionPdf(0.0f, 0.3f, 0.5f, 0.8f, 0.75f, 1.0f, 0.0f)},
        // exp(-(tan^2 / alpha^2)) below exp(-30): the sampler never reaches it
        {"ward: exponent below -30", mb::wardReflectionPdf(0.01f, 0.5f, 0.4f, 2.3f)},
    };
    for (const ZeroDensityCase& c : cases) EXPECT_EQ(c.value, 0.0f) << c.why;
}

TEST(WardReflectionPdf, KeepsExponentsWithinTheLimit) {
    // tan^2 / alpha^2 = 29: inside the limit, a finite positive density
    const float p = mb::wardReflectionPdf(0.01f, 0.5f, 0.8f, std::sqrt(0.29f));
    EXPECT_GT(p, 0.0f);
    EXPECT_TRUE(std::isfinite(p));
}

TEST(AnisotropicGGXDistributionShape, ZeroRoughnessGivesZero) {
    EXPECT_EQ(mb::anisotropicGGXDistributionShape(1.0f, 0.0f, 0.0f, 0.0f, 0.3f), 0.0f);
    EXPECT_EQ(mb::anisotropicGGXDistributionShape(1.0f, 0.0f, 0.0f, 0.3f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(mb::anisotropicGGXDistributionShape(1.0f, 0.0f, 0.0f, 0.3f, 0.5f), 1.0f);
}

TEST(SampleIsotropicGGX, FirstNumberZeroPicksTheNormalAndTheMirrorDirection) {
    const V wo = unit(0.4f, 0.1f, 0.8f);
    V wi;
    const float pdf = mb::sampleIsotropicGGX(0.3f, 0.0f, 0.37f, wo, wi);
    EXPECT_NEAR(wi.x, -wo.x, 1e-6f);
    EXPECT_NEAR(wi.y, -wo.y, 1e-6f);
    EXPECT_NEAR(wi.z, wo.z, 1e-6f);
    EXPECT_NEAR(pdf, mb::ggxReflectionPdf(0.09f, wo.z, halfVectorAt(1.0f)), 1e-4f);
}

// A half vector near the horizon reflects below it: the direction is still written,
// its density is 0.
TEST(SampleIsotropicGGX, DirectionBelowTheHorizonIsWrittenWithZeroDensity) {
    const V wo = unit(0.0f, 0.0f, 1.0f);
    V wi(7.0f, 7.0f, 7.0f);
    const float pdf = mb::sampleIsotropicGGX(0.3f, 0.9999f, 0.1f, wo, wi);
    EXPECT_LE(wi.z, 0.0f);
    EXPECT_NEAR(wi.x * wi.x + wi.y * wi.y + wi.z * wi.z, 1.0f, 1e-4f);
    EXPECT_EQ(pdf, 0.0f);
}

TEST(SampleAnisotropic, ZeroRoughnessDrawsNothing) {
    const V wo = unit(0.4f, 0.1f, 0.8f);
    V wi;
    EXPECT_EQ(mb::sampleAnisotropicGGX(0.0f, 0.3f, 0.5f, 0.5f, wo, wi), 0.0f);
    EXPECT_TRUE(std::isfinite(wi.x) && std::isfinite(wi.z));
    EXPECT_EQ(mb::sampleAnisotropicWard(0.3f, 0.0f, 0.5f, 0.5f, wo, wi), 0.0f);
    EXPECT_TRUE(std::isfinite(wi.x) && std::isfinite(wi.z));
}

// ---------------------------------------------------------------- Smith terms

// A direction on the normal has no masking of its own, so the height-correlated term
// equals the masking of the other direction; answering exactly 1 there would jump.
TEST(GeometrySmithGGXHeightCorrelated, TendsContinuouslyToTheOtherMaskingOnTheNormal) {
    using HC = mb::GeometrySmithGGXHeightCorrelated<float>;
    const float alpha2 = 0.36f, muI = 0.2f;
    const float tan2 = 1.0f / (muI * muI) - 1.0f;
    const float otherMasking = 2.0f / (1.0f + std::sqrt(1.0f + alpha2 * tan2));
    EXPECT_NEAR(HC::evaluate(1.0f, muI, alpha2, alpha2), otherMasking, 1e-6f);
    EXPECT_NEAR(HC::evaluate(0.99999f, muI, alpha2, alpha2), otherMasking, 1e-3f);
    EXPECT_NEAR(HC::evaluate(muI, 1.0f, alpha2, alpha2), otherMasking, 1e-6f);
    EXPECT_FLOAT_EQ(HC::evaluate(1.0f, 1.0f, alpha2, alpha2), 1.0f);
}

TEST(SmithTerms, ShadowDirectionsAtOrBelowTheHorizon) {
    using HC = mb::GeometrySmithGGXHeightCorrelated<float>;
    using Sep = mb::GeometrySmithGGX<float>;
    for (float mu : {0.0f, -0.3f, -1.0f}) {
        EXPECT_EQ(HC::evaluate(mu, 0.5f, 0.1f, 0.1f), 0.0f) << mu;
        EXPECT_EQ(Sep::evaluate(0.5f, mu, 0.1f, 0.1f), 0.0f) << mu;
    }
    EXPECT_EQ(Sep::evaluate(0.0f, 0.5f, 0.0f, 0.0f), 0.0f);  // 0 / 0 in the plain formula
}

TEST(SmithTerms, HeightCorrelationNeverShadowsMoreThanSeparable) {
    using HC = mb::GeometrySmithGGXHeightCorrelated<float>;
    using Sep = mb::GeometrySmithGGX<float>;
    for (float a2 : {0.01f, 0.25f, 1.0f})
        for (float mo : {0.1f, 0.5f, 0.9f})
            for (float mi : {0.05f, 0.6f, 1.0f}) EXPECT_GE(HC::evaluate(mo, mi, a2, a2) + 1e-6f, Sep::evaluate(mo, mi, a2, a2));
}

TEST(ProjectedRoughness, IsOneAlongTheNormalAndTheAxisRoughnessAlongAnAxis) {
    EXPECT_EQ(mb::projectedRoughness2(V(0.0f, 0.0f, 1.0f), 0.2f, 0.5f), 1.0f);
    EXPECT_NEAR(mb::projectedRoughness2(unit(1.0f, 0.0f, 1.0f), 0.2f, 0.5f), 0.04f, 1e-6f);
    EXPECT_NEAR(mb::projectedRoughness2(unit(0.0f, 1.0f, 1.0f), 0.2f, 0.5f), 0.25f, 1e-6f);
}

TEST(AnisotropicSmith, RoundLobeEqualsTheIsotropicTerm) {
    const V wo = unit(0.3f, 0.5f, 0.4f);
    const V wi = unit(-0.6f, 0.1f, 0.3f);
    EXPECT_NEAR(mb::anisotropicSmithGGX(wo, wi, 0.4f, 0.4f),
                mb::GeometrySmithGGX<float>::evaluate(wo.z, wi.z, 0.16f, 0.16f), 1e-6f);
    EXPECT_NEAR(mb::anisotropicSmithGGXHeightCorrelated(wo, wi, 0.4f, 0.4f),
                mb::GeometrySmithGGXHeightCorrelated<float>::evaluate(wo.z, wi.z, 0.16f, 0.16f), 1e-6f);
}

}  // namespace
