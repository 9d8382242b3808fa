// The Charlie sheen lobe judged by quadrature of its value (no trust in its own
// density): it never reflects more than it receives, down to the roughness floor and
// up to grazing views, and it keeps the textbook lobe where the fitted shadowing holds.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "HemisphereQuadrature.h"
#include "brdf/CharlieSheen.h"
#include "brdf/Diffuse.h"

namespace orv_test {
namespace {

namespace brdf = plugins::common::brdf;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

Params sheenParams(float roughness) {
    Params p = whiteParams(0.5f);
    p.sheenRoughness = roughness;
    return p;
}

V viewAt(double degrees) { return directionFromAngles(degrees * kDeg, 0.0); }

// The estimator itself: a Lambertian lobe reflects exactly what arrives, at every view.
TEST(HemisphereQuadrature, LambertianLobeReflectsExactlyOne) {
    const brdf::OrvDiffuseBRDFT<V, C, float> diffuse;
    for (double view : {0.0, 60.0, 89.9}) EXPECT_NEAR(hemisphereAlbedo(diffuse, whiteParams(0.5f), viewAt(view)), 1.0, 1e-5);
}

// Roughness 0 is the floor (1e-3) of the distribution. Before the shadowing was bounded
// below, the fitted Lambda fell to 13 % of the true one at the floor and a grazing view
// reflected 6.0 at r <= 1e-3, 2.1 at 0.01, 1.33 at 0.03, 1.10 at 0.05 (89.9 degrees).
// Measured now: at most 0.971 up to 89.9 degrees and 0.993 at 89.98 (r = 0.05).
TEST(SheenWhiteFurnace, NoViewOrRoughnessReflectsMoreThanArrives) {
    const brdf::CharlieSheenBRDF<V, C, float> sheen(true);
    const float roughness[] = {0.0f, 1e-3f, 3e-3f, 0.01f, 0.03f, 0.05f, 0.07f, 0.1f, 0.2f, 0.45f, 0.7f, 1.0f};
    const double views[] = {0.0, 30.0, 60.0, 75.0, 85.0, 88.0, 89.0, 89.5, 89.7, 89.9, 89.98};
    for (float r : roughness)
        for (double view : views) {
            const double e = hemisphereAlbedo(sheen, sheenParams(r), viewAt(view));
            EXPECT_LE(e, 1.0 + 1e-3) << "roughness " << r << ", view " << view << " deg";
        }
}

// Cloth keeps its rim: bounding the shadowing must not darken a smooth sheen at grazing
// views, where an exact Smith term gives it about 0.86 of the incident light.
TEST(SheenWhiteFurnace, SmoothSheenStillShinesAtGrazingViews) {
    const brdf::CharlieSheenBRDF<V, C, float> sheen(true);
    for (float r : {1e-3f, 0.01f, 0.03f})
        EXPECT_GE(hemisphereAlbedo(sheen, sheenParams(r), viewAt(89.9)), 0.8) << "roughness " << r;
}

// Textbook Charlie lobe in double precision: D = (2 + 1/r) sin^(1/r)(theta_h) / (2 pi),
// G = 1 / (1 + Lambda(mu_o) + Lambda(mu_i)) with the published fit of Lambda.
double textbookLambda(double x, double r) {
    auto fit = [r](double c) {
        const double t = (1.0 - r) * (1.0 - r), s = 1.0 - t;
        const double a = 21.5473 * s + 25.3245 * t, b = 3.82987 * s + 3.32435 * t, cc = 0.19823 * s + 0.16801 * t;
        const double d = -1.9776 * s - 1.27393 * t, e = -4.32054 * s - 4.85967 * t;
        return a / (1.0 + b * std::pow(c, cc)) + d * c + e;
    };
    return x < 0.5 ? std::exp(fit(x)) : std::exp(2.0 * fit(0.5) - fit(1.0 - x));
}

double textbookSheen(const V& wo, const V& wi, double r) {
    const double hx = double(wo.x) + wi.x, hy = double(wo.y) + wi.y, hz = double(wo.z) + wi.z;
    const double sin2 = (hx * hx + hy * hy) / (hx * hx + hy * hy + hz * hz);
    const double d = (2.0 + 1.0 / r) * std::pow(sin2, 0.5 / r) / (2.0 * 3.14159265358979323846);
    const double g = 1.0 / (1.0 + textbookLambda(wo.z, r) + textbookLambda(wi.z, r));
    return g * d / (4.0 * wo.z);
}

// From r = 0.1 on the fit is within a few per cent of the true Lambda, and the lobe
// is the textbook one, to single precision.
TEST(Sheen, IsTheTextbookLobeWhereTheFitHolds) {
    const brdf::CharlieSheenBRDF<V, C, float> sheen(true);
    for (float r : {0.1f, 0.2f, 0.45f, 0.7f, 1.0f})
        for (double thetaO : {0.0, 30.0, 60.0, 80.0, 87.0})
            for (double thetaI : {10.0, 45.0, 70.0, 85.0})
                for (double phi : {0.0, 90.0, 160.0}) {
                    const V wo = viewAt(thetaO);
                    const V wi = directionFromAngles(thetaI * kDeg, phi * kDeg);
                    const Params p = sheenParams(r);
                    C value, fresnel;
                    float pdf = 0.0f;
                    sheen.eval(value, &p, wo, wi, fresnel, pdf);
                    const double expected = textbookSheen(wo, wi, r);
                    EXPECT_NEAR(value[0], expected, 2e-4 * expected + 1e-7)
                        << "r " << r << ", view " << thetaO << ", light " << thetaI << ", azimuth " << phi;
                }
}

// ---------------------------------------------------------------- layering

// Sheen over a white Lambertian base, the way the layering combines them: the sheen's
// value plus the base scaled by layerAttenuation(wo, wi).
class SheenOverDiffuse : public Model {
public:
    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, float& pdf) const override {
        C sheenValue, base;
        sheen_.eval(sheenValue, params, wo, wi, fresnel, pdf);
        diffuse_.eval(base, params, wo, wi, fresnel, pdf);
        result = sheenValue + base * sheen_.layerAttenuation(params, wo, wi);
    }
    void sample(V& direction, const Params* params, const float* u, const V& wo, C& fresnel, float& pdf,
                C& weight) const override {
        diffuse_.sample(direction, params, u, wo, fresnel, pdf, weight);
    }

private:
    brdf::CharlieSheenBRDF<V, C, float> sheen_{true};
    brdf::OrvDiffuseBRDFT<V, C, float> diffuse_;
};

// The table tells how much the sheen takes; if it tells less than the lobe reflects, the
// base shows through too strongly and the pair reflects more than arrives. Measured with
// a table that did not belong to the lobe: up to 1.165 (r = 8/15, 89 degrees), 1.16 at
// r = 0.03; now at most 0.9998.
TEST(SheenOverDiffuseWhiteFurnace, ReflectsAtMostWhatArrives) {
    const SheenOverDiffuse layered;
    const float roughness[] = {0.0f, 0.03f, 0.1f, 0.2f, 0.3f, 0.4f, 8.0f / 15.0f, 0.6f, 0.75f, 0.9f, 1.0f};
    const double views[] = {0.0, 30.0, 60.0, 75.0, 85.0, 88.0, 89.0, 89.5, 89.9};
    for (float r : roughness)
        for (double view : views) {
            const double e = hemisphereAlbedo(layered, sheenParams(r), viewAt(view));
            EXPECT_LE(e, 1.0 + 1e-3) << "roughness " << r << ", view " << view << " deg";
        }
}

// ---------------------------------------------------------------- albedo table

float tableEntry(int row, int column) { return brdf::SheenAlbedoTable[2 + row * 16 + column]; }

// Away from the horizon column and the first two roughness rows the entries are the
// lobe's albedo at their nodes. A table made for another lobe (0.042 against 0.095 at
// r = 8/15, mu = 1) fails here.
TEST(SheenAlbedoTable, IsTheLobesAlbedoAtItsNodes) {
    const brdf::CharlieSheenBRDF<V, C, float> sheen(true);
    QuadratureOptions coarse;
    coarse.tolerance = 1e-5;
    for (int i = 2; i < 16; ++i)
        for (int j = 1; j < 16; ++j) {
            const double mu = j / 15.0;
            const double e = hemisphereAlbedo(sheen, sheenParams(i / 15.0f), directionFromAngles(std::acos(mu), 0.0),
                                              coarse);
            EXPECT_NEAR(tableEntry(i, j), e, 0.006) << "row " << i << ", column " << j;
        }
}

// Between its nodes the lookup never tells less than the lobe reflects: near the
// horizon the albedo peaks between columns 0 and 1, and below r = 1/15 it rises steeply
// with roughness, where the first column and row carry the difference.
TEST(SheenAlbedoTable, LookupIsNeverBelowTheLobesAlbedo) {
    const brdf::CharlieSheenBRDF<V, C, float> sheen(true);
    QuadratureOptions coarse;
    coarse.tolerance = 1e-5;
    for (float r : {0.0f, 0.01f, 0.03f, 0.05f, 0.1f, 0.17f, 0.25f, 0.5f, 0.8f, 0.97f})
        for (double mu : {0.0005, 0.002, 0.005, 0.01, 0.02, 0.04, 0.1, 0.15, 0.3, 0.45, 0.6, 0.77, 0.93}) {
            const double e = hemisphereAlbedo(sheen, sheenParams(r), directionFromAngles(std::acos(mu), 0.0), coarse);
            EXPECT_GE(brdf::sheenAlbedoLookup(r, float(mu)), e - 2e-3) << "roughness " << r << ", cosine " << mu;
        }
}

}  // namespace
}  // namespace orv_test
