// Clear-coat transmission models against textbook optics: Snell's law, the critical angle,
// the unpolarised Fresnel equations (all in double precision), the round trip through the
// coat, and reciprocity of the two-way transmittance.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vray/simd.h>

#include "transmission/CCTransmissionModel.h"

namespace {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
namespace tr = plugins::common::transmission;
using Model = tr::CCTransmissionModelT<V, C, float>;
using Refractive = tr::RefractiveCCTModel<V, C, float>;
using Orv18 = tr::RefractiveCCTModelOrv18<V, C, float>;
using NonRefractive = tr::NonRefractiveCCTModel<V, C, float>;

constexpr double kPi = 3.14159265358979323846;

const Refractive kRefractive;
const Orv18 kOrv18;
const NonRefractive kNonRefractive;

// A tilted coat normal, so that no test depends on the normal being an axis.
V coatNormal() { return VUtils::simd::normalize(V(0.3f, -0.2f, 0.9f)); }

// Unit direction at polar angle theta from n, azimuth phi about it.
V around(const V& n, double theta, double phi) {
    const V a = std::fabs(n.x) < 0.9f ? V(1.0f, 0.0f, 0.0f) : V(0.0f, 1.0f, 0.0f);
    const V t = VUtils::simd::normalize(VUtils::simd::cross(a, n));
    const V b = VUtils::simd::cross(n, t);
    return t * float(std::sin(theta) * std::cos(phi)) + b * float(std::sin(theta) * std::sin(phi)) +
           n * float(std::cos(theta));
}

double dot3d(const V& a, const V& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
double len3d(const V& a) { return std::sqrt(dot3d(a, a)); }

// Textbook unpolarised Fresnel reflectance from index n1 into n2 at incident angle cosI.
// Returns 1 beyond the critical angle.
double textbookReflectance(double n1, double n2, double cosI) {
    const double sinT = n1 / n2 * std::sqrt(std::max(0.0, 1.0 - cosI * cosI));
    if (sinT >= 1.0) return 1.0;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
    const double rp = (n1 * cosT - n2 * cosI) / (n1 * cosT + n2 * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

TEST(ClearCoatModels, KindAndDensityScalingPerClass) {
    struct Case {
        const Model* model;
        int kind, scales;
        const char* why;
    };
    const Case cases[] = {
        {&kRefractive, 1, 1, "refracts; callers scale the density by the squared index ratio"},
        {&kOrv18, 1, 0, "refracts; the ratio goes into the weight instead"},
        {&kNonRefractive, 2, 0, "attenuates only; no ratio applies"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.model->kind(), c.kind) << c.why;
        EXPECT_EQ(c.model->scalesPdfByEtaSquared(), c.scales) << c.why;
    }
}

TEST(ClearCoatModels, IndexOneIsTheIdentityForRefractingModels) {
    const V n = coatNormal();
    const V directions[] = {around(n, 0.3, 1.0), around(n, 1.5, 2.0), around(n, 2.5, 0.5)};
    for (const Model* m : {static_cast<const Model*>(&kRefractive), static_cast<const Model*>(&kOrv18)}) {
        for (const V& d0 : directions) {
            for (int out = 0; out < 2; ++out) {
                V d = d0;
                float t = -1.0f, ratio = 7.0f;
                const bool ok = out ? m->refractOut(n, 1.0f, n, d, t, &ratio) : m->refractIn(n, 1.0f, n, d, t, &ratio);
                EXPECT_TRUE(ok) << "even below the coat nothing is crossed";
                EXPECT_EQ(t, 1.0f);
                EXPECT_EQ(ratio, 7.0f) << "the cosine ratio is left as it was";
                EXPECT_EQ(d.x, d0.x);
                EXPECT_EQ(d.y, d0.y);
                EXPECT_EQ(d.z, d0.z);
            }
        }
    }
    V a = around(n, 0.4, 0.0), b = around(n, 0.9, 2.0);
    float ratio = 0.0f;
    EXPECT_EQ(kOrv18.twoWayTransmittance(n, 1.0f, n, a, b, ratio), 1.0f);
    EXPECT_EQ(kNonRefractive.fresnelTransmittance(n, 1.0f, 1.0f, around(n, 1.56, 0.0)), 1.0f)
        << "equal indices transmit everything, even at grazing";
}

TEST(ClearCoatModels, NormalIncidenceTransmitsNinetySixPercent) {
    const V n = coatNormal();
    for (const Model* m : {static_cast<const Model*>(&kRefractive), static_cast<const Model*>(&kOrv18),
                           static_cast<const Model*>(&kNonRefractive)}) {
        for (int out = 0; out < 2; ++out) {
            V d = n;
            float t = 0.0f, ratio = 0.0f;
            const bool ok = out ? m->refractOut(n, 1.5f, n, d, t, &ratio) : m->refractIn(n, 1.5f, n, d, t, &ratio);
            ASSERT_TRUE(ok);
            EXPECT_NEAR(t, 0.96f, 1e-6f) << "R = ((1.5 - 1) / (1.5 + 1))^2 = 0.04";
            EXPECT_NEAR(ratio, 1.0f, 1e-6f);
            EXPECT_NEAR(len3d(d - n), 0.0, 1e-6);
        }
    }
}

// Snell's law and the Fresnel transmittance over a grid of angles and indices, both ways.
TEST(ClearCoatModels, RefractionFollowsSnellAndFresnelOverAGrid) {
    const V n = coatNormal();
    const float indices[] = {1.05f, 1.33f, 1.5f, 1.9f, 2.6f};
    int checked = 0;
    for (float eta : indices) {
        const double critical = std::asin(1.0 / eta);
        for (int i = 0; i <= 40; ++i) {
            const double theta = (i + 0.5) / 41.0 * (0.5 * kPi);   // up to grazing
            const V d0 = around(n, theta, 0.37 * i);
            // In: from air (index 1) into the coat; never total internal reflection.
            {
                V d = d0;
                float t = 0.0f, ratio = 0.0f;
                ASSERT_TRUE(kRefractive.refractIn(n, eta, n, d, t, &ratio)) << "eta " << eta << " theta " << theta;
                const double sinT = std::sin(theta) / eta;
                const double cosT = std::sqrt(1.0 - sinT * sinT);
                EXPECT_NEAR(dot3d(d, n), cosT, 2e-5);
                EXPECT_NEAR(len3d(d), 1.0, 2e-5);
                // In the plane of incidence, on the same side of the normal.
                const V tanIn = d0 - n * float(dot3d(d0, n));
                const V tanOut = d - n * float(dot3d(d, n));
                EXPECT_NEAR(dot3d(tanOut, tanIn), len3d(tanIn) * len3d(tanOut), 2e-5);
                EXPECT_NEAR(len3d(tanOut), sinT, 2e-5);
                EXPECT_NEAR(t, 1.0 - textbookReflectance(1.0, eta, std::cos(theta)), 2e-5);
                EXPECT_NEAR(ratio, std::cos(theta) / cosT, 2e-4 * std::cos(theta) / cosT + 1e-5);
            }
            // Out: from the coat into air; fails beyond the critical angle.
            {
                V d = d0;
                float t = 0.5f, ratio = 0.0f;
                const bool ok = kRefractive.refractOut(n, eta, n, d, t, &ratio);
                if (std::fabs(theta - critical) < 1e-4) continue;  // too close to call in float
                if (theta > critical) {
                    EXPECT_FALSE(ok) << "total internal reflection at " << theta << " > " << critical;
                    EXPECT_EQ(t, 0.0f);
                    EXPECT_NEAR(len3d(d - d0), 0.0, 0.0) << "a failed crossing leaves the direction alone";
                } else {
                    ASSERT_TRUE(ok) << "eta " << eta << " theta " << theta;
                    const double sinT = std::sin(theta) * eta;
                    EXPECT_NEAR(dot3d(d, n), std::sqrt(1.0 - sinT * sinT), 5e-4);
                    EXPECT_NEAR(t, 1.0 - textbookReflectance(eta, 1.0, std::cos(theta)), 5e-4);
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 150);
}

TEST(ClearCoatModels, InThenOutReturnsTheOriginalDirection) {
    const V n = coatNormal();
    for (float eta : {1.2f, 1.5f, 2.2f}) {
        for (int i = 0; i < 60; ++i) {
            const V d0 = around(n, (i + 0.5) / 60.0 * 1.55, 0.9 * i);
            for (const Model* m : {static_cast<const Model*>(&kRefractive), static_cast<const Model*>(&kOrv18),
                                   static_cast<const Model*>(&kNonRefractive)}) {
                V d = d0;
                float tIn = 0.0f, tOut = 0.0f, rIn = 0.0f, rOut = 0.0f;
                ASSERT_TRUE(m->refractIn(n, eta, n, d, tIn, &rIn));
                ASSERT_TRUE(m->refractOut(n, eta, n, d, tOut, &rOut));
                EXPECT_NEAR(len3d(d - d0), 0.0, 5e-5) << "eta " << eta << " at " << i;
                // Fresnel transmittance is the same both ways; so is the outside/inside ratio
                // (near grazing the inside cosine carries float rounding of the outside one).
                EXPECT_NEAR(tIn, tOut, 1e-4);
                EXPECT_NEAR(rIn, rOut, 1e-3 * rIn);
            }
        }
    }
}

TEST(ClearCoatModels, DirectionsBelowOrGrazingTheCoat) {
    // An axis normal, so that the cosines below are exact.
    const V n(0.0f, 0.0f, 1.0f);
    auto at = [](double cosine) {
        const float s = float(std::sqrt(1.0 - cosine * cosine));
        return V(0.6f * s, 0.8f * s, float(cosine));
    };
    struct Case {
        double cosine;
        const char* why;
    };
    const Case below[] = {{0.0, "in the tangent plane"}, {-0.3, "below the coat"}, {-1.0, "straight down"}};
    for (const Case& c : below) {
        const V d0 = at(c.cosine);
        for (const Model* m : {static_cast<const Model*>(&kRefractive), static_cast<const Model*>(&kOrv18)}) {
            V d = d0;
            float t = 0.5f;
            EXPECT_FALSE(m->refractIn(n, 1.5f, n, d, t, nullptr)) << c.why;
            EXPECT_EQ(t, 0.0f) << c.why;
            EXPECT_EQ(len3d(d - d0), 0.0) << c.why;
            t = 0.5f;
            EXPECT_FALSE(m->refractOut(n, 1.5f, n, d, t, nullptr)) << c.why;
            EXPECT_EQ(t, 0.0f) << c.why;
        }
        EXPECT_EQ(kRefractive.fresnelTransmittance(n, 1.0f, 1.5f, d0), 0.0f) << c.why;
    }
    // Just above the horizon, but below the grazing limit of 0.008.
    const V grazing = at(0.007);
    EXPECT_EQ(kRefractive.fresnelTransmittance(n, 1.0f, 1.5f, grazing), 0.0f);
    // The attenuating coat still answers true there, with nothing transmitted.
    V d = grazing;
    float t = 0.5f, ratio = 0.0f;
    EXPECT_TRUE(kNonRefractive.refractIn(n, 1.5f, n, d, t, &ratio));
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(ratio, 1.0f);
    EXPECT_EQ(len3d(d - grazing), 0.0);
}

TEST(ClearCoatModels, NonRefractiveCoatAttenuatesWithoutBending) {
    const V n = coatNormal();
    for (int i = 0; i < 20; ++i) {
        const double theta = (i + 0.5) / 20.0 * 1.5;
        const V d0 = around(n, theta, 0.3 * i);
        V d = d0;
        float t = 0.0f, ratio = 0.0f;
        ASSERT_TRUE(kNonRefractive.refractIn(n, 1.6f, n, d, t, &ratio));
        EXPECT_EQ(len3d(d - d0), 0.0);
        EXPECT_EQ(ratio, 1.0f);
        EXPECT_NEAR(t, 1.0 - textbookReflectance(1.0, 1.6, std::cos(theta)), 2e-5);
    }
}

TEST(ClearCoatModels, TwoWayTransmittancePerModel) {
    const V n = coatNormal();
    const float eta = 1.5f;
    for (int i = 0; i < 30; ++i) {
        const double t1 = (i + 0.5) / 30.0 * 1.5, t2 = 1.5 - t1 * 0.8;
        const V a0 = around(n, t1, 0.2 * i), b0 = around(n, t2, 1.0 + 0.5 * i);
        const double expectedRefractive = (1.0 - textbookReflectance(1.0, eta, std::cos(t1))) *
                                          (1.0 - textbookReflectance(1.0, eta, std::cos(t2))) * std::cos(t1) /
                                          std::sqrt(1.0 - std::pow(std::sin(t1) / eta, 2.0));
        V a = a0, b = b0;
        float ratio = 0.0f;
        const float refractive = kRefractive.twoWayTransmittance(n, eta, n, a, b, ratio);
        EXPECT_NEAR(refractive, expectedRefractive, 2e-4 * expectedRefractive);
        EXPECT_GT(dot3d(a, n), dot3d(a0, n) - 1e-6) << "dir1 is replaced by its inside direction";
        a = a0;
        b = b0;
        const float orv18 = kOrv18.twoWayTransmittance(n, eta, n, a, b, ratio);
        EXPECT_NEAR(orv18, refractive / (eta * eta), 1e-6) << "the same divided by the squared index";
        a = a0;
        b = b0;
        ratio = 0.0f;
        const float attenuating = kNonRefractive.twoWayTransmittance(n, eta, n, a, b, ratio);
        EXPECT_NEAR(attenuating,
                    (1.0 - textbookReflectance(1.0, eta, std::cos(t1))) * (1.0 - textbookReflectance(1.0, eta, std::cos(t2))),
                    2e-5);
        EXPECT_EQ(ratio, 1.0f);
        EXPECT_EQ(len3d(a - a0), 0.0);
    }
    // Either direction below the coat: nothing passes, and the ratio is not written.
    V a = around(n, 0.5, 0.0), b = around(n, 2.0, 0.0);
    float ratio = 3.0f;
    EXPECT_EQ(kRefractive.twoWayTransmittance(n, eta, n, a, b, ratio), 0.0f);
    EXPECT_EQ(ratio, 3.0f);
}

// The coat's two crossings make a reciprocal layer: the transmittance over the outside/inside
// cosine ratio of the first direction, f = T(d1, d2) / ratio(d1), does not change when the
// two directions swap (the base lobe sees inside cosines, so this is what a reciprocal base
// sees). Using the ratio of the wrong direction, or the reflectance of one crossing twice,
// breaks it.
TEST(ClearCoatModels, TwoWayTransmittanceIsReciprocal) {
    const V n = coatNormal();
    int pairs = 0;
    for (float eta : {1.3f, 1.5f, 2.0f}) {
        for (int i = 0; i < 40; ++i) {
            const V a0 = around(n, (i * 7 % 40 + 0.5) / 40.0 * 1.5, 0.31 * i);
            const V b0 = around(n, (i * 13 % 40 + 0.5) / 40.0 * 1.5, 2.0 + 0.17 * i);
            for (const Model* m : {static_cast<const Model*>(&kRefractive), static_cast<const Model*>(&kOrv18)}) {
                V a = a0, b = b0;
                float rab = 0.0f, rba = 0.0f;
                const float tab = m->twoWayTransmittance(n, eta, n, a, b, rab);
                a = a0;
                b = b0;
                const float tba = m->twoWayTransmittance(n, eta, n, b, a, rba);
                ASSERT_GT(tab, 0.0f);
                ASSERT_GT(tba, 0.0f);
                EXPECT_NEAR(tab / rab, tba / rba, 1e-4 * (tab / rab));
                ++pairs;
            }
        }
    }
    EXPECT_EQ(pairs, 240);
}

}  // namespace
