// Physical checks of BRDF models, independent of how a model computes:
// - chi-square test of sample() against the density eval() reports,
// - the reported density integrates to one over the sphere,
// - eval() at a sampled direction equals weight * density (and the same density),
// - reciprocity f(wo, wi) = f(wi, wo),
// - white furnace: the directional albedo of the lobe.
// All random numbers come from a seeded generator, so every check is deterministic.
#pragma once

#include <cstdint>
#include <string>

#include <vray/simd.h>

#include "brdf/OrvBRDFModel.h"

namespace orv_test {

using V = VUtils::simd::Vector3f;
using C = VUtils::simd::Color3f;
using Model = plugins::common::brdf::OrvBRDFModelT<V, C, float>;
using Params = plugins::common::brdf::ModelParamsT<V, C, float>;

// Small deterministic generator (splitmix64); uniform floats in [0, 1).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    float uniform() { return float(next() >> 40) * (1.0f / 16777216.0f); }

private:
    std::uint64_t state_;
};

// Unit direction with polar angle theta (from the normal) and azimuth phi.
V directionFromAngles(double theta, double phi);

struct ChiSquareOptions {
    int cosThetaBins = 16;  // over cos(theta) in [-1, 1]
    int phiBins = 32;       // over phi in [0, 2 pi)
    int samples = 200000;
    int quadratureOrder = 6;            // Gauss-Legendre nodes per axis of a rectangle
    int maxQuadratureDepth = 7;         // splits of a bin at most
    double quadratureTolerance = 1e-7;  // absolute, in units of the unit total mass
    double minExpected = 5.0;    // bins expecting fewer counts are pooled
    // Pool every direction below the horizon into one bin expecting the rest of the unit
    // mass. Microfacet samplers reject those directions; their density there has an
    // integrable singularity at wi = -wo that a fixed quadrature cannot follow.
    bool poolBelowHorizon = true;
    std::uint64_t seed = 1;
};

struct ChiSquareResult {
    double statistic = 0.0;
    int degreesOfFreedom = 0;
    double pValue = 0.0;
    double densityIntegral = 0.0;  // integral of the reported density over the sphere
    double upperIntegral = 0.0;    // the same over the upper hemisphere
    double belowFraction = 0.0;    // share of samples drawn below the horizon
    std::string failure;           // set when the test cannot even be run fairly
    std::string histogram;         // observed and expected counts, for failure messages
};

// Draws `samples` directions with model.sample and bins every drawn direction (rejected
// ones included, since the reported density also covers them); expected counts come
// from integrating model.eval's density over each bin.
ChiSquareResult chiSquareTest(const Model& model, const Params& params, const V& wo, const ChiSquareOptions& opt);

// Per-test significance that keeps the family of `tests` tests at `level` (Sidak).
double sidakLevel(double level, int tests);

struct ConsistencyResult {
    int accepted = 0;    // samples with a positive density
    int mismatches = 0;  // of those, samples where eval disagrees
    std::string firstMismatch;
};

// For sampled directions with a positive density: eval's density equals the sample's,
// and eval's value equals weight * density per channel (relative tolerance `tol`).
// Also fails a sample whose outputs are not finite.
ConsistencyResult checkEvalMatchesSample(const Model& model, const Params& params, const V& wo, int samples,
                                         std::uint64_t seed, double tol = 2e-3);

struct ReciprocityResult {
    int pairs = 0;
    int mismatches = 0;
    std::string firstMismatch;
};

// f(wo, wi) = eval(wo, wi) / cos(wi) against eval(wi, wo) / cos(wo) over random pairs of
// the upper hemisphere (cosines at least minCos).
ReciprocityResult checkReciprocity(const Model& model, const Params& params, int pairs, std::uint64_t seed,
                                   double minCos = 0.05, double tol = 2e-3);

struct AlbedoEstimate {
    double mean[3] = {0.0, 0.0, 0.0};
    double standardError[3] = {0.0, 0.0, 0.0};
};

// Directional albedo for view wo: the integral of eval's value over the sphere,
// estimated by combining the model's sampler (with eval's density, which the
// chi-square test establishes) and cosine-weighted sampling over a stratified grid of
// gridSize^2 random numbers.
AlbedoEstimate estimateAlbedo(const Model& model, const Params& params, const V& wo, int gridSize,
                              std::uint64_t seed);

// White parameters of the given roughness: colours 1, f0 1, specular amount 1.
Params whiteParams(float alpha);
Params whiteAnisotropicParams(float alphaX, float alphaY, float rotation);

std::string describe(const V& v);

}  // namespace orv_test
