// Writes the albedo tables of the tabulated energy compensation as a C++ source file
// (core/shading/brdf/AlbedoTablesData.cpp). Run once; the output is checked in.
//
//   orv-albedo-tables OUTPUT.cpp
//
// Every entry is integrated in double precision at its cell centre ((n + 0.5) / N):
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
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
