/*
 * Statistical and consistency checks for a shading Model, reached only through its sample and eval
 * calls. chiSquareTest bins sampled directions by cos theta and phi and compares them with bin
 * probabilities integrated from eval's pdf. checkEvalMatchesSample requires eval to agree with
 * each sample's pdf and weight, and checkReciprocity compares eval with its arguments swapped.
 * estimateAlbedo integrates eval by multiple importance sampling. Each check seeds its own Rng
 * from the caller's seed, so a run can be repeated exactly.
 */
#include "BrdfChecks.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <numeric>
#include <sstream>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>

namespace orv_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool finite3(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }
bool finite(const V& v) { return finite3(v.x, v.y, v.z); }
bool finite(const C& c) { return finite3(c.r, c.g, c.b); }

// Gauss-Legendre nodes and weights on [-1, 1].
void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.resize(n);
    w.resize(n);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(kPi * (i + 0.75) / (n + 0.5));
        double dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1.0);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-15) break;
        }
        x[i] = z;
        w[i] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
}

// Only the pdf is kept; the value and Fresnel outputs are discarded.
float evalDensity(const Model& model, const Params& params, const V& wo, const V& wi) {
    C value, fresnel;
    float pdf = 0.0f;
    model.eval(value, &params, wo, wi, fresnel, pdf);
    return pdf;
}

// The relative tolerance scales with the larger magnitude, and absTol covers values near zero. For
// example, close(1, 1.01, 0.01, 0) holds because 0.01 ≤ 0.0101.
bool close(double a, double b, double tol, double absTol) {
    return std::fabs(a - b) <= tol * std::max(std::fabs(a), std::fabs(b)) + absTol;
}

}  // namespace

// The state advances by a fixed increment, and the result is scrambled with xor-shift and multiply
// rounds. The sequence depends only on the seed.
std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// theta is measured from +z and phi in the xy plane from +x. The result has unit length up to
// float rounding.
V directionFromAngles(double theta, double phi) {
    return V(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
}

std::string describe(const V& v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

// Returns the per-test level that keeps the chance of any false failure across tests independent
// tests at level. For example, level 0.01 over 100 tests gives about 1.005e-4. A count below 1 is
// treated as 1.
double sidakLevel(double level, int tests) { return 1.0 - std::pow(1.0 - level, 1.0 / std::max(1, tests)); }

ChiSquareResult chiSquareTest(const Model& model, const Params& params, const V& wo, const ChiSquareOptions& opt) {
    ChiSquareResult result;
    const int nc = opt.cosThetaBins;
    const int np = opt.phiBins;
    std::vector<double> observed(std::size_t(nc) * np, 0.0);

    Rng rng(opt.seed);
    for (int s = 0; s < opt.samples; ++s) {
        const float u[3] = {rng.uniform(), rng.uniform(), rng.uniform()};
        V wi;
        C fresnel, weight;
        float pdf = 0.0f;
        model.sample(wi, &params, u, wo, fresnel, pdf, weight);
        // Returns early: a direction off the unit sphere would be binned wrongly, so no statistic
        // is computed.
        if (!finite(wi) || std::fabs(std::sqrt(double(wi.x) * wi.x + double(wi.y) * wi.y + double(wi.z) * wi.z) - 1.0) > 1e-3) {
            result.failure = "sample drew a direction that is not a unit vector: " + describe(wi);
            return result;
        }
        // The z value is clamped because float rounding can push it just past ±1. The bin index is
        // capped because cos theta = 1 would otherwise give index nc. For example, with nc = 10,
        // cos theta 0.95 gives int(9.75) = 9.
        const double cosTheta = std::min(1.0, std::max(-1.0, double(wi.z)));
        double phi = std::atan2(double(wi.y), double(wi.x));
        // atan2 returns (−π, π], which is shifted to [0, 2π) to match the phi bins.
        if (phi < 0.0) phi += 2.0 * kPi;
        const int ci = std::min(nc - 1, int((cosTheta + 1.0) * 0.5 * nc));
        const int pi = std::min(np - 1, int(phi / (2.0 * kPi) * np));
        observed[std::size_t(ci) * np + pi] += 1.0;
    }

    // Expected counts: the density integrated over each bin, in (cos theta, phi), where
    // the solid-angle element is d(cos theta) d(phi). Adaptive: a rectangle is split in
    // four until the split changes its integral by no more than the tolerance, so sharp
    // lobes (a clear coat of roughness 0.03) are followed as well as broad ones.
    std::vector<double> gx, gw;
    gaussLegendre(opt.quadratureOrder, gx, gw);
    // Applies a tensor-product Gauss rule on one rectangle. Nodes are mapped from [−1, 1] onto
    // each side, and 0.25·(c1−c0)·(p1−p0) is the Jacobian of the two maps. sin theta is clamped at
    // 0 before the square root.
    auto rule = [&](double c0, double c1, double p0, double p1) {
        double sum = 0.0;
        for (std::size_t i = 0; i < gx.size(); ++i)
            for (std::size_t j = 0; j < gx.size(); ++j) {
                const double c = c0 + 0.5 * (c1 - c0) * (gx[i] + 1.0);
                const double phi = p0 + 0.5 * (p1 - p0) * (gx[j] + 1.0);
                const double st = std::sqrt(std::max(0.0, 1.0 - c * c));
                const V wi(float(st * std::cos(phi)), float(st * std::sin(phi)), float(c));
                sum += gw[i] * gw[j] * evalDensity(model, params, wo, wi);
            }
        return 0.25 * (c1 - c0) * (p1 - p0) * sum;
    };
    // A std::function is used because a lambda cannot call itself by name. The finer four-quarter
    // sum is returned once it agrees with the coarse estimate within the larger of the absolute
    // tolerance and 1e-4 relative, or once maxQuadratureDepth is reached.
    std::function<double(double, double, double, double, double, int)> adaptive =
        [&](double c0, double c1, double p0, double p1, double whole, int depth) {
            const double cm = 0.5 * (c0 + c1), pm = 0.5 * (p0 + p1);
            const double q[4] = {rule(c0, cm, p0, pm), rule(cm, c1, p0, pm), rule(c0, cm, pm, p1), rule(cm, c1, pm, p1)};
            const double split = q[0] + q[1] + q[2] + q[3];
            if (depth >= opt.maxQuadratureDepth ||
                std::fabs(split - whole) <= std::max(opt.quadratureTolerance, 1e-4 * std::fabs(split)))
                return split;
            return adaptive(c0, cm, p0, pm, q[0], depth + 1) + adaptive(cm, c1, p0, pm, q[1], depth + 1) +
                   adaptive(c0, cm, pm, p1, q[2], depth + 1) + adaptive(cm, c1, pm, p1, q[3], depth + 1);
        };
    std::vector<double> expected(observed.size(), 0.0);
    for (int ci = 0; ci < nc; ++ci)
        for (int pi = 0; pi < np; ++pi) {
            // Bin edges are uniform in cos theta over [−1, 1] and in phi over [0, 2π), matching
            // the indices used for observed.
            const double c0 = -1.0 + 2.0 * ci / nc, c1 = -1.0 + 2.0 * (ci + 1) / nc;
            const double p0 = 2.0 * kPi * pi / np, p1 = 2.0 * kPi * (pi + 1) / np;
            expected[std::size_t(ci) * np + pi] = adaptive(c0, c1, p0, p1, rule(c0, c1, p0, p1), 0);
        }
    result.densityIntegral = std::accumulate(expected.begin(), expected.end(), 0.0);
    // Rows from nc/2 upwards count as the upper hemisphere. With odd nc, the middle row spans the
    // horizon and is counted as upper.
    const std::size_t firstUpper = std::size_t(nc / 2) * np;
    result.upperIntegral = std::accumulate(expected.begin() + firstUpper, expected.end(), 0.0);
    result.belowFraction =
        std::accumulate(observed.begin(), observed.begin() + firstUpper, 0.0) / double(opt.samples);
    if (opt.poolBelowHorizon) {
        // One bin for the lower hemisphere, in the last slot of the lower half.
        for (std::size_t i = 0; i + 1 < firstUpper; ++i) {
            observed[firstUpper - 1] += observed[i];
            observed[i] = 0.0;
            expected[i] = 0.0;
        }
        // The pooled bin expects whatever probability the upper bins leave over, floored at 0.
        // Samples below the horizon are therefore judged against the mass eval does not place
        // above it.
        expected[firstUpper - 1] = std::max(0.0, 1.0 - result.upperIntegral);
    }
    // Probabilities become expected counts here; statistic, pooling and messages all use counts
    // from this point.
    for (double& e : expected) e *= opt.samples;

    // Chi-square statistic with small bins pooled into one.
    std::vector<std::size_t> order(expected.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Bins are sorted by expected count, and that order is reused below as the list ranked for the
    // message. Bins under minExpected merge into a single term instead of each adding a large,
    // unreliable ratio.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return expected[a] < expected[b]; });
    double pooledObserved = 0.0, pooledExpected = 0.0;
    int terms = 0;
    for (std::size_t idx : order) {
        if (expected[idx] < opt.minExpected) {
            pooledObserved += observed[idx];
            pooledExpected += expected[idx];
            continue;
        }
        const double d = observed[idx] - expected[idx];
        result.statistic += d * d / expected[idx];
        ++terms;
    }
    // Samples in bins whose total expected count is 0 cannot enter the statistic, so they are
    // reported as a failure instead.
    if (pooledExpected > 0.0) {
        const double d = pooledObserved - pooledExpected;
        result.statistic += d * d / pooledExpected;
        ++terms;
    } else if (pooledObserved > 0.0) {
        std::ostringstream s;
        s << pooledObserved << " samples landed where the reported density is 0";
        result.failure = s.str();
    }
    // One degree of freedom is lost because the total count is fixed. gamma_q(k/2, x/2) is the
    // chi-square survival function. With no degrees of freedom there is nothing to test, so the
    // p-value is 1.
    result.degreesOfFreedom = terms - 1;
    result.pValue = result.degreesOfFreedom > 0
                        ? boost::math::gamma_q(0.5 * result.degreesOfFreedom, 0.5 * result.statistic)
                        : 1.0;

    // The worst bins, for the failure message.
    std::vector<std::size_t> worst(order);
    // This is the Pearson residual, with the expected count floored at 1 so that empty bins do not
    // divide by 0. Each reported index is split back into its cos theta and phi bin.
    auto deviation = [&](std::size_t i) {
        return std::fabs(observed[i] - expected[i]) / std::sqrt(std::max(expected[i], 1.0));
    };
    std::sort(worst.begin(), worst.end(), [&](std::size_t a, std::size_t b) { return deviation(a) > deviation(b); });
    std::ostringstream h;
    h << "density integral " << result.densityIntegral << " (upper " << result.upperIntegral << "), drawn below "
      << result.belowFraction << "; worst bins (cos theta bin, phi bin: observed / expected):";
    for (std::size_t k = 0; k < std::min<std::size_t>(8, worst.size()); ++k) {
        const std::size_t i = worst[k];
        h << " [" << i / np << "," << i % np << ": " << observed[i] << " / " << expected[i] << "]";
    }
    result.histogram = h.str();
    return result;
}

ConsistencyResult checkEvalMatchesSample(const Model& model, const Params& params, const V& wo, int samples,
                                         std::uint64_t seed, double tol) {
    ConsistencyResult result;
    Rng rng(seed);
    // All mismatches are counted, but only the first one's message is kept.
    auto fail = [&](const std::string& what) {
        if (result.mismatches++ == 0) result.firstMismatch = what;
    };
    for (int s = 0; s < samples; ++s) {
        const float u[3] = {rng.uniform(), rng.uniform(), rng.uniform()};
        V wi;
        C fresnel, weight;
        float pdf = 0.0f;
        model.sample(wi, &params, u, wo, fresnel, pdf, weight);
        std::ostringstream at;
        // The message shows only u[0] and u[1], although all three were drawn.
        at << "u = (" << u[0] << ", " << u[1] << "), wi = " << describe(wi) << ", sample pdf " << pdf;
        if (!finite(wi) || !std::isfinite(pdf) || !finite(weight) || !finite(fresnel)) {
            fail("non-finite sample output at " + at.str());
            continue;
        }
        // Samples without a positive pdf are skipped and not counted in accepted. Each sample adds
        // at most one mismatch, because of the continue and break statements.
        if (!(pdf > 0.0f)) continue;
        ++result.accepted;
        C value, evalFresnel;
        float evalPdf = 0.0f;
        model.eval(value, &params, wo, wi, evalFresnel, evalPdf);
        if (!finite(value) || !std::isfinite(evalPdf)) {
            fail("non-finite eval output at " + at.str());
            continue;
        }
        if (!close(evalPdf, pdf, tol, 1e-6)) {
            std::ostringstream s;
            s << "eval pdf " << evalPdf << " at " << at.str();
            fail(s.str());
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // eval's value must equal weight × pdf in every channel, meaning weight is value
            // divided by pdf.
            const double product = double(weight[k]) * pdf;
            if (!close(value[k], product, tol, 1e-5)) {
                std::ostringstream s;
                s << "channel " << k << ": eval " << value[k] << " but weight * pdf " << product << " at "
                  << at.str();
                fail(s.str());
                break;
            }
        }
    }
    return result;
}

ReciprocityResult checkReciprocity(const Model& model, const Params& params, int pairs, std::uint64_t seed,
                                   double minCos, double tol) {
    ReciprocityResult result;
    Rng rng(seed);
    // z is uniform on [minCos, 1], which is uniform in solid angle over the spherical cap. A
    // positive minCos keeps z away from 0, where the divisions below would blow up.
    auto randomDirection = [&] {
        const double z = minCos + (1.0 - minCos) * rng.uniform();
        return directionFromAngles(std::acos(z), 2.0 * kPi * rng.uniform());
    };
    for (int n = 0; n < pairs; ++n) {
        const V a = randomDirection();
        const V b = randomDirection();
        C fab, fba, fresnel;
        float pdf = 0.0f;
        model.eval(fab, &params, a, b, fresnel, pdf);
        // The fresnel and pdf outputs are overwritten and never read; only the two values are
        // compared.
        model.eval(fba, &params, b, a, fresnel, pdf);
        ++result.pairs;
        for (int k = 0; k < 3; ++k) {
            // Each value is divided by the z of eval's second direction. A cosine factor of the
            // incoming direction, if eval includes one, then cancels, and reciprocity compares the
            // bare functions.
            const double x = double(fab[k]) / b.z;
            const double y = double(fba[k]) / a.z;
            if (!std::isfinite(x) || !std::isfinite(y) || !close(x, y, tol, 1e-5)) {
                if (result.mismatches++ == 0) {
                    std::ostringstream s;
                    s << "f(" << describe(a) << ", " << describe(b) << ") = " << x << " but reversed " << y;
                    result.firstMismatch = s.str();
                }
                break;
            }
        }
    }
    return result;
}

AlbedoEstimate estimateAlbedo(const Model& model, const Params& params, const V& wo, int gridSize,
                              std::uint64_t seed) {
    // Multiple importance sampling of the model's sampler and a cosine-weighted one
    // (balance heuristic, one sample of each per stratum): the sharp single-scattering
    // peak and the broad compensation lobes both meet a sampler that fits them.
    Rng rng(seed);
    // The grid has gridSize² strata, jittered in u[0] and u[1]; u[2] is drawn freely. sum2 feeds
    // the standard error.
    double sum[3] = {0, 0, 0}, sum2[3] = {0, 0, 0};
    const double n = double(gridSize) * gridSize;
    auto contribution = [&](const V& wi, double out[3]) {
        C value, fresnel;
        float pdf = 0.0f;
        model.eval(value, &params, wo, wi, fresnel, pdf);
        const double cosinePdf = std::max(0.0, double(wi.z)) / kPi;
        // The balance heuristic: with one sample from each sampler, value/(pdf + cosinePdf) summed
        // over both samples estimates the integral of value. This holds when eval's pdf is the
        // model's sampling density at wi.
        const double denominator = double(pdf) + cosinePdf;
        // A direction that neither sampler can produce contributes 0, avoiding a division by zero.
        for (int k = 0; k < 3; ++k) out[k] += denominator > 0.0 ? value[k] / denominator : 0.0;
    };
    for (int i = 0; i < gridSize; ++i)
        for (int j = 0; j < gridSize; ++j) {
            const float u[3] = {(i + rng.uniform()) / float(gridSize), (j + rng.uniform()) / float(gridSize),
                                rng.uniform()};
            double stratum[3] = {0, 0, 0};
            V wi;
            C fresnel, weight;
            float pdf = 0.0f;
            model.sample(wi, &params, u, wo, fresnel, pdf, weight);
            contribution(wi, stratum);
            // Both samples reuse the stratum's u[0] and u[1]. A uniform point on the disk is
            // lifted onto the hemisphere, giving density z/π, which is what cosinePdf computes.
            const double r = std::sqrt(double(u[0])), phi = 2.0 * kPi * u[1];
            const double z = std::sqrt(std::max(0.0, 1.0 - r * r));
            contribution(V(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)), stratum);
            for (int k = 0; k < 3; ++k) {
                sum[k] += stratum[k];
                sum2[k] += stratum[k] * stratum[k];
            }
        }
    AlbedoEstimate e;
    for (int k = 0; k < 3; ++k) {
        e.mean[k] = sum[k] / n;
        // The variance is taken over per-stratum estimates. It is clamped at 0 because rounding
        // can make E[x²] − mean² slightly negative.
        e.standardError[k] = std::sqrt(std::max(0.0, sum2[k] / n - e.mean[k] * e.mean[k]) / n);
    }
    return e;
}

// Sets every colour and scale to 1 and uses the same alpha everywhere, including sheen roughness,
// with no rotation.
Params whiteParams(float alpha) {
    Params p;
    p.diffuseColor = C(1.0f);
    p.specularColor = C(1.0f);
    p.sheenColor = C(1.0f);
    p.alpha = p.alphaX = p.alphaY = alpha;
    p.f0 = 1.0f;
    p.specularAmount = 1.0f;
    p.anisoRotation = 0.0f;
    p.sheenRoughness = alpha;
    return p;
}

Params whiteAnisotropicParams(float alphaX, float alphaY, float rotation) {
    // The shared alpha is the geometric mean of the two, so 0.1 and 0.4 give 0.2. The per-axis
    // values and rotation then override it.
    Params p = whiteParams(std::sqrt(alphaX * alphaY));
    p.alphaX = alphaX;
    p.alphaY = alphaY;
    p.anisoRotation = rotation;
    return p;
}

}  // namespace orv_test
