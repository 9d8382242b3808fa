// The clear coat's GGX lobe: the reflected directions of sampleCoatNormal against the density
// evalCoat reports (chi-square with the BRDF models' harness, through an adapter), evalCoat's
// weight against the textbook lobe D F G / (4 cos_view), and the shared Fresnel routines
// against the Fresnel equations in double precision.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/ShadingFrame.h"

namespace orv_test {
namespace {

using VUtils::simd::dot;
using VUtils::simd::length;
using VUtils::simd::normalize;

constexpr double kPi = 3.14159265358979323846;

// A BSDF whose coat frame is the frame of a tilted normal, so that every evaluation goes
// through the world-to-coat transform.
struct CoatRig {
    StubCore core;
    TestBSDF bsdf;
    VRayContext rc;

    CoatRig(float alpha, float ior, VUtils::CoatTransmissionKind kind = VUtils::LayeredSvbsdf) {
        const V n = normalize(V(0.2f, -0.1f, 0.95f));
        const V d[3] = {V(1, 0.3f, 0), V(-0.2f, 1, 0.1f), n};
        V rows[3];
        VUtils::frameFromDerivatives(n, d, nullptr, rows);
        bsdf.coatFrame = VUtils::Frame(rows);
        bsdf.tiltedCoatNormal = n;
        bsdf.block.coatRoughness = alpha;
        bsdf.block.transmissionRoughness = alpha;
        bsdf.block.coatIor = ior;
        bsdf.block.coatTransmissionKind = kind;
        rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
    }
    V toWorld(const V& local) const { return bsdf.coatFrame.toWorld(local); }
    V toLocal(const V& world) const { return bsdf.coatFrame.toLocal(world); }
    void look(const V& localView) { rc.ray.setDirection(-toWorld(localView)); }
};

// The coat lobe as a BRDF model for the harness: eval reports evalCoat's density, sample
// reflects the view about a sampleCoatNormal half vector (as the coat sampler does).
class CoatLobeAdapter : public Model {
public:
    explicit CoatLobeAdapter(CoatRig& rig) : rig_(rig) {}
    void eval(C& result, const Params*, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        rig_.look(wo);
        float f = 0.0f;
        const float w = VUtils::evalCoat(rig_.bsdf, rig_.rc, rig_.toWorld(wi), pdf, f);
        result = C(w * pdf);
        fresnel = C(f);
    }
    void sample(V& direction, const Params*, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        rig_.look(wo);
        float hpdf = 0.0f;
        const V h = VUtils::sampleCoatNormal(rig_.bsdf, u[0], u[1], false, hpdf);
        const V& rd = rig_.rc.ray.dir;
        const V r = normalize(rd - h * (2.0f * dot(rd, h)));
        direction = normalize(rig_.toLocal(r));
        float f = 0.0f;
        weight = C(VUtils::evalCoat(rig_.bsdf, rig_.rc, r, pdf, f));
        fresnel = C(f);
    }

private:
    CoatRig& rig_;
};

TEST(CoatLobe, SampledReflectionsMatchTheReportedDensity) {
    const float alphas[] = {0.05f, 0.2f, 0.5f, 0.9f};
    const double thetas[] = {0.0, 0.6, 1.2, 1.45};
    const int tests = 4 * 4;
    const double level = sidakLevel(0.01, tests);
    for (float alpha : alphas) {
        for (double theta : thetas) {
            CoatRig rig(alpha, 1.5f);
            CoatLobeAdapter model(rig);
            ChiSquareOptions opt;
            opt.samples = 100000;
            opt.seed = std::hash<std::string>()("coat" + std::to_string(alpha) + std::to_string(theta));
            const Params params = whiteParams(alpha);
            const ChiSquareResult r = chiSquareTest(model, params, directionFromAngles(theta, 0.4), opt);
            EXPECT_TRUE(r.failure.empty()) << r.failure;
            EXPECT_GT(r.pValue, level) << "alpha " << alpha << " theta " << theta << ": " << r.histogram;
            EXPECT_LE(r.upperIntegral, 1.0 + 2e-3) << "alpha " << alpha << " theta " << theta;
        }
    }
}

double textbookGGX(double alpha, double cosH) {
    const double a2 = alpha * alpha, c2 = cosH * cosH;
    const double d = c2 * (a2 - 1.0) + 1.0;
    return a2 / (kPi * d * d);
}
double smithLambda(double alpha, double cosine) {
    const double t2 = (1.0 - cosine * cosine) / (cosine * cosine);
    return 0.5 * (std::sqrt(1.0 + alpha * alpha * t2) - 1.0);
}
double schlick(double c, double ior) {
    const double f0 = std::pow((1.0 - ior) / (1.0 + ior), 2.0);
    return f0 + (1.0 - f0) * std::pow(1.0 - c, 5.0);
}

// weight x pdf is the lobe: D F G / (4 cos_view), G height-correlated 1 / (1 + L(o) + L(i)).
TEST(CoatLobe, WeightTimesDensityIsTheLobeValue) {
    Rng rng(3);
    int checked = 0;
    for (float alpha : {0.1f, 0.35f, 0.8f}) {
        for (int i = 0; i < 200; ++i) {
            const V view = directionFromAngles(std::acos(0.05 + 0.95 * rng.uniform()), 2.0 * kPi * rng.uniform());
            const V light = directionFromAngles(std::acos(0.05 + 0.95 * rng.uniform()), 2.0 * kPi * rng.uniform());
            CoatRig rig(alpha, 1.6f);
            rig.look(view);
            float pdf = 0.0f, fresnel = 0.0f;
            const float w = VUtils::evalCoat(rig.bsdf, rig.rc, rig.toWorld(light), pdf, fresnel);
            const V h = normalize(view + light);
            const double m = dot(h, view);
            const double expected = textbookGGX(alpha, h.z) * schlick(m, 1.6) /
                                    (1.0 + smithLambda(alpha, view.z) + smithLambda(alpha, light.z)) / (4.0 * view.z);
            ASSERT_GT(pdf, 0.0f);
            EXPECT_NEAR(double(w) * pdf, expected, 2e-4 * expected + 1e-7) << "alpha " << alpha;
            EXPECT_NEAR(fresnel, schlick(m, 1.6), 1e-5);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 600);
}

TEST(CoatLobe, EvaluationEdgeCases) {
    struct Case {
        float alpha;
        VUtils::CoatTransmissionKind kind;
        V view, light;
        float weight, pdf, fresnel;
        const char* why;
    };
    const V up(0, 0, 1);
    const float f0 = 0.04f;   // index 1.5
    const Case cases[] = {
        {0.0f, VUtils::LayeredSvbsdf, up, up, f0, 1.0f, f0, "zero roughness: a mirror, Fresnel alone"},
        {0.4f, VUtils::Dirac, up, up, f0, 1.0f, f0, "a Dirac coat is a mirror whatever its roughness"},
        {0.4f, VUtils::LayeredSvbsdf, up, normalize(V(1, 0, -0.1f)), 0.0f, 0.0f, 1.0f, "light below the coat"},
        {0.4f, VUtils::LayeredSvbsdf, normalize(V(1, 0, -0.1f)), up, 0.0f, 0.0f, 1.0f, "view below the coat"},
    };
    for (const Case& c : cases) {
        CoatRig rig(c.alpha, 1.5f, c.kind);
        rig.look(c.view);
        float pdf = -1.0f, fresnel = -1.0f;
        const float w = VUtils::evalCoat(rig.bsdf, rig.rc, rig.toWorld(c.light), pdf, fresnel);
        EXPECT_NEAR(w, c.weight, 1e-6f) << c.why;
        EXPECT_NEAR(pdf, c.pdf, 1e-6f) << c.why;
        EXPECT_NEAR(fresnel, c.fresnel, 1e-6f) << c.why;
    }
}

TEST(CoatLobe, SampledNormals) {
    // u1 = 0 is the coat frame's normal; a smooth coat answers the tilted coat normal, pdf 1.
    CoatRig rough(0.3f, 1.5f);
    float pdf = 0.0f;
    const V h = VUtils::sampleCoatNormal(rough.bsdf, 0.0f, 0.37f, false, pdf);
    EXPECT_NEAR(length(h - rough.bsdf.coatFrame[2]), 0.0f, 1e-6f);
    CoatRig smooth(0.0f, 1.5f);
    smooth.bsdf.tiltedCoatNormal = normalize(V(0.1f, 0.1f, 1.0f));
    const V m = VUtils::sampleCoatNormal(smooth.bsdf, 0.5f, 0.5f, false, pdf);
    EXPECT_EQ(pdf, 1.0f);
    EXPECT_EQ(length(m - smooth.bsdf.tiltedCoatNormal), 0.0f);
    // The inner roughness is the transmission roughness.
    CoatRig inner(0.3f, 1.5f);
    inner.bsdf.block.transmissionRoughness = 0.0f;
    VUtils::sampleCoatNormal(inner.bsdf, 0.5f, 0.5f, true, pdf);
    EXPECT_EQ(pdf, 1.0f) << "a smooth inner interface";
}

// The half vector's reported density integrates to one over the hemisphere (midpoint rule in
// cos theta; the density is azimuth-independent).
TEST(CoatLobe, HalfVectorDensityIsNormalised) {
    for (float alpha : {0.05f, 0.3f, 1.0f}) {
        CoatRig rig(alpha, 1.5f);
        const int n = 20000;
        double integral = 0.0;
        for (int i = 0; i < n; ++i) {
            const double c = (i + 0.5) / n;
            // u1 that gives cos^2 theta = c^2 under t = (1 - u1) / ((a^2 - 1) u1 + 1).
            const double a2 = double(alpha) * alpha;
            const double u1 = (1.0 - c * c) / (1.0 + c * c * (a2 - 1.0));
            float pdf = 0.0f;
            VUtils::sampleCoatNormal(rig.bsdf, float(u1), 0.25f, false, pdf);
            integral += pdf * 2.0 * kPi / n;
        }
        EXPECT_NEAR(integral, 1.0, 2e-3) << "alpha " << alpha;
    }
}

double textbookDielectric(double nIncident, double nFar, double cosI) {
    const double sinT = nIncident / nFar * std::sqrt(std::max(0.0, 1.0 - cosI * cosI));
    if (sinT >= 1.0) return 1.0;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (nIncident * cosI - nFar * cosT) / (nIncident * cosI + nFar * cosT);
    const double rp = (nIncident * cosT - nFar * cosI) / (nIncident * cosT + nFar * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

TEST(CoatLobe, DielectricFresnelFromBothSides) {
    const V n(0, 0, 1);
    for (double theta = 0.0; theta < 1.57; theta += 0.05) {
        const V towards = -directionFromAngles(theta, 0.3);   // travelling down onto the surface
        // From the outside (index 1) onto glass (1.5): etaA is the far side.
        EXPECT_NEAR(VUtils::fresnelDielectric(towards, n, 1.5f, 1.0f), textbookDielectric(1.0, 1.5, std::cos(theta)),
                    1e-6);
        // Travelling up from inside the glass: the indices swap.
        EXPECT_NEAR(VUtils::fresnelDielectric(-towards, n, 1.5f, 1.0f), textbookDielectric(1.5, 1.0, std::cos(theta)),
                    1e-6);
    }
    EXPECT_EQ(VUtils::fresnelDielectric(V(0, 0, -1), n, 1.3f, 1.3f), 0.0f) << "equal indices reflect nothing";
    EXPECT_EQ(VUtils::fresnelDielectric(directionFromAngles(1.0, 0.0), n, 1.5f, 1.0f), 1.0f)
        << "beyond the critical angle from the dense side";
}

TEST(CoatLobe, SchlickFromIorAndTheGGXDensityGuard) {
    EXPECT_NEAR(VUtils::schlickFromIor(1.0f, 1.5f), 0.04f, 1e-7f);
    EXPECT_NEAR(VUtils::schlickFromIor(1.0f, 2.0f), 1.0f / 9.0f, 1e-7f);
    EXPECT_EQ(VUtils::schlickFromIor(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(VUtils::schlickFromIor(0.0f, 1.0f), 1.0f);
    EXPECT_NEAR(VUtils::schlickFromIor(0.5f, 1.0f), 1.0f / 32.0f, 1e-7f);
    const VUtils::simd::Vector3f h(std::sqrt(1.0f - 0.81f), 0.0f, 0.9f);
    EXPECT_EQ(VUtils::ggxReflectionPdf(0.1f, 0.0f, h), 0.0f) << "view perpendicular to the half vector";
    EXPECT_EQ(VUtils::ggxReflectionPdf(0.1f, 5e-9f, h), 0.0f);
}

}  // namespace
}  // namespace orv_test
