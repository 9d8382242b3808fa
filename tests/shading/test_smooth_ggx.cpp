// Smooth GGX lobes (alpha down to the roughness guard) against an independent reference:
// the textbook lobe in double precision and a visible-normal sampler with its own
// density, so that no expectation rests on the model's value, density or sampler.
//
// In single precision cos(theta_h) rounds to 1 within the lobe of a smooth surface (its
// spacing below 1 is 6e-8 while alpha^2 = 1e-6 at alpha = 1e-3): a lobe that takes
// sin^2(theta_h) as 1 - cos^2 loses its shape, and a sampler that draws cos(theta_h)
// clusters its half vectors on a few rings.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "brdf/EPGGXInstances.h"
#include "brdf/GGXInstances.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// ---------------------------------------------------------------- reference

struct D3 {
    double x, y, z;
};

D3 toDouble(const V& v) { return {v.x, v.y, v.z}; }
V toFloat(const D3& d) { return V(float(d.x), float(d.y), float(d.z)); }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 normalized(const D3& d) {
    const double k = 1.0 / std::sqrt(dot(d, d));
    return {d.x * k, d.y * k, d.z * k};
}

// A white GGX lobe (Fresnel 1) after Walter et al. 2007 and Heitz 2014/2018, in double
// precision, in the frame of its axes turned by `rotation` about the normal.
struct ReferenceLobe {
    double ax, ay, rotation;
    bool heightCorrelated;

    D3 toLobe(const D3& d) const {
        const double c = std::cos(rotation), s = std::sin(rotation);
        return {d.x * c - d.y * s, d.y * c + d.x * s, d.z};
    }
    D3 fromLobe(const D3& d) const {
        const double c = std::cos(rotation), s = std::sin(rotation);
        return {d.x * c + d.y * s, d.y * c - d.x * s, d.z};
    }
    double distribution(const D3& h) const {
        const double x = h.x / ax, y = h.y / ay;
        const double q = x * x + y * y + h.z * h.z;
        return 1.0 / (kPi * ax * ay * q * q);
    }
    double lambda(const D3& w) const {
        const double x = ax * w.x, y = ay * w.y;
        return 0.5 * (std::sqrt(1.0 + (x * x + y * y) / (w.z * w.z)) - 1.0);
    }
    double shadowing(const D3& o, const D3& i) const {
        if (heightCorrelated) return 1.0 / (1.0 + lambda(o) + lambda(i));
        return 1.0 / ((1.0 + lambda(o)) * (1.0 + lambda(i)));
    }
    // f(wo, wi) cos(wi) = D G / (4 mu_o).
    double value(const V& woF, const V& wiF) const {
        const D3 o = toLobe(toDouble(woF)), i = toLobe(toDouble(wiF));
        if (o.z <= 0.0 || i.z <= 0.0) return 0.0;
        const D3 h = normalized({o.x + i.x, o.y + i.y, o.z + i.z});
        return distribution(h) * shadowing(o, i) / (4.0 * o.z);
    }
    // Density of wi when h is drawn with density D(h) cos(theta_h) and wo reflected
    // about it, the sampling the models state.
    double halfVectorDensity(const V& woF, const V& wiF) const {
        const D3 o = toLobe(toDouble(woF)), i = toLobe(toDouble(wiF));
        const D3 h = normalized({o.x + i.x, o.y + i.y, o.z + i.z});
        return distribution(h) * std::fabs(h.z) / (4.0 * std::fabs(dot(o, h)));
    }
    // Visible-normal sample (Heitz 2018) for view wo; density G1(wo) D(h) / (4 mu_o).
    D3 sampleVisible(const V& woF, double u0, double u1, double& density) const {
        const D3 o = toLobe(toDouble(woF));
        const D3 vh = normalized({ax * o.x, ay * o.y, o.z});
        const double lensq = vh.x * vh.x + vh.y * vh.y;
        const D3 t1 = lensq > 0.0 ? D3{-vh.y / std::sqrt(lensq), vh.x / std::sqrt(lensq), 0.0} : D3{1.0, 0.0, 0.0};
        const D3 t2{vh.y * t1.z - vh.z * t1.y, vh.z * t1.x - vh.x * t1.z, vh.x * t1.y - vh.y * t1.x};
        const double r = std::sqrt(u0), phi = 2.0 * kPi * u1;
        const double p1 = r * std::cos(phi);
        const double s = 0.5 * (1.0 + vh.z);
        const double p2 = (1.0 - s) * std::sqrt(1.0 - p1 * p1) + s * r * std::sin(phi);
        const double p3 = std::sqrt(std::max(0.0, 1.0 - p1 * p1 - p2 * p2));
        const D3 nh{p1 * t1.x + p2 * t2.x + p3 * vh.x, p1 * t1.y + p2 * t2.y + p3 * vh.y,
                    p1 * t1.z + p2 * t2.z + p3 * vh.z};
        const D3 h = normalized({ax * nh.x, ay * nh.y, std::max(0.0, nh.z)});
        const double c = dot(o, h);
        const D3 i{2.0 * c * h.x - o.x, 2.0 * c * h.y - o.y, 2.0 * c * h.z - o.z};
        density = distribution(h) / ((1.0 + lambda(o)) * 4.0 * o.z);
        return fromLobe(i);
    }
};

// ---------------------------------------------------------------- lobes under test

struct SmoothCase {
    std::string name;
    std::shared_ptr<const Model> model;
    bool anisotropic;        // alphaY = 2 alphaX, axes turned by 0.6
    bool heightCorrelated;   // the Smith term of the model
    bool singleScattering;   // no compensation: the reference value is the whole lobe
};

template <int Mode, class Smith, class Policy>
using EP = brdf::EPGGXClasses<std::integral_constant<int, Mode>, brdf::TypeTag<Smith>, brdf::TypeTag<Policy>>;

std::vector<SmoothCase> smoothCases() {
    using HC = brdf::SmithHeightCorrelated;
    using Sep = brdf::SmithSeparable;
    return {
        {"IsotropicGGX", std::make_shared<brdf::IsotropicGGXBRDF<V, C, float>>(), false, false, true},
        {"AnisotropicGGX", std::make_shared<brdf::AnisotropicGGXBRDF<V, C, float>>(), true, false, true},
        {"IsotropicEPGGX_None", std::make_shared<EP<1, HC, brdf::PolicyNone>::Isotropic>(), false, true, true},
        {"IsotropicEPGGX_Separable_None", std::make_shared<EP<0, Sep, brdf::PolicyNone>::Isotropic>(), false, false,
         true},
        {"AnisotropicEPGGX_None", std::make_shared<EP<1, HC, brdf::PolicyNone>::Anisotropic>(), true, true, true},
        {"IsotropicEPGGX_Tabulated", std::make_shared<EP<0, HC, brdf::PolicyTabulated>::Isotropic>(), false, true,
         false},
        {"AnisotropicEPGGX_KullaConty", std::make_shared<EP<1, HC, brdf::PolicyKullaConty>::Anisotropic>(), true, true,
         false},
    };
}

Params paramsFor(const SmoothCase& c, float alpha) {
    return c.anisotropic ? whiteAnisotropicParams(alpha, 2.0f * alpha, 0.6f) : whiteParams(alpha);
}

ReferenceLobe referenceFor(const SmoothCase& c, float alpha) {
    const Params p = paramsFor(c, alpha);
    return {p.alphaX, p.alphaY, p.anisoRotation, c.heightCorrelated};
}

V viewAt(double degrees) { return directionFromAngles(degrees * kDeg, 0.4); }

const double kViews[] = {0.0, 30.0, 60.0, 85.0};
const float kSmoothRoughness[] = {1e-4f, 2e-4f, 3.5e-4f, 5e-4f, 1e-3f, 2e-3f, 5e-3f};

std::string where(const SmoothCase& c, float alpha, double view) {
    return c.name + ", alpha " + std::to_string(alpha) + ", view " + std::to_string(view) + " deg";
}

// ---------------------------------------------------------------- checks

// The model's eval at directions drawn by the reference sampler, against the textbook
// value and the density of the stated half-vector sampling, both in double precision.
TEST(SmoothGGX, EvalMatchesTheTextbookLobeInDoublePrecision) {
    for (const SmoothCase& c : smoothCases())
        for (float alpha : kSmoothRoughness)
            for (double view : kViews) {
                const Params p = paramsFor(c, alpha);
                const ReferenceLobe ref = referenceFor(c, alpha);
                const V wo = viewAt(view);
                Rng rng(7);
                double worstValue = 0.0, worstDensity = 0.0;
                for (int n = 0; n < 500; ++n) {
                    double density = 0.0;
                    const V wi = toFloat(ref.sampleVisible(wo, rng.uniform(), rng.uniform(), density));
                    const double expected = ref.value(wo, wi);
                    if (!(wi.z > 0.0f) || !(expected > 0.0)) continue;
                    C value, fresnel;
                    float pdf = 0.0f;
                    c.model->eval(value, &p, wo, wi, fresnel, pdf);
                    if (c.singleScattering)
                        worstValue = std::max(worstValue, std::fabs(value.r / expected - 1.0));
                    worstDensity = std::max(worstDensity, std::fabs(pdf / ref.halfVectorDensity(wo, wi) - 1.0));
                }
                EXPECT_LT(worstValue, 1e-3) << where(c, alpha, view);
                EXPECT_LT(worstDensity, 1e-3) << where(c, alpha, view);
            }
}

// Down to the smallest roughness the guard lets through, the lobe is not empty and a
// drawn direction carries the value and density that eval reports for it; below the
// guard there is no lobe for eval and sample alike.
TEST(SmoothGGX, EvalAgreesWithSampleDownToTheRoughnessGuard) {
    const float roughness[] = {2e-7f, 1e-6f, 1e-5f, 1e-4f, 3e-4f, 5e-4f, 1e-3f, 2e-3f, 5e-3f};
    for (const SmoothCase& c : smoothCases()) {
        for (float alpha : roughness)
            for (double view : {0.0, 30.0, 60.0}) {
                const Params p = paramsFor(c, alpha);
                const V wo = viewAt(view);
                const int samples = 1000;
                const ConsistencyResult r = checkEvalMatchesSample(*c.model, p, wo, samples, 11, 1e-3);
                EXPECT_EQ(r.mismatches, 0) << where(c, alpha, view) << ": " << r.firstMismatch;
                EXPECT_GT(r.accepted, samples * 95 / 100) << where(c, alpha, view);
                // A white near-mirror reflects almost everything it receives.
                Rng rng(13);
                double sum = 0.0;
                for (int n = 0; n < samples; ++n) {
                    const float u[3] = {rng.uniform(), rng.uniform(), rng.uniform()};
                    V wi;
                    C fresnel, weight;
                    float pdf = 0.0f;
                    c.model->sample(wi, &p, u, wo, fresnel, pdf, weight);
                    if (pdf > 0.0f) sum += weight.r;
                }
                EXPECT_GT(sum / samples, 0.95) << where(c, alpha, view);
            }
        // alphaX * alphaY below the guard: nothing to evaluate and nothing drawn.
        const Params p = paramsFor(c, 5e-8f);
        const V wo = viewAt(30.0);
        const float u[3] = {0.3f, 0.7f, 0.5f};
        V wi;
        C fresnel, weight, value;
        float samplePdf = -1.0f, evalPdf = -1.0f;
        c.model->sample(wi, &p, u, wo, fresnel, samplePdf, weight);
        c.model->eval(value, &p, wo, V(-wo.x, -wo.y, wo.z), fresnel, evalPdf);
        EXPECT_EQ(samplePdf, 0.0f) << c.name;
        EXPECT_EQ(evalPdf, 0.0f) << c.name;
        EXPECT_EQ(value.r, 0.0f) << c.name;
    }
}

// The samplers draw the stated half vectors: h along (ax sqrt(u) cos(2 pi v),
// ay sqrt(u) sin(2 pi v), sqrt(1 - u)), u picking the polar angle (u0 for the isotropic
// lobes, u1 for the anisotropic ones) and v the azimuth. Checked on the half vector of
// the returned direction, in double precision. A sampler that draws cos(theta_h) rounds
// it to a few values within a smooth lobe and draws rings; the furnace cannot see that,
// since the weights of a smooth lobe hardly vary over it.
TEST(SmoothGGX, SamplersDrawTheStatedHalfVectors) {
    for (const SmoothCase& c : smoothCases())
        for (float alpha : {5e-4f, 1e-3f, 2e-3f, 5e-3f})
            for (double view : {0.0, 30.0}) {
                const Params p = paramsFor(c, alpha);
                const ReferenceLobe ref = referenceFor(c, alpha);
                const V wo = viewAt(view);
                double worst = 0.0;
                for (int i = 1; i < 20; ++i)
                    for (int j = 0; j < 8; ++j) {
                        const float uPolar = i / 20.0f, uAzimuth = (j + 0.3f) / 8.0f;
                        const float u[3] = {c.anisotropic ? uAzimuth : uPolar, c.anisotropic ? uPolar : uAzimuth,
                                            0.5f};
                        V wi;
                        C fresnel, weight;
                        float pdf = 0.0f;
                        c.model->sample(wi, &p, u, wo, fresnel, pdf, weight);
                        const D3 o = toDouble(wo), d = toDouble(wi);
                        const D3 h = ref.toLobe(normalized({o.x + d.x, o.y + d.y, o.z + d.z}));
                        const double phi = 2.0 * kPi * double(uAzimuth);
                        const D3 stated = normalized({ref.ax * std::sqrt(double(uPolar)) * std::cos(phi),
                                                      ref.ay * std::sqrt(double(uPolar)) * std::sin(phi),
                                                      std::sqrt(1.0 - double(uPolar))});
                        const double tangent = std::hypot(stated.x, stated.y);
                        worst = std::max(worst, std::hypot(h.x - stated.x, h.y - stated.y) / tangent);
                    }
                EXPECT_LT(worst, 2e-3) << where(c, alpha, view);
            }
}

// White furnace with two estimators: the model's eval over directions drawn by the
// reference sampler and by cosine-weighted sampling, combined with their own densities
// (balance heuristic; it trusts neither the model's density nor its sampler), and the mean
// weight of the model's own samples (what a renderer sees). The first must match the
// textbook albedo, the second the first. A compensated lobe adds a broad
// multiple-scattering part that its narrow sampler meets only rarely, so its mean weight
// converges too slowly to compare; its sampler is the one of the uncompensated lobes.
TEST(SmoothGGX, WhiteFurnaceAgreesWithAnIndependentEstimate) {
    for (const SmoothCase& c : smoothCases())
        for (float alpha : kSmoothRoughness)
            for (double view : kViews) {
                const Params p = paramsFor(c, alpha);
                const ReferenceLobe ref = referenceFor(c, alpha);
                const V wo = viewAt(view);
                const int grid = 96;
                const double n = double(grid) * grid;
                double independent = 0.0, textbook = 0.0, sampled = 0.0;
                auto combine = [&](const V& wi, double visibleDensity) {
                    if (!(wi.z > 0.0f)) return;
                    const double mis = visibleDensity + wi.z / kPi;
                    C value, fresnel;
                    float pdf = 0.0f;
                    c.model->eval(value, &p, wo, wi, fresnel, pdf);
                    independent += value.r / mis;
                    textbook += ref.value(wo, wi) / mis;
                };
                Rng rng(17);
                for (int i = 0; i < grid; ++i)
                    for (int j = 0; j < grid; ++j) {
                        const double u0 = (i + rng.uniform()) / grid, u1 = (j + rng.uniform()) / grid;
                        double density = 0.0;
                        const V visible = toFloat(ref.sampleVisible(wo, u0, u1, density));
                        combine(visible, density);
                        const double r = std::sqrt(u0), phi = 2.0 * kPi * u1;
                        const V cosine = toFloat({r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0 - u0)});
                        double cosineVisibleDensity = 0.0;
                        if (cosine.z > 0.0f) {
                            // Density of the reference sampler at this direction: G1(wo) D(h) / (4 mu_o).
                            const D3 o = ref.toLobe(toDouble(wo)), l = ref.toLobe(toDouble(cosine));
                            const D3 h = normalized({o.x + l.x, o.y + l.y, o.z + l.z});
                            cosineVisibleDensity = dot(o, h) > 0.0 ? ref.distribution(h) /
                                                                         ((1.0 + ref.lambda(o)) * 4.0 * o.z)
                                                                   : 0.0;
                        }
                        combine(cosine, cosineVisibleDensity);
                        const float u[3] = {float(u0), float(u1), 0.5f};
                        V drawn;
                        C fresnel, weight;
                        float pdf = 0.0f;
                        c.model->sample(drawn, &p, u, wo, fresnel, pdf, weight);
                        if (pdf > 0.0f) sampled += weight.r;
                    }
                independent /= n;
                textbook /= n;
                sampled /= n;
                if (c.singleScattering) {
                    EXPECT_NEAR(independent, textbook, 1e-3) << where(c, alpha, view);
                    EXPECT_NEAR(sampled, independent, 3e-3) << where(c, alpha, view);
                } else {
                    // Measured at most 0.0062 from 1 (Kulla-Conty's fits at 85 degrees).
                    EXPECT_NEAR(independent, 1.0, 0.01) << where(c, alpha, view);
                }
                EXPECT_LE(independent, 1.005) << where(c, alpha, view);
            }
}

}  // namespace
}  // namespace orv_test
