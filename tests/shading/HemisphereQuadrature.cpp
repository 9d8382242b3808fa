/*
 * Integrates channel 0 of model.eval over the upper hemisphere in (cos theta, phi) coordinates,
 * where the solid-angle element is the plain product d(mu) d(phi), so no Jacobian enters. The
 * domain is cut into a 24 x 32 grid, each cell integrated by a tensor four-point Gauss-Legendre
 * rule. A cell is refined by quartering until its four children agree with their parent, and all
 * cell results are summed in double.
 */
#include "HemisphereQuadrature.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orv_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four-point Gauss-Legendre rule on [-1, 1].
constexpr double kNodes[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
constexpr double kWeights[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};

// Cell a spans [a^2/576, (a+1)^2/576]: the first is [0, 0.0017] and the last about [0.918, 1], so
// cells are narrowest near mu = 0.
constexpr int kCosineCells = 24;  // edges at (k / 24)^2: fine near the horizon
constexpr int kAzimuthCells = 32;

}  // namespace

double hemisphereAlbedo(const Model& model, const Params& params, const V& wo, const QuadratureOptions& opt) {
    // In (cos theta, phi) the solid-angle element is d(cos theta) d(phi).
    auto value = [&](double mu, double phi) {
        // The clamp keeps the square-root argument from going negative through rounding.
        const double s = std::sqrt(std::max(0.0, 1.0 - mu * mu));
        // wi is unit length with z = mu, so the normal is +z; each coordinate is narrowed to
        // float.
        const V wi(float(s * std::cos(phi)), float(s * std::sin(phi)), float(mu));
        C result, fresnel;
        float pdf = 0.0f;
        // Only the value is used; fresnel and pdf are filled but ignored.
        model.eval(result, &params, wo, wi, fresnel, pdf);
        return double(result[0]);
    };
    // Maps the nodes from [-1, 1] onto the cell; 0.25 * (m1 - m0) * (p1 - p0) is the product of
    // the two half-widths.
    auto rule = [&](double m0, double m1, double p0, double p1) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                sum += kWeights[i] * kWeights[j] *
                       value(m0 + 0.5 * (m1 - m0) * (kNodes[i] + 1.0), p0 + 0.5 * (p1 - p0) * (kNodes[j] + 1.0));
        return 0.25 * (m1 - m0) * (p1 - p0) * sum;
    };
    // A std::function is needed because a lambda cannot call itself by name.
    std::function<double(double, double, double, double, double, double, int)> adaptive =
        [&](double m0, double m1, double p0, double p1, double whole, double tol, int depth) {
            const double mm = 0.5 * (m0 + m1), pm = 0.5 * (p0 + p1);
            const double q[4] = {rule(m0, mm, p0, pm), rule(mm, m1, p0, pm), rule(m0, mm, pm, p1), rule(mm, m1, pm, p1)};
            const double split = q[0] + q[1] + q[2] + q[3];
            // Returns the finer four-child sum; each deeper level halves the tolerance.
            if (depth >= opt.maxDepth || std::fabs(split - whole) <= tol) return split;
            const double t = 0.5 * tol;
            return adaptive(m0, mm, p0, pm, q[0], t, depth + 1) + adaptive(mm, m1, p0, pm, q[1], t, depth + 1) +
                   adaptive(m0, mm, pm, p1, q[2], t, depth + 1) + adaptive(mm, m1, pm, p1, q[3], t, depth + 1);
        };
    double total = 0.0;
    for (int a = 0; a < kCosineCells; ++a) {
        const double m0 = double(a * a) / (kCosineCells * kCosineCells);
        const double m1 = double((a + 1) * (a + 1)) / (kCosineCells * kCosineCells);
        for (int b = 0; b < kAzimuthCells; ++b) {
            const double p0 = 2.0 * kPi * b / kAzimuthCells, p1 = 2.0 * kPi * (b + 1) / kAzimuthCells;
            // The first comparison is against the single-rule value of the whole cell, and the
            // tolerance applies to each of the 768 initial cells.
            total += adaptive(m0, m1, p0, p1, rule(m0, m1, p0, p1), opt.tolerance, 0);
        }
    }
    return total;
}

}  // namespace orv_test
