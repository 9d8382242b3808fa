// The Ward lobes at the edge of what single precision holds: roughness just above the
// guard, axes of wildly different size, half vectors and pairs at the horizon. Value,
// density and sample stay finite and non-negative, and the densities never divide 0 by 0.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/Ward.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;
namespace mb = MARVESK::brdf;

// A colour counts as finite only when none of its three channels is NaN or infinite, and the
// checks below call this on every value, weight and Fresnel term they get back.
bool finite(const C& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }
bool finite(const V& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A NaN channel compares false with zero, so it fails this check as well as failing finite().
bool nonNegative(const C& c) { return c.r >= 0.0f && c.g >= 0.0f && c.b >= 0.0f; }

// The smallest roughness the guard lets through: alpha^2 = 1.43e-14.
const float kSmoothest = std::sqrt(1.43e-14f);

// wo and wi whose half vector is (1, 0, cosThetaH) normalised and for which wo . h = c.
struct Pair {
    // When built by pairAbout, both directions are unit vectors, because c h and s y are
    // orthogonal and c^2 + s^2 = 1.
    V wo, wi;
};

// Works in double so that hx = sqrt(1 - hz^2) keeps its distance from 1 when cosThetaH is near
// 1e-8, and only rounds to float at the end. Because wo + wi = 2 c h, the half vector is h, and wo
// . h = c. For example, cosThetaH 1.05e-8 and c 1.2e-8 give wo.z = wi.z = c hz, about 1.26e-16.
Pair pairAbout(float cosThetaH, float c) {
    const double hz = cosThetaH, hx = std::sqrt(1.0 - hz * hz);
    const double s = std::sqrt(1.0 - double(c) * c);
    // wo = c h + s y, wi = 2 c h - wo = c h - s y.
    return {V(float(c * hx), float(s), float(c * hz)), V(float(c * hx), float(-s), float(c * hz))};
}

// The Ward densities themselves: both factors of exp(e) / denominator vanish together.
TEST(WardDensities, HalfVectorAtTheHorizonWithTheSmoothestLobeIsZeroNotNaN) {
    // alpha2, c and cosThetaH are passed straight to the density functions, and why is printed
    // when a check fails.
    struct Case {
        const char* why;
        float alpha2, c, cosThetaH;
    };
    const Case cases[] = {
        {"denominator 5e-38 * c rounds to 0 for c below 1.4e-8", 1.43e-14f, 1.2e-8f, 1.05e-8f},
        {"denominator subnormal (flushed to 0 where denormals are off)", 1.43e-14f, 0.1f, 1.05e-8f},
        {"c just above its guard", 1.43e-14f, 1.01e-8f, 1.01e-8f},
    };
    for (const Case& k : cases) {
        // In float, 1 - cos^2 rounds to 1 for cosThetaH 1.05e-8, so tanThetaH comes out near 1 /
        // 1.05e-8, about 9.5e7.
        const float tanThetaH = std::sqrt(1.0f - k.cosThetaH * k.cosThetaH) / k.cosThetaH;
        const float iso = mb::wardReflectionPdf(k.alpha2, k.c, k.cosThetaH, tanThetaH);
        // The expectation is an exact zero, so a NaN or any tiny leftover density fails.
        EXPECT_EQ(iso, 0.0f) << k.why;
        // The anisotropic density gets the same roughness on both axes, so it is checked on the
        // same round lobe as the isotropic one.
        const float a = std::sqrt(k.alpha2);
        const float aniso = mb::anisotropicWardReflectionPdf(a, a, k.c, k.cosThetaH, tanThetaH, 1.0f, 0.0f);
        EXPECT_EQ(aniso, 0.0f) << k.why;
    }
}

// rotation is copied into anisoRotation, and wo and wi are used in both orders by the test below.
struct DegenerateCase {
    std::string why;
    float alphaX, alphaY, rotation;
    V wo, wi;
};

// The cases mix the smoothest roughness the guard allows, axis lengths whose squares underflow or
// overflow in float, and view directions in or below the tangent plane.
std::vector<DegenerateCase> degenerateCases() {
    const Pair horizon = pairAbout(1.05e-8f, 1.2e-8f);
    // With c = 0.1, wo.y is about 0.995 and wo.z is about 1.05e-9, which is a wide pair whose half
    // vector still grazes the horizon.
    const Pair horizonWideC = pairAbout(1.05e-8f, 0.1f);
    std::vector<DegenerateCase> cases = {
        {"smoothest lobe, half vector 1e-8 above the horizon, c = 1.2e-8", kSmoothest, kSmoothest, 0.0f, horizon.wo,
         horizon.wi},
        {"smoothest lobe, half vector 1e-8 above the horizon, c = 0.1", kSmoothest, kSmoothest, 0.0f, horizonWideC.wo,
         horizonWideC.wi},
        {"smoothest lobe, mirror pair 1e-7 above the horizon: s.z^4 underflows", kSmoothest, kSmoothest, 0.0f,
         V(0.9999999f, 0.0f, 1e-7f), V(-0.9999999f, 0.0f, 1e-7f)},
        {"smoothest lobe, pair 1e-8 above the horizon, crossing", kSmoothest, kSmoothest, 0.0f,
         V(1.0f, 0.0f, 1.05e-8f), V(0.0f, 1.0f, 1e-9f)},
        {"axes 1e-25 and 1e12: alphaX^2 underflows to 0, mirror direction", 1e-25f, 1e12f, 0.0f,
         V(0.6f, 0.0f, 0.8f), V(-0.6f, 0.0f, 0.8f)},
        {"axes 1e-25 and 1e12, off the mirror direction", 1e-25f, 1e12f, 0.3f, V(0.6f, 0.0f, 0.8f),
         V(0.0f, 0.6f, 0.8f)},
        {"axes 1e-20 and 1e7, half vector at the horizon", 1e-20f, 1e7f, 0.0f, horizon.wo, horizon.wi},
        {"axes 1e7 and 1e-20, half vector at the horizon across the long axis", 1e7f, 1e-20f, 0.0f, horizon.wo,
         horizon.wi},
        {"huge roughness 1e18", 1e18f, 1e18f, 0.0f, V(0.6f, 0.0f, 0.8f), V(0.0f, 0.6f, 0.8f)},
        {"view in the tangent plane", 0.3f, 0.3f, 0.0f, V(1.0f, 0.0f, 0.0f), V(0.0f, 0.6f, 0.8f)},
        {"view below the horizon, light opposite", 0.01f, 0.01f, 0.0f, V(0.6f, 0.0f, -0.8f), V(-0.6f, 0.0f, 0.8f)},
    };
    return cases;
}

// eval, its density and sample from a grid of random numbers, for both Ward models.
TEST(WardModels, DegenerateInputsGiveFiniteNonNegativeOutputs) {
    const brdf::OrvIsotropicWardBRDF<V, C, float> isotropic;
    const brdf::OrvAnisotropicWardBRDF<V, C, float> anisotropic;
    // The numbers include 0 and the largest float below 1, so each sampler also meets both ends of
    // its input range.
    const float numbers[] = {0.0f, 1e-7f, 0.25f, 0.5f, 0.9999999f};
    for (const DegenerateCase& k : degenerateCases()) {
        Params p = whiteParams(k.alphaX);
        p.specularColor = C(0.7f, 0.3f, 0.1f);
        p.f0 = 0.04f;
        p.alphaX = k.alphaX;
        p.alphaY = k.alphaY;
        p.anisoRotation = k.rotation;
        // The isotropic model is exercised only on cases whose two axes are equal.
        const bool isotropicCase = k.alphaX == k.alphaY;
        // Both models are cast to their common base so that one initialiser list can hold them.
        for (const Model* m : {static_cast<const Model*>(&isotropic), static_cast<const Model*>(&anisotropic)}) {
            if (m == &isotropic && !isotropicCase) continue;
            const std::string name = (m == &isotropic ? "isotropic: " : "anisotropic: ") + k.why;
            // Each pair also runs with wo and wi swapped, so the below-horizon case is seen from
            // both sides.
            for (const Pair& pair : {Pair{k.wo, k.wi}, Pair{k.wi, k.wo}}) {
                C value, fresnel;
                // Starting the density at -1 makes an eval that never writes it fail the
                // non-negative check.
                float pdf = -1.0f;
                m->eval(value, &p, pair.wo, pair.wi, fresnel, pdf);
                EXPECT_TRUE(finite(value) && nonNegative(value)) << name << ": eval value " << value.r;
                EXPECT_TRUE(finite(fresnel)) << name;
                EXPECT_TRUE(std::isfinite(pdf) && pdf >= 0.0f) << name << ": eval density " << pdf;
                // A 5 by 5 grid gives 25 samples per direction order and per model.
                for (float u0 : numbers)
                    for (float u1 : numbers) {
                        // The third random number is held at 0.5.
                        const float u[3] = {u0, u1, 0.5f};
                        V wi;
                        C weight, sampleFresnel;
                        // samplePdf starts at -1 for the same reason as pdf above.
                        float samplePdf = -1.0f;
                        m->sample(wi, &p, u, pair.wo, sampleFresnel, samplePdf, weight);
                        EXPECT_TRUE(finite(wi) && finite(weight) && nonNegative(weight) && finite(sampleFresnel) &&
                                    std::isfinite(samplePdf) && samplePdf >= 0.0f)
                            << name << ": sample u " << u0 << " " << u1 << " weight " << weight.r << " pdf "
                            << samplePdf;
                    }
            }
        }
    }
}

}  // namespace
}  // namespace orv_test
