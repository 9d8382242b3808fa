// The reflection samplers through the render host's sampling driver, with a renderer core whose
// rays all bring back a constant white environment: the traced result is then the lobe's
// albedo, which comes from the model's own colour (diffuse), from an independent estimator
// (GGX), or from the Fresnel equations integrated in double precision (the paths through the
// clear coat). Rejections, result scaling, ray probabilities and the lighting-result array,
// which must go back to the allocator exactly once.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <vrayhost/driver.h>
#include <vrayhost/renderhost.h>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"
#include "SamplingBSDF.h"
#include "brdf/Diffuse.h"
#include "brdf/GGX.h"
#include "bsdf/BRDFReflectionsSampler.h"
#include "bsdf/ClearCoatReflectionsSampler.h"
#include "bsdf/ShadingFrame.h"
#include "transmission/CCTransmissionModel.h"

namespace orv_test {
namespace {

using VUtils::simd::dot;
using VUtils::simd::length;
using VUtils::simd::normalize;
namespace brdf = plugins::common::brdf;
namespace tr = plugins::common::transmission;

constexpr double kPi = 3.14159265358979323846;

const brdf::OrvDiffuseBRDFT<V, C, float> kDiffuse;
const brdf::IsotropicGGXBRDF<V, C, float> kGGX;
const tr::RefractiveCCTModel<V, C, float> kRefractive;
const tr::NonRefractiveCCTModel<V, C, float> kAttenuating;

double textbookReflectance(double n1, double n2, double cosI) {
    const double sinT = n1 / n2 * std::sqrt(std::max(0.0, 1.0 - cosI * cosI));
    if (sinT >= 1.0) return 1.0;
    const double cosT = std::sqrt(1.0 - sinT * sinT);
    const double rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
    const double rp = (n1 * cosT - n2 * cosI) / (n1 * cosT + n2 * cosI);
    return 0.5 * (rs * rs + rp * rp);
}

// Mean over cosine-weighted directions of f(cos theta): the integral of f(cos) cos / pi.
template <class F>
double cosineMean(F f) {
    const int n = 200000;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double c = std::sqrt((i + 0.5) / n);   // cos theta of cosine-weighted strata
        sum += f(c);
    }
    return sum / n;
}

// A shading point with a BSDF set up on it, a child ray, and the host's driver.
struct Rig {
    StubCore core;
    vrayhost::SamplingDriverImpl driver;
    VUtils::LightingResultsAllocator allocator;
    VUtils::VRayThreadData thread;
    TestBSDF bsdf;
    VRayContext rc;
    VRayContext* child = nullptr;

    explicit Rig(double viewTheta = 0.5, const V& n = V(0, 0, 1)) {
        thread.lightingAllocator = &allocator;
        rc = contextAt(core, &driver, &thread, -polar(viewTheta, 0.3), n);
        bsdf.block.shadingNormal = bsdf.block.normal = bsdf.block.coatNormal = n;
        bsdf.block.model.diffuseColor = C(0.2f, 0.5f, 0.8f);
        bsdf.block.model.specularColor = C(1.0f);
        bsdf.block.model.f0 = 1.0f;
    }
    void withCoat(const VUtils::CCTransmissionModel* model, float ior, bool refraction) {
        bsdf.block.coatTransmission = model;
        bsdf.block.coatIor = ior;
        bsdf.block.coatRefraction = refraction;
    }
    void setup() {
        bsdf.setup(rc, nullptr);
        child = rc.spawn(2, C(1.0f), 0x8002, bsdf.spawnNormal);
    }
    std::unique_ptr<VUtils::BRDFReflectionsSampler> brdfSampler(const VUtils::OrvBRDFModel& model,
                                                                const V* normal = nullptr,
                                                                const VUtils::OrvSheenBRDFModel* sheen = nullptr) {
        return std::make_unique<VUtils::BRDFReflectionsSampler>(
            rc, &bsdf.localView, bsdf.block.coatRefraction, &model, &bsdf.block.model, bsdf.block.coatTransmission,
            bsdf.block.coatIor, bsdf.outerIor, normal ? *normal : bsdf.spawnNormal, bsdf.baseFrame,
            bsdf.tiltedCoatNormal, sheen);
    }
    C drive(VUtils::AdaptiveColorSampler& s, int n) { return driver.sampleColor(s, rc, *child, n, 0x3223AC3, 1.0f); }
};

TEST(ReflectionSamplers, DiffuseLobeReturnsItsAlbedoUnderAWhiteEnvironment) {
    Rig rig;
    rig.setup();
    auto s = rig.brdfSampler(kDiffuse);
    const C result = rig.drive(*s, 64);
    EXPECT_NEAR(result.r, 0.2f, 1e-6f);
    EXPECT_NEAR(result.b, 0.8f, 1e-6f);
    EXPECT_EQ(rig.core.traces, 64);
    // After the driver's scaling the sums are means: the lobe albedo, and no Fresnel.
    EXPECT_NEAR(s->colorSum.g, 0.5f, 1e-6f);
    EXPECT_EQ(s->filterSum.g, 0.0f);
    // The child's ray probability is 2 pi times the cosine density of its direction.
    EXPECT_NEAR(rig.core.lastProbability, 2.0f * dot(rig.core.lastDirection, V(0, 0, 1)), 1e-5f);
}

TEST(ReflectionSamplers, GGXLobeConvergesToItsDirectionalAlbedo) {
    for (float alpha : {0.15f, 0.5f}) {
        Rig rig(0.7);
        rig.bsdf.block.model.alpha = rig.bsdf.block.model.alphaX = rig.bsdf.block.model.alphaY = alpha;
        rig.setup();
        auto s = rig.brdfSampler(kGGX);
        const int n = 40000;
        const C result = rig.drive(*s, n);
        const AlbedoEstimate expected = estimateAlbedo(kGGX, rig.bsdf.block.model, rig.bsdf.localView, 300, 5);
        EXPECT_NEAR(result.g, expected.mean[1], 0.01 + 4.0 * expected.standardError[1]) << "alpha " << alpha;
    }
}

// Out through a refracting coat: every direction inside below the critical angle leaves with
// (1 - R) and the radiance gain of the index ratio, eta^2; the rest reflects back (rejected).
TEST(ReflectionSamplers, RefractingCoatCarriesTheSampleOut) {
    const double eta = 1.5;
    Rig rig;
    rig.withCoat(&kRefractive, float(eta), true);
    rig.setup();
    auto s = rig.brdfSampler(kDiffuse);
    const C result = rig.drive(*s, 100000);
    const double expected = 0.5 * eta * eta * cosineMean([&](double c) {
        return c > std::sqrt(1.0 - 1.0 / (eta * eta)) ? 1.0 - textbookReflectance(eta, 1.0, c) : 0.0;
    });
    EXPECT_NEAR(result.g, expected, 0.01 * expected);
    // The density of the direction outside: cos_out / (pi eta^2), so 2 cos_out / eta^2.
    EXPECT_NEAR(rig.core.lastProbability, 2.0 * dot(rig.core.lastDirection, V(0, 0, 1)) / (eta * eta), 1e-5);
}

TEST(ReflectionSamplers, AttenuatingCoatAndCarPaintCoat) {
    const double eta = 1.5;
    {
        Rig rig;
        rig.withCoat(&kAttenuating, float(eta), true);
        rig.setup();
        auto s = rig.brdfSampler(kDiffuse);
        const C result = rig.drive(*s, 100000);
        const double expected =
            0.5 * cosineMean([&](double c) { return c < 0.008 ? 0.0 : 1.0 - textbookReflectance(1.0, eta, c); });
        EXPECT_NEAR(result.g, expected, 0.01 * expected) << "attenuated once on the way out, not bent";
        EXPECT_NEAR(rig.core.lastProbability, 2.0f * dot(rig.core.lastDirection, V(0, 0, 1)), 1e-5f)
            << "an attenuating coat leaves the density alone";
    }
    {
        // Car paint: the coat does not refract the sample, so the ray carries the lobe's own
        // density of the direction it goes in (cosine-weighted here): a density scaled by the
        // index would no longer be the density the direction was drawn with.
        Rig rig;
        rig.withCoat(&kRefractive, float(eta), false);
        rig.setup();
        auto s = rig.brdfSampler(kDiffuse);
        EXPECT_NEAR(rig.drive(*s, 1000).g, 0.5f, 1e-6f);
        const double cosOut = dot(rig.core.lastDirection, V(0, 0, 1));
        EXPECT_NEAR(rig.core.lastProbability, 2.0 * cosOut, 1e-5);
    }
}

TEST(ReflectionSamplers, NoCoatStepWithoutACoatOrAtTheOuterIndex) {
    struct Case {
        const VUtils::CCTransmissionModel* model;
        float ior;
        bool crosses;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, 1.5f, false, "no coat model"},
        {&kRefractive, 1.0f, false, "coat index equal to the outer index"},
        {&kRefractive, 1.5f, true, "a coat to cross"},
        {&kRefractive, std::nanf(""), true, "an unordered index counts as different"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.withCoat(c.model, 1.5f, true);
        rig.setup();
        rig.bsdf.block.coatIor = c.ior;
        auto s = rig.brdfSampler(kDiffuse);
        EXPECT_EQ(s->crossesCoat, c.crosses) << c.why;
    }
}

TEST(ReflectionSamplers, RejectedSamplesCarryNothing) {
    struct Case {
        const VUtils::OrvBRDFModel* model;
        const VUtils::CCTransmissionModel* coat;
        V normal;
        float u0, u1;
        double viewTheta;
        const char* why;
    };
    // Normals in the base frame; u1 = 0 draws a diffuse direction near +T.
    const Case cases[] = {
        {&kDiffuse, nullptr, normalize(V(-1, 0, 1)), 0.99f, 0.0f, 0.5, "below the horizon of the spawn normal"},
        {&kDiffuse, &kRefractive, V(0, 0, 1), 0.99f, 0.2f, 0.5, "total internal reflection on the way out"},
        {&kGGX, nullptr, V(0, 0, -1), 0.999f, 0.5f, 1.5, "a GGX direction below the lobe: density 0"},
    };
    for (const Case& c : cases) {
        Rig rig(c.viewTheta);
        rig.bsdf.block.model.alpha = 1.0f;
        if (c.coat) rig.withCoat(c.coat, 1.5f, true);
        rig.setup();
        const V normal = rig.bsdf.baseFrame.toWorld(c.normal);
        auto s = rig.brdfSampler(*c.model, &normal);
        s->fixedValue1 = c.u1;
        C result(7.0f);
        rig.child->ray.rayProbability = 3.0f;
        s->sample(result, rig.rc, *rig.child, c.u0);
        EXPECT_EQ(result.r + result.g + result.b, 0.0f) << c.why;
        EXPECT_EQ(rig.child->ray.rayProbability, 0.0f) << c.why;
        EXPECT_EQ(rig.core.traces, 0) << c.why;
        EXPECT_EQ(s->colorSum.g + s->filterSum.g, 0.0f) << "no sums: " << c.why;
    }
}

class ConstantSheen : public brdf::OrvSheenBRDFModelT<V, C, float> {
public:
    using Params = brdf::ModelParamsT<V, C, float>;
    void eval(C& r, const Params*, const V&, const V&, C& f, float& pdf) const override { r = f = C(0.0f), pdf = 0; }
    void sample(V& d, const Params*, const float*, const V&, C& f, float& pdf, C& w) const override {
        d = V(0, 0, 1), f = w = C(0.0f), pdf = 0;
    }
    float layerAttenuation(const Params*, const V&, const V&) const override { return 0.25f; }
    void evalWithAttenuation(C& r, const Params*, const V&, const V&, float&, float& pdf) const override {
        r = C(0.0f), pdf = 0;
    }
    void sampleWithAttenuation(V& d, const Params*, const float*, const V&, float&, float& pdf, C& w) const override {
        d = V(0, 0, 1), w = C(0.0f), pdf = 0;
    }
};

TEST(ReflectionSamplers, SheenAboveAttenuatesTheLobe) {
    Rig rig;
    rig.setup();
    const ConstantSheen sheen;
    auto s = rig.brdfSampler(kDiffuse, nullptr, &sheen);
    EXPECT_NEAR(rig.drive(*s, 16).g, 0.25f * 0.5f, 1e-6f);
    EXPECT_NEAR(s->colorSum.g, 0.5f, 1e-6f) << "the filter colour is the lobe's own";
}

TEST(ReflectionSamplers, ScaleResults) {
    Rig rig;
    rig.core.reportMask = 0x3;
    rig.setup();
    auto s = rig.brdfSampler(kDiffuse);
    C r;
    s->sample(r, rig.rc, *rig.child, 0.3f);
    s->sample(r, rig.rc, *rig.child, 0.6f);
    const C color = s->colorSum, filter = s->filterSum, first = s->elementResults.results[1];
    s->scaleResults(1.0f);
    EXPECT_EQ(s->colorSum.g, color.g);
    EXPECT_EQ(s->elementResults.results[1].g, first.g);
    s->scaleResults(0.25f);
    EXPECT_FLOAT_EQ(s->colorSum.g, 0.25f * color.g);
    EXPECT_FLOAT_EQ(s->filterSum.g, 0.25f * filter.g);
    EXPECT_FLOAT_EQ(s->elementResults.results[1].g, 0.25f * first.g);
    EXPECT_FLOAT_EQ(s->elementResults.results[0].g, 0.25f * 2.0f * 0.5f * 0.5f);
}

// The lighting results of the children: weight x the child's colour per wanted group, summed
// over samples and scaled to a mean; the array is given back once, by its one owner, however
// the tracing step and the sampler's destructor both ask for it.
TEST(ReflectionSamplers, LightingResultsAreCollectedAndGivenBackExactlyOnce) {
    Rig rig;
    rig.core.reportMask = (1ull << 0) | (1ull << 5) | (1ull << 63);
    rig.setup();
    {
        auto s = rig.brdfSampler(kDiffuse);
        s->elementResults.wantedMask = ~(1ull << 5);
        rig.drive(*s, 8);
        ASSERT_NE(s->elementResults.results, nullptr);
        EXPECT_EQ(s->elementResults.writtenMask, (1ull << 0) | (1ull << 63));
        // Every weight is the diffuse colour; the child reports 0.5 (g + 1) for group g.
        EXPECT_NEAR(s->elementResults.results[63].g, 0.5f * 0.5f * 64.0f, 1e-4f);
        EXPECT_NEAR(s->elementResults.results[0].b, 0.8f * 0.5f, 1e-6f);
        // The tracing step gives the array back, then releases the child; the sampler dies last.
        s->elementResults.release();
        rig.rc.release(rig.child);
    }
    EXPECT_EQ(rig.allocator.outstanding(), 0);
    EXPECT_EQ(rig.allocator.handOuts(), rig.allocator.returns());
    EXPECT_EQ(rig.allocator.refusedReturns(), 0u) << "nothing given back twice";
    EXPECT_EQ(rig.allocator.handOuts(), 2u) << "one array for the sampler, one for the child";

    // A child that reports nothing leaves the array untaken.
    Rig quiet;
    quiet.setup();
    auto s = quiet.brdfSampler(kDiffuse);
    quiet.drive(*s, 8);
    EXPECT_EQ(s->elementResults.results, nullptr);
    EXPECT_EQ(quiet.allocator.handOuts(), 0u);
}

// ---------------------------------------------------------------- clear coat

double textbookSchlick(double c, double ior) {
    const double f0 = std::pow((1.0 - ior) / (1.0 + ior), 2.0);
    return f0 + (1.0 - f0) * std::pow(1.0 - c, 5.0);
}

// A smooth coat reflects the view as a mirror with its Fresnel term, and the tint (which
// carries the coverage of an alpha cut-out) scales it like the Fresnel sums.
TEST(CoatSampler, MirrorCoatReflectsFresnelTimesTheTint) {
    const double theta = 0.9;
    Rig rig(theta);
    rig.withCoat(&kRefractive, 1.5f, true);
    rig.bsdf.block.coatTransmissionKind = VUtils::Dirac;
    rig.setup();
    const C coverage(0.3f);
    VUtils::ClearCoatReflectionsSampler s(rig.rc, &rig.bsdf, &coverage, 1.5f);
    const C result = rig.driver.sampleColor(s, rig.rc, *rig.child, 1, 0x6763223, 1.0f);
    const double f = textbookSchlick(std::cos(theta), 1.5);
    EXPECT_NEAR(result.g, 0.3 * f, 1e-5) << "an alpha cut-out shows no more coat than it covers";
    EXPECT_NEAR(s.colorSum.g, 0.3f, 1e-6f);
    EXPECT_NEAR(s.filterSum.g, 0.3 * f, 1e-5);
    // The mirror direction, with the renderer's delta probability.
    const V view = polar(theta, 0.3);
    const V mirror(-view.x, -view.y, view.z);
    EXPECT_NEAR(length(rig.core.lastDirection - mirror), 0.0f, 1e-5f);
    EXPECT_EQ(rig.core.lastProbability, VUtils::kDeltaRayProbability);
}

double textbookGGX(double alpha, double cosH) {
    const double a2 = alpha * alpha, c2 = cosH * cosH;
    const double d = c2 * (a2 - 1.0) + 1.0;
    return a2 / (kPi * d * d);
}

// Albedo of the rough coat's lobe D F G / (4 cos_v) over the hemisphere above +z for view v,
// in double precision from the textbook terms (height-correlated Smith, Schlick). The
// integral runs over half vectors, dw_l = 4 (v . h) dw_h, on a midpoint grid that is uniform
// in the measure D(h) cos(theta_h) dw_h, so even a sharp lobe at a grazing view is resolved.
double roughCoatAlbedo(double alpha, double ior, const V& view) {
    const double a2 = alpha * alpha;
    const double v[3] = {view.x, view.y, view.z};
    auto lambda = [&](double c) { return 0.5 * (std::sqrt(1.0 + a2 * (1.0 / (c * c) - 1.0)) - 1.0); };
    const int nu = 2000, np = 2000;
    double sum = 0.0;
    for (int i = 0; i < nu; ++i) {
        const double u = (i + 0.5) / nu;
        const double cos2 = (1.0 - u) / ((a2 - 1.0) * u + 1.0);
        const double ch = std::sqrt(cos2), sh = std::sqrt(1.0 - cos2);
        for (int j = 0; j < np; ++j) {
            const double phi = (j + 0.5) / np * 2.0 * kPi;
            const double h[3] = {sh * std::cos(phi), sh * std::sin(phi), ch};
            const double vh = v[0] * h[0] + v[1] * h[1] + v[2] * h[2];
            const double lz = 2.0 * vh * h[2] - v[2];
            if (vh <= 0.0 || lz <= 0.0) continue;
            const double g = 1.0 / (1.0 + lambda(v[2]) + lambda(lz));
            // f cos_l / density of l, the density being D cos_h / (4 v . h).
            sum += textbookSchlick(vh, ior) * g * vh / (v[2] * ch);
        }
    }
    return sum / (double(nu) * np);
}

TEST(CoatSampler, RoughCoatConvergesToItsAlbedoAndCarriesItsDensity) {
    const double alpha = 0.3, theta = 0.5, ior = 1.5;
    Rig rig(theta);
    rig.withCoat(&kRefractive, float(ior), true);
    rig.bsdf.block.coatRoughness = float(alpha);
    rig.bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
    rig.setup();
    const C white(1.0f);
    VUtils::ClearCoatReflectionsSampler s(rig.rc, &rig.bsdf, &white, float(ior));
    C one;
    s.sample(one, rig.rc, *rig.child, 0.4f);
    // The light evaluation takes this lobe, so the ray carries its density:
    // D(h) cos(theta_h) / (4 h . v).
    const V v = polar(theta, 0.3), r = rig.core.lastDirection;
    const V h = normalize(v + r);
    const double pdf = textbookGGX(alpha, h.z) * h.z / (4.0 * dot(h, v));
    EXPECT_NEAR(rig.core.lastProbability, 2.0 * kPi * pdf, 1e-4 * 2.0 * kPi * pdf);

    const double albedo = roughCoatAlbedo(alpha, ior, v);
    VUtils::ClearCoatReflectionsSampler many(rig.rc, &rig.bsdf, &white, float(ior));
    const C result = rig.driver.sampleColor(many, rig.rc, *rig.child, 100000, 0x6763223, 1.0f);
    EXPECT_NEAR(result.g, albedo, 0.01 * albedo + 1e-4);
}

// What the coat sampler brings back under a white sky is the lobe's albedo over the
// hemisphere, the same integral that light evaluations of the lobe estimate, also where
// many microfacet reflections fall below the horizon (they carry nothing: no light can
// arrive from there).
TEST(CoatSampler, RoughCoatAtGrazingViewsKeepsTheAlbedoOfTheHemisphere) {
    const struct {
        double alpha, theta;
        const char* why;
    } cases[] = {
        {0.3, 1.2, "a fifth of the reflections go below the horizon"},
        {0.3, 1.45, "most of the lobe lies below the horizon"},
        {0.05, 1.5, "a sharp lobe whose reflections straddle the horizon"},
    };
    const double ior = 1.5;
    for (const auto& c : cases) {
        Rig rig(c.theta);
        rig.withCoat(&kRefractive, float(ior), true);
        rig.bsdf.block.coatRoughness = float(c.alpha);
        rig.bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
        rig.setup();
        const C white(1.0f);
        VUtils::ClearCoatReflectionsSampler many(rig.rc, &rig.bsdf, &white, float(ior));
        const C result = rig.driver.sampleColor(many, rig.rc, *rig.child, 200000, 0x6763223, 1.0f);
        const double albedo = roughCoatAlbedo(c.alpha, ior, polar(c.theta, 0.3));
        EXPECT_NEAR(result.g, albedo, 0.01 * albedo + 1e-4) << c.why;
    }
}

// Every rough-coat sample, grazing ones included, against the textbook lobe at the direction it
// traced: weight D F G / (4 cos_v) / pdf, density D cos_h / (4 h . v), and the ray differentials
// mirrored about the half vector, all in double precision. The sampler takes the lobe from the
// half vector it drew; any slip between that and the traced direction shows here.
TEST(CoatSampler, EachRoughSampleCarriesTheTextbookWeightDensityAndDifferentials) {
    const double ior = 1.5;
    auto lambda = [](double alpha, double c) {
        return 0.5 * (std::sqrt(1.0 + alpha * alpha * (1.0 / (c * c) - 1.0)) - 1.0);
    };
    int checked = 0;
    for (double alpha : {0.05, 0.3, 0.8}) {
        for (double theta : {0.2, 1.0, 1.45}) {
            Rig rig(theta);
            rig.rc.ray.dDdx = V(0.01f, -0.002f, 0.003f);
            rig.rc.ray.dDdy = V(-0.001f, 0.008f, 0.0005f);
            rig.withCoat(&kRefractive, float(ior), true);
            rig.bsdf.block.coatRoughness = float(alpha);
            rig.bsdf.block.coatTransmissionKind = VUtils::LayeredSvbsdf;
            rig.setup();
            const C white(1.0f);
            VUtils::ClearCoatReflectionsSampler s(rig.rc, &rig.bsdf, &white, float(ior));
            const V v = polar(theta, 0.3);
            for (float u0 : {0.05f, 0.4f, 0.75f, 0.97f}) {
                for (float u1 : {0.1f, 0.35f, 0.6f, 0.9f}) {
                    SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " theta " << theta << " u " << u0 << ", "
                                                      << u1);
                    s.fixedValue1 = u1;
                    C result;
                    const int tracesBefore = rig.core.traces;
                    s.sample(result, rig.rc, *rig.child, u0);
                    // A reflection below the horizon is rejected untraced: it carries nothing.
                    if (rig.core.traces == tracesBefore) {
                        EXPECT_EQ(result.g, 0.0f);
                        continue;
                    }
                    const V r = rig.core.lastDirection;
                    const double hx = double(v.x) + r.x, hy = double(v.y) + r.y, hz = double(v.z) + r.z;
                    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
                    const double h[3] = {hx / hl, hy / hl, hz / hl};
                    const double m = h[0] * v.x + h[1] * v.y + h[2] * v.z;
                    if (!(r.z > 0.0f) || !(m > 0.0)) {
                        EXPECT_EQ(result.g, 0.0f);
                        continue;
                    }
                    const double d = textbookGGX(alpha, h[2]);
                    const double g = 1.0 / (1.0 + lambda(alpha, v.z) + lambda(alpha, r.z));
                    const double pdf = d * h[2] / (4.0 * m);
                    const double weight = d * textbookSchlick(m, ior) * g / (4.0 * v.z) / pdf;
                    EXPECT_NEAR(result.g, weight, 2e-4 * weight + 1e-6);
                    EXPECT_NEAR(rig.core.lastProbability, 2.0 * kPi * pdf, 2e-4 * 2.0 * kPi * pdf);
                    for (const auto& pair : {std::make_pair(rig.rc.ray.dDdx, rig.child->ray.dDdx),
                                             std::make_pair(rig.rc.ray.dDdy, rig.child->ray.dDdy)}) {
                        const V& in = pair.first;
                        const double dotIn = h[0] * in.x + h[1] * in.y + h[2] * in.z;
                        for (int k = 0; k < 3; ++k) EXPECT_NEAR(pair.second[k], in[k] - 2.0 * dotIn * h[k], 1e-6);
                    }
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 100) << "most samples land above the coat";
}

TEST(CoatSampler, ViewFromBelowAndGrazingReflections) {
    {
        // The spawn normal faces away from the viewer: nothing to reflect.
        Rig rig(0.5);
        rig.withCoat(&kRefractive, 1.5f, true);
        rig.bsdf.block.coatTransmissionKind = VUtils::Dirac;
        rig.setup();
        rig.bsdf.spawnNormal = V(0, 0, -1);
        const C white(1.0f);
        VUtils::ClearCoatReflectionsSampler s(rig.rc, &rig.bsdf, &white, 1.5f);
        C result(5.0f);
        s.sample(result, rig.rc, *rig.child, 0.5f);
        EXPECT_EQ(result.g, 0.0f);
        EXPECT_EQ(rig.child->ray.rayProbability, 0.0f);
        EXPECT_EQ(rig.core.traces, 0);
        EXPECT_EQ(s.colorSum.g, 0.0f);
    }
    {
        // A coat normal at 45 degrees mirrors a straight-down view into the horizon: the ray is
        // lifted an eighth of a degree above it instead of being lost.
        Rig rig(0.0);
        rig.withCoat(&kRefractive, 1.5f, true);
        rig.bsdf.block.coatTransmissionKind = VUtils::Dirac;
        rig.setup();
        rig.bsdf.tiltedCoatNormal = normalize(V(1, 0, 1));
        const C white(1.0f);
        VUtils::ClearCoatReflectionsSampler s(rig.rc, &rig.bsdf, &white, 1.5f);
        C result;
        s.sample(result, rig.rc, *rig.child, 0.5f);
        ASSERT_EQ(rig.core.traces, 1);
        EXPECT_NEAR(dot(rig.core.lastDirection, V(0, 0, 1)), std::sin(0.125 * kPi / 180.0), 1e-6);
        EXPECT_NEAR(rig.core.lastDirection.x, 1.0f, 1e-5f);
    }
}

// ---------------------------------------------------------------- through the render host

// A diffuse lobe traced by the sampler in a white furnace renders its albedo; 8 threads render
// the same image as one.
TEST(ReflectionSamplersInTheHost, FurnaceOnEightThreads) {
    SamplingMaterial material;
    material.model = &kDiffuse;
    material.prototype.model.diffuseColor = C(0.6f);
    material.prototype.reflectSubdivs = 4;
    vrayhost::Image images[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        material.initPools(threads[k]);
        vrayhost::RenderOptions o;
        o.width = o.height = 24;
        o.samplesPerPixel = 4;
        o.threads = threads[k];
        o.lighting = vrayhost::LightingMode::BsdfSamplingOnly;
        vrayhost::RenderHost host(vrayhost::furnaceScene(&material), o);
        const vrayhost::RenderResult r = host.render();
        EXPECT_EQ(r.stats.outstandingContexts, 0u);
        EXPECT_EQ(r.stats.outstandingLightingResults, 0u);
        EXPECT_NEAR(r.beauty.blockMean(9, 9, 15, 15, 1), 0.6, 0.01) << threads[k] << " threads";
        images[k] = r.beauty;
    }
    EXPECT_EQ(images[0].rgb, images[1].rgb);
}

}  // namespace
}  // namespace orv_test
