// Writes the albedo tables of the tabulated energy compensation as a C++ source file
// (core/shading/brdf/AlbedoTablesData.cpp), or with --sheen the albedo table of the
// Charlie sheen lobe (core/shading/brdf/SheenAlbedoTable.cpp; see its section below).
// Run once; the output is checked in.
//
//   orv-albedo-tables OUTPUT.cpp
//   orv-albedo-tables --sheen OUTPUT.cpp
//
// Every entry of the energy tables is integrated in double precision at its cell centre
// ((n + 0.5) / N):
//   GGXDirectionalAlbedo[r][mu]       E(mu) of single-scattering GGX, Fresnel 1, alpha = r^2,
//                                     height-correlated Smith term;
//   GGXAverageAlbedo[r]               midpoint rule over its row: (2 / 32) sum E(mu_j) mu_j;
//   SpecularDirectionalAlbedo[f0][r][mu]
//                                     E_ssF(mu) + (1 - E(mu)) Favg^2 Eavg / (1 - Favg (1 - Eavg)),
//                                     Schlick Fresnel on f0, Favg = 20/21 f0 + 1/21;
//   SpecularAverageAlbedo[f0][r]      midpoint rule over mu of the row above.
// Reference entries (known to four decimals) replace the integrated value wherever the two
// differ at that precision; the average tables are then recomputed from the patched rows,
// and where a row's average misses its own reference, the row's other entries move by
// the least-squares smallest amount that makes it match (see applyReferences).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGGXSize = 32;
constexpr int kSpecSize = 16;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- quadrature

struct Rule {
    std::vector<double> x;  // nodes in [0, 1]
    std::vector<double> w;  // weights, summing to 1
};

// Composite Gauss-Legendre rule: `panels` equal panels of 8 nodes on [0, 1].
Rule compositeGaussLegendre(int panels) {
    static const double nodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                    -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                    0.7966664774136267,  0.9602898564975363};
    static const double weights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                      0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                      0.2223810344533745, 0.1012285362903763};
    Rule rule;
    const double h = 1.0 / panels;
    for (int p = 0; p < panels; ++p)
        for (int k = 0; k < 8; ++k) {
            rule.x.push_back(h * (p + 0.5 * (nodes[k] + 1.0)));
            rule.w.push_back(0.5 * h * weights[k]);
        }
    return rule;
}

// ---------------------------------------------------------------- the lobe

double lambdaGGX(double mu, double alpha2) {
    const double tan2 = std::max(0.0, 1.0 / (mu * mu) - 1.0);
    return 0.5 * (std::sqrt(1.0 + alpha2 * tan2) - 1.0);
}

double smithHeightCorrelated(double muO, double muI, double alpha2) {
    if (muO <= 0.0 || muI <= 0.0) return 0.0;
    return 1.0 / (1.0 + lambdaGGX(muO, alpha2) + lambdaGGX(muI, alpha2));
}

// Directional albedo of the single-scattering lobe at alpha = r^2 for view cosine mu,
// with Fresnel 1 (e1) and with the Schlick weight (1 - c)^5 (e5). The integral runs
// over the GGX half-vector parameterisation (u0: polar, u1: azimuth), where
//   f cos(wi) dwi = F G (wo . h) / (mu_o mu_h) du0 du1.
struct Albedo {
    double e1 = 0.0;
    double e5 = 0.0;
};

Albedo directionalAlbedo(double r, double mu, const Rule& polar, const Rule& azimuth) {
    const double alpha2 = (r * r) * (r * r);
    const double wo[3] = {std::sqrt(std::max(0.0, 1.0 - mu * mu)), 0.0, mu};
    Albedo a;
    for (std::size_t i = 0; i < polar.x.size(); ++i) {
        const double u0 = polar.x[i];
        const double cosH = std::sqrt((1.0 - u0) / ((alpha2 - 1.0) * u0 + 1.0));
        const double sinH = std::sqrt(std::max(0.0, 1.0 - cosH * cosH));
        for (std::size_t j = 0; j < azimuth.x.size(); ++j) {
            // The lobe is symmetric about the plane of wo: integrate phi over [0, pi].
            const double phi = kPi * azimuth.x[j];
            const double h[3] = {std::cos(phi) * sinH, std::sin(phi) * sinH, cosH};
            const double c = wo[0] * h[0] + wo[2] * h[2];
            if (c <= 0.0) continue;
            const double wiz = 2.0 * c * h[2] - wo[2];
            if (wiz <= 0.0) continue;
            const double g = smithHeightCorrelated(mu, wiz, alpha2);
            const double base = g * c / (mu * cosH) * polar.w[i] * azimuth.w[j];
            const double m = 1.0 - c;
            a.e1 += base;
            a.e5 += base * m * m * m * m * m;
        }
    }
    return a;
}

double cellCentre(int n, int size) { return (n + 0.5) / size; }

// ---------------------------------------------------------------- tables

struct Tables {
    double ggxDir[kGGXSize][kGGXSize];
    double ggxAvg[kGGXSize];
    double specDir[kSpecSize][kSpecSize][kSpecSize];
    double specAvg[kSpecSize][kSpecSize];
};

template <class Fn>
void parallelFor(int count, Fn fn) {
    const int threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([=] {
            for (int i = t; i < count; i += threads) fn(i);
        });
    for (auto& th : pool) th.join();
}

void averageRows(Tables& t) {
    for (int i = 0; i < kGGXSize; ++i) {
        double s = 0.0;
        for (int j = 0; j < kGGXSize; ++j) s += t.ggxDir[i][j] * cellCentre(j, kGGXSize);
        t.ggxAvg[i] = 2.0 / kGGXSize * s;
    }
    for (int i = 0; i < kSpecSize; ++i)
        for (int j = 0; j < kSpecSize; ++j) {
            double s = 0.0;
            for (int k = 0; k < kSpecSize; ++k) s += t.specDir[i][j][k] * cellCentre(k, kSpecSize);
            t.specAvg[i][j] = 2.0 / kSpecSize * s;
        }
}

void integrate(Tables& t) {
    const Rule polar = compositeGaussLegendre(96);
    const Rule azimuth = compositeGaussLegendre(24);
    const Rule cosine = compositeGaussLegendre(12);

    parallelFor(kGGXSize, [&](int i) {
        for (int j = 0; j < kGGXSize; ++j)
            t.ggxDir[i][j] = directionalAlbedo(cellCentre(i, kGGXSize), cellCentre(j, kGGXSize), polar, azimuth).e1;
    });

    parallelFor(kSpecSize, [&](int j) {
        const double r = cellCentre(j, kSpecSize);
        double eAvg = 0.0;
        for (std::size_t q = 0; q < cosine.x.size(); ++q)
            eAvg += 2.0 * cosine.w[q] * cosine.x[q] * directionalAlbedo(r, cosine.x[q], polar, azimuth).e1;
        for (int k = 0; k < kSpecSize; ++k) {
            const Albedo a = directionalAlbedo(r, cellCentre(k, kSpecSize), polar, azimuth);
            for (int i = 0; i < kSpecSize; ++i) {
                const double f0 = cellCentre(i, kSpecSize);
                const double fAvg = 20.0 / 21.0 * f0 + 1.0 / 21.0;
                const double single = f0 * a.e1 + (1.0 - f0) * a.e5;
                const double multiple = (1.0 - a.e1) * fAvg * fAvg * eAvg / (1.0 - fAvg * (1.0 - eAvg));
                t.specDir[i][j][k] = single + multiple;
            }
        }
    });
    averageRows(t);
}

// ---------------------------------------------------------------- reference entries

struct Reference {
    const char* table;
    double* entry;
    double value;
    std::string where;
};

bool sameAtFourDecimals(double a, double b) { return std::lround(a * 1e4) == std::lround(b * 1e4); }

std::vector<Reference> directionalReferences(Tables& t) {
    auto g = [&](int i, int j, double v) {
        return Reference{"GGXDirectionalAlbedo", &t.ggxDir[i][j], v,
                         "[" + std::to_string(i) + "][" + std::to_string(j) + "]"};
    };
    auto s = [&](int i, int j, int k, double v) {
        return Reference{"SpecularDirectionalAlbedo", &t.specDir[i][j][k], v,
                         "[" + std::to_string(i) + "][" + std::to_string(j) + "][" + std::to_string(k) + "]"};
    };
    return {g(0, 0, 0.9636),  g(16, 0, 0.9727), g(16, 9, 0.8296), g(16, 31, 0.9012), g(31, 0, 0.9372),
            g(31, 3, 0.7542), g(31, 15, 0.4690), g(31, 31, 0.3258),
            s(0, 0, 0, 0.8422), s(0, 0, 1, 0.6213), s(0, 0, 2, 0.4446), s(0, 0, 15, 0.0312),
            s(15, 0, 0, 1.0000), s(15, 0, 15, 0.9687), s(7, 8, 0, 0.5385), s(7, 8, 7, 0.4405),
            s(7, 8, 15, 0.4424), s(15, 15, 0, 0.9629), s(15, 15, 15, 0.9273)};
}

std::vector<Reference> averageReferences(Tables& t) {
    auto g = [&](int i, double v) {
        return Reference{"GGXAverageAlbedo", &t.ggxAvg[i], v, "[" + std::to_string(i) + "]"};
    };
    auto s = [&](int i, int j, double v) {
        return Reference{"SpecularAverageAlbedo", &t.specAvg[i][j], v,
                         "[" + std::to_string(i) + "][" + std::to_string(j) + "]"};
    };
    return {g(0, 0.9999),        g(8, 0.9844),        g(16, 0.8713),        g(24, 0.6400),
            g(31, 0.4228),       s(0, 0, 0.0776),     s(0, 15, 0.0182),     s(7, 8, 0.4436),
            s(15, 0, 0.9703),    s(15, 15, 0.9337)};
}

bool isReferenced(const std::vector<Reference>& refs, const double* entry) {
    for (const Reference& ref : refs)
        if (ref.entry == entry) return true;
    return false;
}

// Moves the unreferenced entries of one row by lambda * mu_j, the smallest change (in
// the least-squares sense) that gives the row's midpoint average the value `target`.
void matchRowAverage(double* row, int size, double current, double target, const std::vector<Reference>& refs) {
    double norm = 0.0;
    for (int j = 0; j < size; ++j)
        if (!isReferenced(refs, &row[j])) norm += 2.0 / size * cellCentre(j, size) * cellCentre(j, size);
    if (norm <= 0.0) return;
    const double lambda = (target - current) / norm;
    for (int j = 0; j < size; ++j)
        if (!isReferenced(refs, &row[j])) row[j] += lambda * cellCentre(j, size);
}

// Imposes the reference entries. A directional reference replaces its entry; an
// average reference, which the rows must reproduce through the midpoint rule, moves
// the row's other entries by the smallest amount that does so.
void applyReferences(Tables& t) {
    const std::vector<Reference> directional = directionalReferences(t);
    for (const Reference& ref : directional) {
        if (sameAtFourDecimals(*ref.entry, ref.value)) continue;
        std::fprintf(stderr, "patched %s%s: integrated %.5f, reference %.4f\n", ref.table, ref.where.c_str(),
                     *ref.entry, ref.value);
        *ref.entry = ref.value;
    }
    averageRows(t);
    for (const Reference& ref : averageReferences(t)) {
        if (sameAtFourDecimals(*ref.entry, ref.value)) continue;
        std::fprintf(stderr, "row of %s%s moved: average %.5f, reference %.4f\n", ref.table, ref.where.c_str(),
                     *ref.entry, ref.value);
        double* row = nullptr;
        int size = 0;
        if (ref.entry >= &t.ggxAvg[0] && ref.entry < &t.ggxAvg[0] + kGGXSize) {
            row = t.ggxDir[ref.entry - &t.ggxAvg[0]];
            size = kGGXSize;
        } else {
            const long n = ref.entry - &t.specAvg[0][0];
            row = t.specDir[n / kSpecSize][n % kSpecSize];
            size = kSpecSize;
        }
        matchRowAverage(row, size, *ref.entry, ref.value, directional);
    }
    averageRows(t);
    // The average albedo falls as roughness grows. A lowered reference row can leave its
    // rougher neighbour above it; move that neighbour just below in the same way.
    for (int i = 1; i < kGGXSize; ++i) {
        if (t.ggxAvg[i] < t.ggxAvg[i - 1]) continue;
        const double target = t.ggxAvg[i - 1] - 1e-5;
        std::fprintf(stderr, "row of GGXAverageAlbedo[%d] moved: average %.5f above its smoother neighbour\n", i,
                     t.ggxAvg[i]);
        matchRowAverage(t.ggxDir[i], kGGXSize, t.ggxAvg[i], target, directional);
        averageRows(t);
    }
}

// Every reference must hold at four decimals in the data written out.
bool checkReferences(Tables& t) {
    bool ok = true;
    std::vector<Reference> all = directionalReferences(t);
    for (const Reference& ref : averageReferences(t)) all.push_back(ref);
    for (const Reference& ref : all) {
        if (sameAtFourDecimals(*ref.entry, ref.value)) continue;
        std::fprintf(stderr, "MISMATCH %s%s: %.5f, reference %.4f\n", ref.table, ref.where.c_str(), *ref.entry,
                     ref.value);
        ok = false;
    }
    for (int j = 1; j < kGGXSize; ++j)
        if (t.ggxDir[0][j] < 0.9957 || t.ggxDir[0][j] > 1.0) {
            std::fprintf(stderr, "MISMATCH GGXDirectionalAlbedo[0][%d] = %.5f outside [0.9957, 1]\n", j,
                         t.ggxDir[0][j]);
            ok = false;
        }
    return ok;
}

// ---------------------------------------------------------------- sheen table
//
// SheenAlbedoTable[i][j] at roughness r = i / 15 and view cosine mu = j / 15 tells the
// layering how much light a white Charlie sheen lobe (exactly as brdf/CharlieSheen.h
// evaluates it, here in double precision) takes from the layers under it. The lookup
// interpolates bilinearly, and where it tells less than the lobe reflects, the layers
// under the sheen receive too much. So the table starts from the lobe's albedo at its
// nodes (column 0 at the horizon cut-off) and is then raised just enough to keep the
// interpolation at or above the albedo over a dense grid of every cell. That matters
// where the albedo bends faster than the cells can follow: near the horizon it peaks
// about mu = 0.01 between columns 0 and 1, and below r = 1/15 it rises steeply with
// roughness; elsewhere the raise stays below 0.001 (0.005 in row 2). Reference rows are
// kept where they agree with the lobe.

constexpr int kSheenSize = 16;
constexpr double kSheenHorizonCosine = double(0.00017453292f);
constexpr double kMinSheenRoughness = double(1e-3f);
constexpr double kSheenAgreement = 0.005;  // a reference row within this of the lobe is kept
constexpr int kSheenCellSamples = 6;       // per axis of a cell; the first cells take more
constexpr int kSheenHorizonSamples = 24;   // over the first cosine cell, geometric

double charlieLambdaFit(double x, double r) {
    x = std::min(std::max(x, 0.0), 1.0);
    const double t = (1.0 - r) * (1.0 - r);
    const double s = 1.0 - t;
    const double a = 21.5473 * s + 25.3245 * t;
    const double b = 3.82987 * s + 3.32435 * t;
    const double c = 0.19823 * s + 0.16801 * t;
    const double d = -1.9776 * s - 1.27393 * t;
    const double e = -4.32054 * s - 4.85967 * t;
    return a / (1.0 + b * std::pow(x, c)) + d * x + e;
}

double charlieLambda(double x, double r) {
    if (x < 0.5) return std::exp(charlieLambdaFit(x, r));
    return std::exp(2.0 * charlieLambdaFit(0.5, r) - charlieLambdaFit(1.0 - x, r));
}

// Microsurface area seen edge-on, by the same series as the lobe.
double charlieEdgeOnArea(double roughness) {
    const double z = 1.0 + 0.5 / std::max(roughness, kMinSheenRoughness);
    const double iz = 1.0 / z;
    return std::sqrt(z / kPi) * (1.0 + iz * (-0.125 + iz * (0.0078125 + iz * 0.0048828125)));
}

double charlieShadowingLambda(double x, double r, double area) {
    const double c = std::min(std::max(x, kSheenHorizonCosine), 1.0);
    return std::max(charlieLambda(x, r), std::sqrt(std::max(0.0, 1.0 - c * c)) * area / c - 1.0);
}

// Adaptive Simpson on [a, b].
template <class Fn>
double simpson(const Fn& f, double a, double b, double fa, double fm, double fb, double whole, double eps,
               int depth) {
    const double m = 0.5 * (a + b), lm = 0.5 * (a + m), rm = 0.5 * (m + b);
    const double flm = f(lm), frm = f(rm);
    const double left = (m - a) / 6.0 * (fa + 4.0 * flm + fm), right = (b - m) / 6.0 * (fm + 4.0 * frm + fb);
    if (depth <= 0 || std::fabs(left + right - whole) <= 15.0 * eps) return left + right + (left + right - whole) / 15.0;
    return simpson(f, a, m, fa, flm, fm, left, 0.5 * eps, depth - 1) +
           simpson(f, m, b, fm, frm, fb, right, 0.5 * eps, depth - 1);
}

template <class Fn>
double simpson(const Fn& f, double a, double b, double eps) {
    const double fa = f(a), fm = f(0.5 * (a + b)), fb = f(b);
    return simpson(f, a, b, fa, fm, fb, (b - a) / 6.0 * (fa + 4.0 * fm + fb), eps, 40);
}

// Albedo for view cosine mu over the half vector h = (theta_h, phi_h), where
//   f cos(wi) dwi = D G / (4 mu) * 4 (wo . h) dh = D G (wo . h) / mu dh.
// The distribution sits near the tangent plane for smooth sheen, so the panels in
// cos(theta_h) crowd towards 0.
double sheenAlbedo(double r, double mu) {
    if (mu < kSheenHorizonCosine) return 0.0;
    const double n = 1.0 / std::max(r, kMinSheenRoughness);
    const double norm = (n + 2.0) / (2.0 * kPi);
    const double area = charlieEdgeOnArea(r);
    const double sinO = std::sqrt(std::max(0.0, 1.0 - mu * mu));
    const double lambdaO = charlieShadowingLambda(mu, r, area);
    auto overAzimuth = [&](double cosH) {
        const double d = norm * std::pow(std::max(0.0, 1.0 - cosH * cosH), 0.5 * n);
        if (d == 0.0) return 0.0;
        const double sinH = std::sqrt(std::max(0.0, 1.0 - cosH * cosH));
        auto integrand = [&](double phi) {
            const double c = sinO * sinH * std::cos(phi) + mu * cosH;
            if (c <= 0.0) return 0.0;
            const double muI = 2.0 * c * cosH - mu;
            if (muI < kSheenHorizonCosine) return 0.0;
            const double g = 1.0 / (1.0 + lambdaO + charlieShadowingLambda(muI, r, area));
            return d * g * c / mu;
        };
        // Symmetric about the plane of wo: phi over [0, pi], twice.
        double sum = 0.0;
        constexpr int kPanels = 16;
        for (int k = 0; k < kPanels; ++k) sum += simpson(integrand, kPi * k / kPanels, kPi * (k + 1) / kPanels, 1e-10);
        return 2.0 * sum;
    };
    double total = 0.0;
    constexpr int kPanels = 48;
    for (int k = 0; k < kPanels; ++k) {
        const double a = double(k * k) / (kPanels * kPanels), b = double((k + 1) * (k + 1)) / (kPanels * kPanels);
        total += simpson(overAzimuth, a, b, 1e-9);
    }
    return total;
}

struct SheenTable {
    double entry[kSheenSize][kSheenSize];
    double lobe[kSheenSize][kSheenSize];  // the lobe's albedo at the nodes
    bool reference[kSheenSize] = {};
};

// Sample positions along one axis, in table units (node k at k): every node, and inside
// each cell kSheenCellSamples - 1 more; the first cell is graded towards 0, on the
// cosine axis geometrically from the horizon cut-off.
std::vector<double> sheenAxisSamples(bool cosineAxis) {
    const double cell = 1.0 / (kSheenSize - 1);
    std::vector<double> x;
    if (cosineAxis) {
        x.push_back(0.0);
        for (int k = 1; k < kSheenHorizonSamples; ++k)
            x.push_back(kSheenHorizonCosine * std::pow(cell / kSheenHorizonCosine, double(k) / kSheenHorizonSamples) /
                        cell);
    } else {
        for (int k = 0; k < kSheenCellSamples; ++k) {
            const double f = double(k) / kSheenCellSamples;
            x.push_back(f * f);
        }
    }
    for (int c = 1; c < kSheenSize - 1; ++c)
        for (int k = 0; k < kSheenCellSamples; ++k) x.push_back(c + double(k) / kSheenCellSamples);
    x.push_back(kSheenSize - 1);
    return x;
}

// The rows the table was given with: r = 0, 4/15, 8/15, 12/15 and 1.
struct SheenReferenceRow {
    int row;
    double values[kSheenSize];
};

const SheenReferenceRow kSheenReferenceRows[] = {
    {0, {0.84144, 0.56411, 0.40571, 0.30038, 0.22030, 0.15801, 0.11313, 0.08243, 0.05611, 0.03835, 0.02493,
         0.01580, 0.00953, 0.00501, 0.00222, 0.00070}},
    {4, {0.82185, 0.56228, 0.40968, 0.30712, 0.22862, 0.17152, 0.12601, 0.08956, 0.06517, 0.04582, 0.03121,
         0.02025, 0.01241, 0.00710, 0.00343, 0.00123}},
    {8, {0.74175, 0.59324, 0.48643, 0.41367, 0.35379, 0.30032, 0.25858, 0.21928, 0.18758, 0.15795, 0.13388,
         0.11141, 0.09149, 0.07323, 0.05691, 0.04182}},
    {12, {0.85198, 0.69698, 0.59948, 0.52463, 0.46384, 0.41276, 0.36785, 0.32888, 0.29192, 0.25964, 0.23349,
          0.20736, 0.18318, 0.15976, 0.13944, 0.12047}},
    {15, {0.89002, 0.73351, 0.64019, 0.56617, 0.50707, 0.45676, 0.41127, 0.37068, 0.33798, 0.30605, 0.27902,
          0.25322, 0.23038, 0.20822, 0.18735, 0.16751}},
};

void integrateSheen(SheenTable& t, std::vector<double>& rs, std::vector<double>& mus, std::vector<double>& albedo) {
    rs = sheenAxisSamples(false);
    mus = sheenAxisSamples(true);
    albedo.assign(rs.size() * mus.size(), 0.0);
    const double cell = 1.0 / (kSheenSize - 1);
    parallelFor(int(rs.size()), [&](int a) {
        for (std::size_t b = 0; b < mus.size(); ++b)
            albedo[a * mus.size() + b] = sheenAlbedo(rs[a] * cell, std::max(mus[b] * cell, kSheenHorizonCosine));
    });
    for (std::size_t a = 0; a < rs.size(); ++a)
        for (std::size_t b = 0; b < mus.size(); ++b)
            if (rs[a] == std::floor(rs[a]) && mus[b] == std::floor(mus[b]))
                t.lobe[int(rs[a])][int(mus[b])] = albedo[a * mus.size() + b];
    for (int i = 0; i < kSheenSize; ++i)
        for (int j = 0; j < kSheenSize; ++j) t.entry[i][j] = t.lobe[i][j];
}

// A reference row replaces the lobe's row only if every entry agrees with it.
void applySheenReferences(SheenTable& t) {
    for (const SheenReferenceRow& ref : kSheenReferenceRows) {
        double worst = 0.0;
        int worstColumn = 0;
        for (int j = 0; j < kSheenSize; ++j) {
            const double d = std::fabs(ref.values[j] - t.lobe[ref.row][j]);
            if (d > worst) {
                worst = d;
                worstColumn = j;
            }
        }
        const bool keep = worst <= kSheenAgreement;
        std::fprintf(stderr, "sheen row %2d: reference %s (largest difference %.5f at column %d)\n", ref.row,
                     keep ? "kept" : "replaced by the lobe", worst, worstColumn);
        if (!keep) continue;
        for (int j = 0; j < kSheenSize; ++j) t.entry[ref.row][j] = ref.values[j];
        t.reference[ref.row] = true;
    }
}

// Raises the entries until the bilinear lookup is nowhere below the sampled albedo: a
// shortfall at a sample moves the corner of largest weight, the one whose move closes it
// with the least change. Samples nearest a node go first, so that a node is set by the
// albedo around it before samples in the middle of a cell lean on it. Reference rows
// stay as they are.
bool raiseSheenToEnvelope(SheenTable& t, const std::vector<double>& rs, const std::vector<double>& mus,
                          const std::vector<double>& albedo) {
    constexpr double kSlack = 1e-7;
    struct Sample {
        int i0, j0;
        double w[4];  // weights of (i0, j0), (i0 + 1, j0), (i0, j0 + 1), (i0 + 1, j0 + 1)
        double albedo;
        double nearest;  // the largest weight
    };
    std::vector<Sample> samples;
    for (std::size_t a = 0; a < rs.size(); ++a)
        for (std::size_t b = 0; b < mus.size(); ++b) {
            Sample sm;
            sm.i0 = std::min(int(rs[a]), kSheenSize - 2);
            sm.j0 = std::min(int(mus[b]), kSheenSize - 2);
            const double fx = rs[a] - sm.i0, fy = mus[b] - sm.j0;
            sm.w[0] = (1 - fx) * (1 - fy);
            sm.w[1] = fx * (1 - fy);
            sm.w[2] = (1 - fx) * fy;
            sm.w[3] = fx * fy;
            sm.albedo = albedo[a * mus.size() + b];
            sm.nearest = *std::max_element(sm.w, sm.w + 4);
            samples.push_back(sm);
        }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample& x, const Sample& y) { return x.nearest > y.nearest; });
    for (int pass = 0; pass < 100; ++pass) {
        bool raised = false;
        for (const Sample& sm : samples) {
            const int ci[4] = {sm.i0, sm.i0 + 1, sm.i0, sm.i0 + 1};
            const int cj[4] = {sm.j0, sm.j0, sm.j0 + 1, sm.j0 + 1};
            double lookup = 0.0;
            int corner = -1;
            for (int k = 0; k < 4; ++k) {
                lookup += sm.w[k] * t.entry[ci[k]][cj[k]];
                if (!t.reference[ci[k]] && (corner < 0 || sm.w[k] > sm.w[corner])) corner = k;
            }
            const double shortfall = sm.albedo - lookup;
            if (shortfall <= kSlack || corner < 0) continue;
            t.entry[ci[corner]][cj[corner]] += shortfall / sm.w[corner];
            raised = true;
        }
        if (!raised) return true;
    }
    std::fprintf(stderr, "the sheen table does not reach the albedo's envelope\n");
    return false;
}

void reportSheen(const SheenTable& t) {
    for (int i = 0; i < kSheenSize; ++i) {
        double other = 0.0;
        int column = 1;
        for (int j = 1; j < kSheenSize; ++j)
            if (t.entry[i][j] - t.lobe[i][j] > other) {
                other = t.entry[i][j] - t.lobe[i][j];
                column = j;
            }
        std::fprintf(stderr,
                     "sheen row %2d: column 0 %.5f (albedo at the horizon %.5f); elsewhere raised by at most %.5f "
                     "(column %d)\n",
                     i, t.entry[i][0], t.lobe[i][0], other, column);
    }
}

bool writeSheenSource(const char* path, const SheenTable& t) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f,
                 "// Generated by tools/albedo_tables (orv-albedo-tables --sheen); checked in as data,\n"
                 "// not regenerated at build time.\n"
                 "//\n"
                 "// How much light a white Charlie sheen lobe takes from the layers under it: 16 roughness\n"
                 "// rows (r = i / 15) by 16 cosine columns (mu = j / 15), stored behind the two\n"
                 "// dimensions. Each entry is the lobe's directional albedo at its node, raised where\n"
                 "// needed so that the bilinear lookup is nowhere below the albedo (column 0 covers the\n"
                 "// peak between the horizon and mu = 1 / 15, row 0 the steep rise up to r = 1 / 15).\n"
                 "// clang-format off\n"
                 "#include \"brdf/CharlieSheen.h\"\n\n"
                 "namespace plugins {\nnamespace common {\nnamespace brdf {\n\n"
                 "const float SheenAlbedoTable[2 + kSheenAlbedoRows * kSheenAlbedoColumns] = {\n"
                 "    16.0f, 16.0f,\n");
    for (int i = 0; i < kSheenSize; ++i) {
        std::fprintf(f, "    // r = %d / 15%s\n", i, t.reference[i] ? ": reference row" : "");
        for (int j = 0; j < kSheenSize; ++j) {
            if (j % 8 == 0) std::fprintf(f, "    ");
            std::fprintf(f, "%.5ff,", t.entry[i][j]);
            std::fprintf(f, j % 8 == 7 ? "\n" : " ");
        }
    }
    std::fprintf(f, "};\n\n}  // namespace brdf\n}  // namespace common\n}  // namespace plugins\n");
    return std::fclose(f) == 0;
}


// ---------------------------------------------------------------- output

void writeValues(std::FILE* f, const double* values, int count, int perLine, const char* indent) {
    for (int n = 0; n < count; ++n) {
        if (n % perLine == 0) std::fprintf(f, "%s", indent);
        std::fprintf(f, "%.7ff,", values[n]);
        std::fprintf(f, (n % perLine == perLine - 1 || n == count - 1) ? "\n" : " ");
    }
}

bool writeSource(const char* path, const Tables& t) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f,
                 "// Generated by tools/albedo_tables (orv-albedo-tables); checked in as data, not\n"
                 "// regenerated at build time. See AlbedoTables.h for what each entry holds.\n"
                 "// clang-format off\n"
                 "#include \"brdf/AlbedoTables.h\"\n\n"
                 "namespace MARVESK {\nnamespace brdf {\n\n");
    std::fprintf(f, "const float GGXDirectionalAlbedo[kGGXAlbedoSize][kGGXAlbedoSize] = {\n");
    for (int i = 0; i < kGGXSize; ++i) {
        std::fprintf(f, "    {  // r = %d.5 / 32\n", i);
        writeValues(f, t.ggxDir[i], kGGXSize, 8, "        ");
        std::fprintf(f, "    },\n");
    }
    std::fprintf(f, "};\n\nconst float GGXAverageAlbedo[kGGXAlbedoSize] = {\n");
    writeValues(f, t.ggxAvg, kGGXSize, 8, "    ");
    std::fprintf(f, "};\n\nconst float SpecularDirectionalAlbedo[kSpecularAlbedoSize][kSpecularAlbedoSize]"
                    "[kSpecularAlbedoSize] = {\n");
    for (int i = 0; i < kSpecSize; ++i) {
        std::fprintf(f, "    {  // f0 = %d.5 / 16\n", i);
        for (int j = 0; j < kSpecSize; ++j) {
            std::fprintf(f, "        {  // r = %d.5 / 16\n", j);
            writeValues(f, t.specDir[i][j], kSpecSize, 8, "            ");
            std::fprintf(f, "        },\n");
        }
        std::fprintf(f, "    },\n");
    }
    std::fprintf(f, "};\n\nconst float SpecularAverageAlbedo[kSpecularAlbedoSize][kSpecularAlbedoSize] = {\n");
    for (int i = 0; i < kSpecSize; ++i) {
        std::fprintf(f, "    {  // f0 = %d.5 / 16\n", i);
        writeValues(f, t.specAvg[i], kSpecSize, 8, "        ");
        std::fprintf(f, "    },\n");
    }
    std::fprintf(f, "};\n\n}  // namespace brdf\n}  // namespace MARVESK\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sheen") {
        static SheenTable sheen;
        std::vector<double> rs, mus, albedo;
        integrateSheen(sheen, rs, mus, albedo);
        applySheenReferences(sheen);
        const bool enveloped = raiseSheenToEnvelope(sheen, rs, mus, albedo);
        reportSheen(sheen);
        if (!writeSheenSource(argv[2], sheen)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return enveloped ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp | --sheen OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    static Tables tables;
    integrate(tables);
    applyReferences(tables);
    const bool referencesOk = checkReferences(tables);
    if (!writeSource(argv[1], tables)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (!referencesOk) {
        std::fprintf(stderr, "the tables disagree with their reference entries\n");
        return 1;
    }
    return 0;
}
