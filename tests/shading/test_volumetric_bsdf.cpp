// The volumetric BSDF against textbook formulas computed here in double precision: the
// Henyey-Greenstein phase function and a chi-square test of its sampler, free-flight distances
// against the exponential law and the single-scattering albedo of a slab, Beer-Lambert
// attenuation of a segment, Snell's law, Fresnel reflectance and total internal reflection at
// the boundary, and values from textures that must not turn into not-a-number.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>
#include <gtest/gtest.h>

#include "BrdfChecks.h"
#include "BsdfFixtures.h"
#include "bsdf/OrvBSDFVolumetric.h"
#include "bsdf/VolumeMath.h"
#include "bsdf/VolumetricBlockFill.h"

namespace orv_test {
namespace {

using VUtils::OrvBSDFVolumetric;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- textbook formulas

double textbookHG(double g, double mu) { return (1.0 - g * g) / (4.0 * kPi * std::pow(1.0 + g * g - 2.0 * g * mu, 1.5)); }

// Probability that cos(theta) <= mu under HG: 2 pi times the integral of the density.
double textbookHGCdf(double g, double mu) {
    if (std::fabs(g) < 1e-9) return 0.5 * (mu + 1.0);
    return (1.0 - g * g) / (2.0 * g) * (1.0 / std::sqrt(1.0 + g * g - 2.0 * g * mu) - 1.0 / (1.0 + g));
}

double chiSquarePValue(const std::vector<double>& observed, const std::vector<double>& expected) {
    double stat = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double d = observed[i] - expected[i];
        stat += d * d / expected[i];
    }
    return boost::math::gamma_q(0.5 * double(observed.size() - 1), 0.5 * stat);
}

// A vector perpendicular to w and the azimuth of d about w measured from it, built without the
// code under test.
double azimuthAbout(const V& w, const V& d) {
    const V axis = std::fabs(w.z) < 0.9f ? V(0, 0, 1) : V(1, 0, 0);
    const V u = VUtils::simd::normalize(VUtils::simd::cross(axis, w));
    const V v = VUtils::simd::cross(w, u);
    const double phi = std::atan2(double(VUtils::simd::dot(d, v)), double(VUtils::simd::dot(d, u)));
    return phi < 0.0 ? phi + 2.0 * kPi : phi;
}

// ---------------------------------------------------------------- phase function

TEST(HenyeyGreenstein, EvaluateIsTheTextbookDensity) {
    struct Case {
        double g;
        double expectedG;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0.0, "isotropic: 1 / (4 pi) everywhere"},
        {0.6, 0.6, "forward scattering"},
        {-0.4, -0.4, "backward scattering"},
        {1.0, 0.999, "a texture's g of 1 is a delta: clamped, finite"},
        {-1.0, -0.999, "and -1 likewise"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, "not-a-number: isotropic"},
    };
    StubCore core;
    for (const Case& c : cases) {
        OrvBSDFVolumetric::HenyeyGreenstein hg;
        hg.setAsymmetry(c.g);
        EXPECT_NEAR(hg.forwardPhase, textbookHG(c.expectedG, 1.0), 1e-4 * textbookHG(c.expectedG, 1.0)) << c.why;
        double integral = 0.0;
        const int steps = 20000;
        for (int i = 0; i < steps; ++i) {
            // cos(theta) on a grid dense near 1, where a strong forward lobe lives.
            const double a = (i + 0.5) / steps, mu = 1.0 - 2.0 * a * a, dmu = 4.0 * a / steps;
            VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, 1), V(0, 0, 1));
            const V l(float(std::sqrt(std::max(0.0, 1.0 - mu * mu))), 0.0f, float(mu));
            C light(1.0f), unshadowed(1.0f);
            // A delta light's probability: the light sample takes the whole weight.
            const double p = hg.evaluate(rc, l, light, unshadowed, 1e18f, 3).r;
            ASSERT_TRUE(std::isfinite(p)) << c.why;
            integral += 2.0 * kPi * p * dmu;
            if (i % 997 == 0) {
                const double mu32 = double(VUtils::simd::dot(V(0, 0, 1), l));
                EXPECT_NEAR(p, textbookHG(c.expectedG, mu32), 2e-5 * textbookHG(c.expectedG, mu32) + 1e-9) << c.why;
            }
        }
        // The quadrature follows lobes up to |g| = 0.6; the clamped ones are checked pointwise.
        if (std::fabs(c.expectedG) <= 0.6) {
            EXPECT_NEAR(integral, 1.0, 1e-3) << c.why;
        }
    }
}

// The walk also draws scattered directions from the phase function, so a light sample of
// ray probability P keeps the power-heuristic share P^2 / (P^2 + (2 pi p)^2) of its value.
TEST(HenyeyGreenstein, LightSamplesTakeTheirPowerHeuristicShare) {
    OrvBSDFVolumetric::HenyeyGreenstein hg;
    hg.setAsymmetry(0.3);
    StubCore core;
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, 1), V(0, 0, 1));
    const V l(0.6f, 0.0f, 0.8f);
    const double phase = textbookHG(0.3, 0.8);
    for (double P : {0.5, 2.0 * kPi * phase, 20.0}) {
        C light(1.0f), unshadowed(1.0f);
        const double q = 2.0 * kPi * phase;
        const double expected = phase * P * P / (P * P + q * q);
        EXPECT_NEAR(hg.evaluate(rc, l, light, unshadowed, float(P), 3).r, expected, 1e-5 * expected) << "P " << P;
    }
}

TEST(HenyeyGreenstein, SamplingFollowsThePhaseFunction) {
    struct Case {
        double g;
        V w;
        const char* why;
    };
    const Case cases[] = {
        {0.0, V(0, 0, 1), "uniform sphere"},
        {0.3, VUtils::simd::normalize(V(0.3f, -0.5f, 0.8f)), "mild forward lobe about an oblique axis"},
        {-0.7, VUtils::simd::normalize(V(-0.9f, 0.1f, 0.2f)), "backward lobe"},
        {0.95, V(0, 1, 0), "narrow forward lobe"},
        {1.0, V(1, 0, 0), "g = 1 from a texture samples the clamped lobe"},
    };
    const int kMuBins = 24, kPhiBins = 8, kSamples = 240000;
    const double level = sidakLevel(0.01, int(sizeof cases / sizeof cases[0]));
    for (const Case& c : cases) {
        OrvBSDFVolumetric::HenyeyGreenstein hg;
        hg.setAsymmetry(c.g);
        const double g = std::max(-0.999, std::min(0.999, c.g));
        // Bin edges of equal probability, found by bisection on the textbook CDF.
        std::vector<double> edges(kMuBins + 1, -1.0);
        edges[kMuBins] = 1.0;
        for (int k = 1; k < kMuBins; ++k) {
            double lo = -1.0, hi = 1.0;
            for (int it = 0; it < 80; ++it) {
                const double mid = 0.5 * (lo + hi);
                (textbookHGCdf(g, mid) < double(k) / kMuBins ? lo : hi) = mid;
            }
            edges[k] = 0.5 * (lo + hi);
        }
        std::vector<double> observed(kMuBins * kPhiBins, 0.0);
        Rng rng(7);
        for (int i = 0; i < kSamples; ++i) {
            const V d = hg.sampleDirection(c.w, rng.uniform(), rng.uniform());
            ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) << c.why;
            ASSERT_NEAR(VUtils::simd::length(d), 1.0f, 1e-4f) << c.why;
            // Binned by angle: near a narrow lobe's axis cos(theta) has no float resolution left.
            const V x = VUtils::simd::cross(d, c.w);
            const double theta = std::atan2(std::sqrt(double(x.x) * x.x + double(x.y) * x.y + double(x.z) * x.z),
                                            double(VUtils::simd::dot(d, c.w)));
            int m = 0;
            while (m < kMuBins - 1 && theta < std::acos(edges[m + 1])) ++m;
            const int p = std::min(kPhiBins - 1, int(azimuthAbout(c.w, d) / (2.0 * kPi) * kPhiBins));
            observed[std::size_t(m * kPhiBins + p)] += 1.0;
        }
        const std::vector<double> expected(observed.size(), double(kSamples) / double(observed.size()));
        EXPECT_GT(chiSquarePValue(observed, expected), level) << c.why;
    }
}

TEST(HenyeyGreenstein, ExtremeRandomNumbersGiveUnitDirections) {
    // u1 = 0 with g = 1 was 0 / 0 in the inversion.
    for (double g : {1.0, -1.0, 0.999, 1e-7, 0.0})
        for (float u1 : {0.0f, 1.0f, 0.5f})
            for (float u2 : {0.0f, 0.999999f}) {
                OrvBSDFVolumetric::HenyeyGreenstein hg;
                hg.setAsymmetry(g);
                const V d = hg.sampleDirection(V(0, 0, 1), u1, u2);
                EXPECT_NEAR(VUtils::simd::length(d), 1.0f, 1e-5f) << g << " " << u1 << " " << u2;
            }
}

// ---------------------------------------------------------------- free flight

TEST(FreeFlight, DistancesFollowTheExponentialLaw) {
    // One band that only scatters: P = 1, every flight in an unbounded medium scatters.
    const float sigmaT[] = {2.0f};
    const int kBins = 32, kSamples = 200000;
    std::vector<double> observed(kBins, 0.0);
    Rng rng(3);
    float transmittance[1];
    int densityMismatches = 0;
    for (int i = 0; i < kSamples; ++i) {
        const VUtils::FreeFlight f = VUtils::sampleFreeFlight(sigmaT, 1, 1.0f, 1e30f, rng.uniform(), rng.uniform(), transmittance);
        ASSERT_TRUE(f.scattered);
        const double cdf = 1.0 - std::exp(-2.0 * f.distance);
        observed[std::size_t(std::min(kBins - 1, int(cdf * kBins)))] += 1.0;
        const double density = 2.0 * std::exp(-2.0 * double(f.distance));
        if (std::fabs(f.pdf - density) > 1e-4 * density + 1e-30) ++densityMismatches;
    }
    EXPECT_GT(chiSquarePValue(observed, std::vector<double>(kBins, double(kSamples) / kBins)), 0.01);
    EXPECT_EQ(densityMismatches, 0) << "pdf is the exponential density at the distance";
}

TEST(FreeFlight, SlabEstimatesMatchSingleScatteringAndBeerLambert) {
    // Three bands, a slab of optical thickness sigmaT * L. Per band, the scattered weight
    // T sigmaS / pdf has the mean (sigmaS / sigmaT)(1 - exp(-sigmaT L)), the passing weight
    // T / pdf the mean exp(-sigmaT L) (for a light the renderer attenuates by T).
    const float sigmaT[] = {0.5f, 2.0f, 8.0f};
    const float sigmaS[] = {0.4f, 1.0f, 0.8f};
    const float L = 1.0f;
    const float P = VUtils::scatterProbabilityOf(sigmaS, sigmaT, 3);
    EXPECT_FLOAT_EQ(P, 0.8f);
    const int kSamples = 400000;
    double scattered[3] = {0, 0, 0}, passed[3] = {0, 0, 0}, scattered2[3] = {0, 0, 0};
    Rng rng(11);
    float T[3];
    for (int i = 0; i < kSamples; ++i) {
        const VUtils::FreeFlight f = VUtils::sampleFreeFlight(sigmaT, 3, P, L, rng.uniform(), rng.uniform(), T);
        for (int b = 0; b < 3; ++b) {
            if (f.scattered) {
                const double x = double(T[b]) * sigmaS[b] / f.pdf;
                scattered[b] += x;
                scattered2[b] += x * x;
            } else {
                passed[b] += T[b] / f.pdf;
            }
        }
    }
    for (int b = 0; b < 3; ++b) {
        const double mean = scattered[b] / kSamples;
        const double se = std::sqrt((scattered2[b] / kSamples - mean * mean) / kSamples);
        const double expected = sigmaS[b] / sigmaT[b] * (1.0 - std::exp(-double(sigmaT[b]) * L));
        EXPECT_NEAR(mean, expected, 4.0 * se + 1e-6) << "band " << b;
    }
    // The passing weight is exp(-sigmaT L) / P(pass) each time: its mean over all flights is
    // exp(-sigmaT L) only if the reported pdf is the true probability of passing.
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(passed[b] / kSamples, std::exp(-double(sigmaT[b]) * L), 0.01) << b;
}

TEST(FreeFlight, EdgeCases) {
    float T[3];
    const float sigmaT[] = {1.0f, 1.0f, 4.0f};
    struct Case {
        float P, tMax, xiBand, xiDist;
        bool scattered;
        double distance, pdf;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 10.0f, 1.0f, 0.5f, true, std::log(2.0) / 4.0, 0.0, "xi_band = 1 takes the last band"},
        {0.0f, 10.0f, 0.5f, 0.0f, false, 10.0, 1.0, "a medium that does not scatter passes with probability 1"},
        {0.5f, 0.1f, 0.0f, 0.49f, false, 0.1, 0.0, "a flight longer than the segment passes"},
    };
    for (const Case& c : cases) {
        const VUtils::FreeFlight f = VUtils::sampleFreeFlight(sigmaT, 3, c.P, c.tMax, c.xiBand, c.xiDist, T);
        EXPECT_EQ(f.scattered, c.scattered) << c.why;
        EXPECT_NEAR(f.distance, c.distance, 1e-5) << c.why;
        if (c.pdf > 0.0) {
            EXPECT_NEAR(f.pdf, c.pdf, 1e-6) << c.why;
        }
        EXPECT_TRUE(std::isfinite(f.pdf) && f.pdf > 0.0f) << c.why;
    }
    const float albedoTenth[] = {0.1f}, one[] = {1.0f}, zero[] = {0.0f};
    EXPECT_FLOAT_EQ(VUtils::scatterProbabilityOf(albedoTenth, one, 1), 0.25f) << "faint scattering is raised to 0.25";
    EXPECT_FLOAT_EQ(VUtils::scatterProbabilityOf(zero, one, 1), 0.0f);
    EXPECT_FLOAT_EQ(VUtils::scatterProbabilityOf(zero, zero, 1), 0.0f) << "a void band does not count";
}

// ---------------------------------------------------------------- the BSDF

struct Medium {
    std::vector<float> sigmaA, sigmaS;
    void sampleSigma(float, float, std::vector<float>& a, std::vector<float>& s) const {
        a = sigmaA;
        s = sigmaS;
    }
};

// A BSDF set up at a surface with outward normal n, seen along dir (the context's sides follow
// the render host: from behind, both indicators are set and the coat normal is negated).
void setUp(OrvBSDFVolumetric& bsdf, StubCore& core, VRayContext& rc, const Medium& medium, float ior,
           float worldUnit = 1.0f, float g = 0.0f) {
    VUtils::fillVolumetricBlock(bsdf, medium, 0.0f, 0.0f, worldUnit, g);
    bsdf.block.coatIor = ior;
    const bool behind = VUtils::simd::dot(rc.ray.dir, rc.normal) > 0.0f;
    rc.backside = rc.realBackside = behind ? 1 : 0;
    bsdf.block.coatNormal = behind ? -rc.normal : rc.normal;
    (void)core;
    bsdf.setup(rc, nullptr);
}

TEST(VolumetricBSDF, SegmentsFollowBeerLambert) {
    struct Case {
        std::vector<float> sigmaA, sigmaS;
        float worldUnit, distance;
        const char* why;
    };
    const Case cases[] = {
        {{0.1f, 0.5f, 2.0f}, {0.2f, 0.0f, 0.0f}, 1.0f, 0.3f, "RGB bands, scattering counts as extinction"},
        {{0.1f, 0.5f, 2.0f}, {0.0f, 0.0f, 0.0f}, 2.5f, 0.2f, "sigma is per 1 / (2 world units)"},
        {{0.7f}, {0.1f}, 1.0f, 1.0f, "one band is grey"},
    };
    for (const Case& c : cases) {
        StubCore core;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        OrvBSDFVolumetric bsdf;
        setUp(bsdf, core, rc, Medium{c.sigmaA, c.sigmaS}, 1.5f, c.worldUnit);
        VRayContext seg = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        seg.ray.segmentStart = V(0.0f, 0.0f, -c.distance);
        seg.isect.wpoint = V(0.0f);
        bsdf.attenuate(seg);
        for (int k = 0; k < 3; ++k) {
            const std::size_t b = std::min<std::size_t>(std::size_t(k), c.sigmaA.size() - 1);
            const double expected = std::exp(-double(c.sigmaA[b] + c.sigmaS[b]) * c.distance * 2.0 * c.worldUnit);
            EXPECT_NEAR(seg.result.volumeColor.f[k], expected, 1e-6) << c.why << " channel " << k;
            EXPECT_NEAR(seg.result.volumeColor2.f[k], expected, 1e-6) << c.why;
            EXPECT_NEAR(seg.result.volumeTransp.f[k], 1.0 - expected, 1e-6) << c.why;
        }
        // A segment that arrives at the boundary from outside crosses no medium.
        VRayContext outside = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
        outside.ray.segmentStart = V(0.0f, 0.0f, 5.0f);
        bsdf.attenuate(outside);
        EXPECT_EQ(outside.result.volumeColor.r, 1.0f) << c.why;
    }
}

// The medium attenuates every ray that crosses it, whatever its kind: the reflections a glossy
// surface inside it traces (kind 3) as much as camera and diffuse rays. One world unit of
// sigma_t = 1 keeps exp(-2).
TEST(VolumetricBSDF, EveryRayKindIsAttenuated) {
    for (int kind : {0, 1, 2, 3}) {
        StubCore core;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        OrvBSDFVolumetric bsdf;
        setUp(bsdf, core, rc, Medium{{1.0f}, {0.0f}}, 1.5f, 1.0f);
        VRayContext seg = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        seg.ray.rayKind = kind;
        seg.ray.segmentStart = V(0.0f, 0.0f, -1.0f);
        seg.isect.wpoint = V(0.0f);
        bsdf.attenuate(seg);
        EXPECT_NEAR(seg.result.volumeColor.r, std::exp(-2.0), 1e-6) << "ray kind " << kind;
    }
}

// Fewer or more bands than the 31 of the decoder's wavelength grid: the band arrays follow the
// data, and every band reaches RGB through its own row of the matrix.
TEST(VolumetricBSDF, SpectralDataOfAnyBandCount) {
    for (int bands : {1, 3, 4, 5, 8, 31, 40, 64}) {
        Medium medium;
        VUtils::SpectralToRgbMatrix m(bands, 3);
        for (int b = 0; b < bands; ++b) {
            medium.sigmaA.push_back(0.05f * float(b % 7));
            medium.sigmaS.push_back(0.5f);
            for (int k = 0; k < 3; ++k) m(b, k) = float((b + k) % 5) / (5.0f * float(bands));
        }
        StubCore core;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
        OrvBSDFVolumetric bsdf;
        bsdf.block.isSpectral = true;
        bsdf.block.spectralToRgb = &m;
        setUp(bsdf, core, rc, medium, 1.0f);
        EXPECT_EQ(bsdf.bandCount, std::size_t(bands));
        VRayContext seg = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        seg.ray.segmentStart = V(0.0f, 0.0f, -0.5f);
        bsdf.attenuate(seg);
        for (int k = 0; k < 3; ++k) {
            double expected = 0.0;
            for (int b = 0; b < bands; ++b) expected += std::exp(-(medium.sigmaA[b] + 0.5) * 0.5 * 2.0) * m(b, k);
            EXPECT_NEAR(seg.result.volumeColor.f[k], expected, 1e-5) << bands;
        }
        // The walk through it (the stub renderer has no exit, so the ray goes on through the
        // medium) touches every band without leaving the arrays.
        bsdf.traceForward(rc, 1);
        EXPECT_TRUE(std::isfinite(rc.result.color.r)) << bands;
    }
}

// Snell's law, the Fresnel choice and total internal reflection: the stub renderer records the
// direction of the ray the BSDF traces (reflected, or refracted into or out of the medium).
TEST(VolumetricBSDF, SnellFresnelAndTotalInternalReflection) {
    struct Case {
        double thetaDeg;
        bool fromInside;
        const char* why;
    };
    const Case cases[] = {
        {40.0, false, "entering: sin t = sin i / 1.5"},
        {0.0, false, "normal incidence goes straight on"},
        {20.0, true, "leaving below the critical angle: sin t = 1.5 sin i"},
        {60.0, true, "leaving beyond the critical angle (41.8 degrees): every ray reflects inside"},
    };
    const double ior = 1.5;
    const V n(0, 0, 1);
    for (const Case& c : cases) {
        const double ti = c.thetaDeg * kPi / 180.0;
        // Travelling towards the surface from outside (down) or from inside (up).
        const V f = c.fromInside ? V(float(std::sin(ti)), 0.0f, float(std::cos(ti)))
                                 : V(float(std::sin(ti)), 0.0f, float(-std::cos(ti)));
        const double cosI = std::cos(ti);
        const double n1 = c.fromInside ? ior : 1.0, n2 = c.fromInside ? 1.0 : ior;
        const double sinT = n1 / n2 * std::sin(ti);
        double fresnel = 1.0;
        if (sinT < 1.0) {
            const double cosT = std::sqrt(1.0 - sinT * sinT);
            const double rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
            const double rp = (n1 * cosT - n2 * cosI) / (n1 * cosT + n2 * cosI);
            fresnel = 0.5 * (rs * rs + rp * rp);
        }
        const V mirror(f.x, f.y, -f.z);
        const V refracted = sinT < 1.0 ? V(float(sinT), 0.0f, float(c.fromInside ? std::sqrt(1.0 - sinT * sinT)
                                                                                   : -std::sqrt(1.0 - sinT * sinT)))
                                       : mirror;
        int reflections = 0;
        const int kRuns = 4000;
        for (int run = 0; run < kRuns; ++run) {
            StubCore core;
            VRayContext rc = contextAt(core, nullptr, nullptr, f, n);
            rc.rng.seed = std::uint64_t(run) * 7919u + 1u;
            OrvBSDFVolumetric bsdf;
            setUp(bsdf, core, rc, Medium{}, float(ior));
            ASSERT_NEAR(bsdf.fresnelReflectance, fresnel, 1e-5) << c.why;
            bsdf.traceForward(rc, 1);
            ASSERT_EQ(core.traces, 1) << c.why;
            const V d = core.lastDirection;
            const bool isMirror = VUtils::simd::length(d - mirror) < 1e-4f;
            const bool isRefracted = VUtils::simd::length(d - refracted) < 1e-4f;
            ASSERT_TRUE(isMirror || isRefracted) << c.why << ": (" << d.x << ", " << d.y << ", " << d.z << ")";
            if (isMirror && (sinT >= 1.0 || !isRefracted)) ++reflections;
            // Either branch carries the throughput of its choice: F / F or (1 - F) / (1 - F).
            EXPECT_NEAR(rc.result.color.r, 1.0f, 1e-5f) << c.why;
        }
        const double share = double(reflections) / kRuns;
        EXPECT_NEAR(share, fresnel, 4.0 * std::sqrt(fresnel * (1.0 - fresnel) / kRuns) + 1e-9) << c.why;
    }
}

// A context whose first random number is exactly 0: found by search over seeds (the renderer's
// random numbers are a fixed function of the seed).
std::uint64_t seedWithZeroFirstRandom() {
    for (std::uint64_t seed = 1; seed < (std::uint64_t(1) << 30); ++seed) {
        VUtils::RandomState s;
        s.seed = seed;
        if (s.next() == 0.0f) return seed;
    }
    return 0;
}

TEST(VolumetricBSDF, EqualIndicesNeverReflectEvenForAZeroRandomNumber) {
    const std::uint64_t seed = seedWithZeroFirstRandom();
    ASSERT_NE(seed, 0u);
    StubCore core;
    const V n(0, 0, 1);
    const V f = VUtils::simd::normalize(V(0.3f, 0.0f, -1.0f));
    VRayContext rc = contextAt(core, nullptr, nullptr, f, n);
    rc.rng.seed = seed;
    OrvBSDFVolumetric bsdf;
    setUp(bsdf, core, rc, Medium{}, 1.0f);
    ASSERT_EQ(bsdf.fresnelReflectance, 0.0f) << "equal indices";
    bsdf.traceForward(rc, 1);
    ASSERT_EQ(core.traces, 1);
    EXPECT_LT(VUtils::simd::length(core.lastDirection - f), 1e-5f) << "index 1 transmits straight on";
    EXPECT_NEAR(rc.result.color.r, 1.0f, 1e-6f) << "no 0 / 0 weight";
    EXPECT_NEAR(rc.result.color.g, 1.0f, 1e-6f);
}

TEST(VolumetricBSDF, NonFiniteCoefficientsAndAsymmetryStayFinite) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Medium medium;
        float g;
        const char* why;
    };
    const Case cases[] = {
        {{{nan, 0.1f, 0.1f}, {0.5f, nan, 0.5f}}, 0.3f, "not-a-number coefficients"},
        {{{inf, 0.1f, 0.1f}, {inf, 0.5f, inf}}, 0.3f, "infinite coefficients"},
        {{{-1.0f, 0.1f, 0.1f}, {0.5f, -2.0f, 0.5f}}, 0.3f, "negative coefficients"},
        {{{0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}}, nan, "not-a-number asymmetry"},
        {{{0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}}, 1.0f, "asymmetry 1"},
        {{{0.1f, 0.1f}, {0.5f, 0.5f, 0.5f, 0.5f}}, 0.0f, "vectors of different lengths"},
    };
    for (const Case& c : cases) {
        StubCore core;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, VUtils::simd::normalize(V(0.2f, 0.0f, -1.0f)), n);
        OrvBSDFVolumetric bsdf;
        setUp(bsdf, core, rc, c.medium, 1.0f, 1.0f, c.g);
        EXPECT_EQ(bsdf.block.sigmaA.size, bsdf.block.sigmaS.size) << c.why;
        for (std::size_t i = 0; i < bsdf.bandCount; ++i) EXPECT_TRUE(std::isfinite(bsdf.sigmaT[i])) << c.why;
        EXPECT_TRUE(std::isfinite(bsdf.scatterProbability)) << c.why;
        EXPECT_TRUE(std::isfinite(bsdf.phase.forwardPhase)) << c.why;
        VRayContext seg = contextAt(core, nullptr, nullptr, V(0, 0, 1), n);
        seg.ray.segmentStart = V(0.0f, 0.0f, -1.0f);
        bsdf.attenuate(seg);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(seg.result.volumeColor.f[k])) << c.why;
        bsdf.traceForward(rc, 1);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(rc.result.color.f[k])) << c.why;
    }
}

// setup finds the scattering probability four bands at a time and the rest one by one: the
// largest albedo counts wherever it sits, and cleaned coefficients count as cleaned.
TEST(VolumetricBSDF, ScatterProbabilityTakesTheLargestAlbedoOfAnyBand) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Medium medium;
        double expected;  // max sigmaS / (sigmaA + sigmaS) by hand, raised to 0.25
        const char* why;
    };
    const Case cases[] = {
        {{{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 3}}, 0.75, "largest in the last of the bands after the fours"},
        {{{1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 4, 0, 0, 0, 0, 0}}, 0.8, "largest in a lane of the first four"},
        {{{1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 9, 0, 0}}, 0.9, "largest in a lane of the second four"},
        {{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, 0.0, "no band extinguishes"},
        {{{nan, -1, 1, 1, 1}, {-2, 0, 0.1f, 0, 0}}, 0.25, "cleaned coefficients: faint scattering raised"},
        {{{1, 1, 1, 1, 1}, {nan, inf, 0, 0, 0}}, 1e30 / (1e30 + 1), "an infinite coefficient counts as 1e30"},
    };
    for (const Case& c : cases) {
        StubCore core;
        const V n(0, 0, 1);
        VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
        OrvBSDFVolumetric bsdf;
        setUp(bsdf, core, rc, c.medium, 1.5f);
        EXPECT_NEAR(bsdf.scatterProbability, c.expected, 1e-6) << c.why;
        for (std::size_t i = 0; i < bsdf.bandCount; ++i) {
            const float a = bsdf.block.sigmaA.data[i], s = bsdf.block.sigmaS.data[i];
            EXPECT_TRUE(a >= 0.0f && a <= 1e30f && s >= 0.0f && s <= 1e30f) << c.why << " band " << i;
            EXPECT_EQ(bsdf.sigmaT[i], a + s) << c.why << " band " << i;
        }
    }
}

TEST(VolumetricBSDF, QueriesFilterByTheBoundary) {
    StubCore core;
    const V n(0, 0, 1);
    VRayContext rc = contextAt(core, nullptr, nullptr, V(0, 0, -1), n);
    OrvBSDFVolumetric bsdf;
    setUp(bsdf, core, rc, Medium{{0.1f}, {0.1f}}, 1.5f);
    const float F = 0.04f;  // ((1.5 - 1) / (1.5 + 1))^2 at normal incidence
    EXPECT_NEAR(bsdf.fresnelReflectance, F, 1e-6f);
    C l(1.0f), u(2.0f);
    const C out = bsdf.evaluate(rc, n, l, u, 1.0f, 3);
    EXPECT_EQ(out.r, 0.0f);
    EXPECT_NEAR(l.r, 1.0f - F, 1e-6f);
    EXPECT_NEAR(u.r, 2.0f * (1.0f - F), 1e-6f);
    l = C(1.0f);
    EXPECT_NEAR(bsdf.getReflectance(l).r, F, 1e-6f);
    EXPECT_NEAR(l.r, 1.0f - F, 1e-6f);
    EXPECT_EQ(bsdf.getKindFlags(), 2);
    EXPECT_EQ(bsdf.phase.getKindFlags(), 8);
    EXPECT_EQ(bsdf.getBRDF(0), bsdf.getBRDF(1));
    EXPECT_EQ(bsdf.getVolume(), static_cast<VUtils::VRayVolume*>(&bsdf));
    EXPECT_EQ(bsdf.queryIor(), 1.5f);
    EXPECT_EQ(bsdf.params(), &bsdf.block);
}

}  // namespace
}  // namespace orv_test
