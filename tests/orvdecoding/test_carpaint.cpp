// Physical checks of the car-paint evaluator and its sampler through the
// public API: the sampler's density is the density of its samples
// (chi-square), the BRDF is reciprocal, and no paint reflects more than it
// receives.
#include "CarPaintHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace orvtest;
using namespace orv::decoding::v1_9;

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct PaintCase {
    const char* why;
    float flakeWeight, flakeRoughness, coatRoughness, coatIor;
};

const PaintCase kPaints[] = {
    {"typical metallic paint", 0.6f, 0.25f, 0.05f, 1.5f},
    {"rough coat over rough flakes", 0.5f, 0.8f, 0.5f, 1.5f},
    {"flakes only under a dense coat", 1.0f, 0.15f, 0.1f, 3.0f},
    {"base colour only (diffuse under coat)", 0.0f, 0.3f, 0.08f, 1.4f},
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.why; }

std::string caseName(const ::testing::TestParamInfo<PaintCase>& info) { return "case" + std::to_string(info.index); }

// Upper tail of the chi-square distribution by the Wilson-Hilferty normal
// approximation (good for the hundreds of degrees of freedom used here).
double chiSquareZ(double chi2, double dof) {
    const double v = 2.0 / (9.0 * dof);
    return (std::cbrt(chi2 / dof) - (1.0 - v)) / std::sqrt(v);
}

class CarPaint : public ::testing::TestWithParam<PaintCase> {
protected:
    void SetUp() override {
        const PaintCase& c = GetParam();
        paint_ = std::make_unique<CarPaintHarness>(
            carPaintRepresentation(c.flakeWeight, c.flakeRoughness, c.coatRoughness, c.coatIor));
        ASSERT_TRUE(paint_->ok()) << orvGetLastErrorText();
    }
    std::unique_ptr<CarPaintHarness> paint_;
    const float uv_[2] = {0.3f, 0.7f};
};

}  // namespace

TEST_P(CarPaint, SamplesFollowTheReportedDensity) {
    constexpr int kCosBins = 40, kPhiBins = 80, kSub = 12;
    constexpr int kSamples = 600000;
    const Sampler& s = paint_->sampler();
    for (float cosO : {1.0f, 0.7f, 0.25f}) {
        SCOPED_TRACE("cos(theta_o) = " + std::to_string(cosO));
        const Vec wo = sphericalDirection(cosO, 0.4f);

        // Expected counts: the density integrated over each (cos theta, phi) cell of the sphere.
        std::vector<double> expected(kCosBins * kPhiBins, 0.0);
        double total = 0;
        for (int i = 0; i < kCosBins; ++i)
            for (int j = 0; j < kPhiBins; ++j) {
                double sum = 0;
                for (int a = 0; a < kSub; ++a)
                    for (int b = 0; b < kSub; ++b) {
                        const float c = -1.0f + 2.0f * (float(i) + (float(a) + 0.5f) / kSub) / kCosBins;
                        const float phi = 2.0f * kPi * (float(j) + (float(b) + 0.5f) / kSub) / kPhiBins;
                        const Vec wi = sphericalDirection(c, phi);
                        sum += s.pdf(&wi.x, &wo.x, uv_);
                    }
                const double cellArea = (2.0 / kCosBins) * (2.0 * kPi / kPhiBins);
                expected[std::size_t(i * kPhiBins + j)] = sum / (kSub * kSub) * cellArea;
                total += expected[std::size_t(i * kPhiBins + j)];
            }
        EXPECT_NEAR(total, 1.0, 0.01) << "the density integrates to one over the sphere";

        std::vector<double> observed(expected.size(), 0.0);
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> uni(0.0f, 1.0f);
        int densityMismatches = 0;
        for (int n = 0; n < kSamples; ++n) {
            const float u[2] = {uni(rng), uni(rng)};
            Vec wi{};
            const float density = s.sample(u, &wo.x, uv_, &wi.x);
            ASSERT_GT(density, 0.0f);
            const float again = s.pdf(&wi.x, &wo.x, uv_);
            if (std::abs(again - density) > 1e-3f * std::max(1.0f, density)) ++densityMismatches;
            const float c = std::min(std::max(wi.z, -1.0f), 1.0f);
            float phi = std::atan2(wi.y, wi.x);
            if (phi < 0) phi += 2 * kPi;
            const int i = std::min(kCosBins - 1, int((c + 1.0f) * 0.5f * kCosBins));
            const int j = std::min(kPhiBins - 1, int(phi / (2 * kPi) * kPhiBins));
            observed[std::size_t(i * kPhiBins + j)] += 1;
        }
        EXPECT_EQ(densityMismatches, 0) << "sample() must return pdf() of the direction it picked";

        // Pool sparse cells so every term of the statistic has a usable expectation.
        double chi2 = 0, pooledObs = 0, pooledExp = 0;
        int cells = 0;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const double e = expected[k] * kSamples;
            if (e < 5) {
                pooledObs += observed[k];
                pooledExp += e;
                continue;
            }
            chi2 += (observed[k] - e) * (observed[k] - e) / e;
            ++cells;
        }
        if (pooledExp >= 5) {
            chi2 += (pooledObs - pooledExp) * (pooledObs - pooledExp) / pooledExp;
            ++cells;
        }
        const double z = chiSquareZ(chi2, cells - 1);
        EXPECT_LT(z, 4.5) << "chi2 = " << chi2 << " over " << cells << " cells";
    }
}

TEST_P(CarPaint, IsReciprocal) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const Vec wi = sphericalDirection(0.02f + 0.98f * uni(rng), 2 * kPi * uni(rng));
        const Vec wo = sphericalDirection(0.02f + 0.98f * uni(rng), 2 * kPi * uni(rng));
        // eval includes cos(theta_i); the BRDF itself is eval / cos(theta_i).
        const auto a = paint_->eval(wi, wo, uv_);
        const auto b = paint_->eval(wo, wi, uv_);
        for (int k = 0; k < 3; ++k) {
            const float fa = a[std::size_t(k)] / wi.z, fb = b[std::size_t(k)] / wo.z;
            ASSERT_NEAR(fa, fb, 1e-4f * std::max(1.0f, std::max(fa, fb))) << "channel " << k;
        }
    }
}

TEST_P(CarPaint, ReflectsNoMoreThanItReceives) {
    // Albedo for a viewer direction: the integral of eval over light
    // directions, estimated with the paint's own sampler on a stratified grid.
    constexpr int kGrid = 400;
    const Sampler& s = paint_->sampler();
    for (float cosO : {1.0f, 0.8f, 0.5f, 0.2f, 0.05f, 0.01f}) {
        const Vec wo = sphericalDirection(cosO, 1.1f);
        double sum[3] = {0, 0, 0}, sumSq[3] = {0, 0, 0};
        for (int a = 0; a < kGrid; ++a)
            for (int b = 0; b < kGrid; ++b) {
                const float u[2] = {(float(a) + 0.5f) / kGrid, (float(b) + 0.5f) / kGrid};
                Vec wi{};
                const float pdf = s.sample(u, &wo.x, uv_, &wi.x);
                if (!(pdf > 0)) continue;
                const auto v = paint_->eval(wi, wo, uv_);
                for (int k = 0; k < 3; ++k) {
                    const double w = v[std::size_t(k)] / pdf;
                    sum[k] += w;
                    sumSq[k] += w * w;
                }
            }
        const double n = double(kGrid) * kGrid;
        for (int k = 0; k < 3; ++k) {
            const double mean = sum[k] / n;
            const double stdErr = std::sqrt(std::max(0.0, sumSq[k] / n - mean * mean) / n);
            EXPECT_LE(mean - 3 * stdErr, 1.0) << "cos(theta_o) " << cosO << " channel " << k;
            EXPECT_GE(mean, 0.0);
        }
    }
}

TEST_P(CarPaint, LeavesRoomForTheCoatsOwnReflection) {
    // The renderer reflects off the smooth coat with Schlick's F(theta_o); the paint beneath
    // receives what the coat lets through, so its albedo is at most 1 - F. The albedo is the
    // integral of eval over the hemisphere by the midpoint rule in (cos theta_i, phi), which uses
    // no density of the paint; cells are graded towards the horizon, where grazing lobes sit.
    constexpr int kCosCells = 400, kPhiCells = 400;
    const double f0 = std::pow((double(GetParam().coatIor) - 1.0) / (double(GetParam().coatIor) + 1.0), 2.0);
    const double grazing = std::cos(89.5 * kPi / 180.0);
    for (double cosO : {1.0, 0.5, 0.2, 0.05, 0.02, grazing}) {
        const Vec wo = sphericalDirection(float(cosO), 0.9f);
        double albedo[3] = {0, 0, 0};
        for (int a = 0; a < kCosCells; ++a) {
            // cos theta = t^2 with t uniform: d(cos theta) = 2 t dt.
            const double t = (a + 0.5) / kCosCells;
            const double cosI = t * t, dCos = 2.0 * t / kCosCells;
            for (int b = 0; b < kPhiCells; ++b) {
                const double phi = 2.0 * kPi * (b + 0.5) / kPhiCells;
                const auto v = paint_->eval(sphericalDirection(float(cosI), float(phi)), wo, uv_);
                for (int k = 0; k < 3; ++k) albedo[k] += double(v[std::size_t(k)]) * dCos * (2.0 * kPi / kPhiCells);
            }
        }
        const double coat = f0 + (1.0 - f0) * std::pow(1.0 - cosO, 5.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(albedo[k] + coat, 1.0 + 1e-3)
                << "cos(theta_o) " << cosO << " channel " << k << ": paint " << albedo[k] << ", coat " << coat;
    }
}

INSTANTIATE_TEST_SUITE_P(Paints, CarPaint, ::testing::ValuesIn(kPaints), caseName);

TEST(CarPaintEdges, WhitePaintAtTheEnergyLimit) {
    // The brightest parameters the format allows: white base and flakes at
    // full weight are scaled so their sum stays at one.
    orv::writer::Representation r = carPaintRepresentation(0.5f, 0.2f, 0.02f, 3.0f);
    r.root.properties[0] = orv::writer::Property::makeFloat3(orv::writer::carpaint::kBaseColor, 1, 1, 1);
    r.root.properties[1] = orv::writer::Property::makeFloat3(orv::writer::carpaint::kFlakeColor, 5, 5, 5);
    CarPaintHarness paint(r, "white.orv");
    ASSERT_TRUE(paint.ok());
    const float uv[2] = {0, 0};
    for (float cosO : {1.0f, 0.5f, 0.1f}) {
        const Vec wo = sphericalDirection(cosO, 0.0f);
        double albedo = 0;
        constexpr int kGrid = 300;
        for (int a = 0; a < kGrid; ++a)
            for (int b = 0; b < kGrid; ++b) {
                const float u[2] = {(float(a) + 0.5f) / kGrid, (float(b) + 0.5f) / kGrid};
                Vec wi{};
                const float pdf = paint.sampler().sample(u, &wo.x, uv, &wi.x);
                if (pdf > 0) albedo += paint.eval(wi, wo, uv)[0] / pdf;
            }
        EXPECT_LE(albedo / (kGrid * kGrid), 1.0) << cosO;
    }
}

TEST(CarPaintEdges, DegenerateInputsGiveZerosNotNaNs) {
    CarPaintHarness paint(carPaintRepresentation(), "degenerate.orv");
    ASSERT_TRUE(paint.ok());
    const float uv[2] = {0.5f, 0.5f};
    const float nanUv[2] = {NAN, INFINITY};
    const Vec up{0, 0, 1}, below{0, 0.6f, -0.8f}, grazing{1, 0, 0};
    struct {
        const char* why;
        Vec wi, wo;
        const float* uv;
    } cases[] = {
        {"light below the horizon", below, up, uv},
        {"viewer below the horizon", up, below, uv},
        {"light in the tangent plane", grazing, up, uv},
        {"non-finite surface coordinate is taken as 0", up, up, nanUv},
    };
    for (const auto& c : cases) {
        const auto v = paint.eval(c.wi, c.wo, c.uv);
        for (float x : v) EXPECT_TRUE(std::isfinite(x) && x >= 0) << c.why;
        const float p = paint.sampler().pdf(&c.wi.x, &c.wo.x, c.uv);
        EXPECT_TRUE(std::isfinite(p) && p >= 0) << c.why;
    }
    // A viewer below the horizon gets no sample: density 0 and a defined direction.
    const float u[2] = {0.5f, 0.5f};
    Vec wi{7, 7, 7};
    EXPECT_EQ(paint.sampler().sample(u, &below.x, uv, &wi.x), 0.0f);
    EXPECT_EQ(wi.z, 1.0f);
    const Vec nanDir{NAN, 0, 1};
    float value[3] = {1, 1, 1};
    EXPECT_FALSE(paint.decoder().eval(value, nullptr, &nanDir.x, &up.x, uv, nullptr, 0));
    EXPECT_EQ(value[0], 0.0f);
    EXPECT_EQ(paint.sampler().pdf(&nanDir.x, &up.x, uv), 0.0f);
}

TEST(CarPaintEdges, LobesAddUpToTheValueAndSizesAreReported) {
    CarPaintHarness paint(carPaintRepresentation(), "lobes.orv");
    ASSERT_TRUE(paint.ok());
    EXPECT_FLOAT_EQ(paint.decoder().getWidthMM(), 50.0f);
    EXPECT_FLOAT_EQ(paint.decoder().getHeightMM(), 25.0f);
    EXPECT_EQ(paint.decoder().getWidthPixel(), 64);
    EXPECT_EQ(paint.decoder().getHeightPixel(), 32);
    const Vec wi = sphericalDirection(0.8f, 0.1f), wo = sphericalDirection(0.9f, 3.0f);
    const float uv[2] = {0.1f, 0.2f};
    float value[3], lobes[9];
    ASSERT_TRUE(paint.decoder().eval(value, lobes, &wi.x, &wo.x, uv, nullptr, 0));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(value[k], lobes[k] + lobes[3 + k] + lobes[6 + k], 1e-6f);
        EXPECT_GT(lobes[3 + k], 0.0f) << "flakes";
        EXPECT_GT(lobes[6 + k], 0.0f) << "base";
    }
    // The coat reflects in the renderer: even in the mirror direction the paint has no coat lobe.
    const Vec mirror{-wo.x, -wo.y, wo.z};
    ASSERT_TRUE(paint.decoder().eval(value, lobes, &mirror.x, &wo.x, uv, nullptr, 0));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lobes[k], 0.0f);
        EXPECT_NEAR(value[k], lobes[3 + k] + lobes[6 + k], 1e-6f);
    }
}

TEST(CarPaintEdges, DecoderAndSamplerCreationFailures) {
    orv::writer::Representation noSampler = carPaintRepresentation();
    noSampler.samplerAvailable = false;
    orv::writer::Representation noCpu = carPaintRepresentation();
    noCpu.cpuEvaluable = false;
    orv::writer::Representation volume;
    volume.compatibilityClass = "OrvVolumetric";
    volume.root.representationClass = "Volumetric";
    orv::writer::Material m;
    m.representations = {noSampler, noCpu, volume, carPaintRepresentation()};
    TempFile f("failures.orv");
    f.write(orv::writer::File{{m}, 0});
    FileCloser h;
    h.file = orvOpenFileW(f.widePath().c_str(), false, true);
    ASSERT_NE(h.file, nullptr);
    auto rep = [&](int i) { return orvGetRepresentation(orvGetMaterial(h.file, 0), i); };

    CPUDecoder* d0 = CPUDecoder::create(rep(0), "sRGB,E", 1, nullptr, nullptr);
    ASSERT_NE(d0, nullptr);
    EXPECT_EQ(Sampler::create(rep(0), d0, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("no sampler"), std::string::npos);
    EXPECT_EQ(CPUDecoder::create(rep(1), "sRGB,E", 1, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("no CPU evaluation"), std::string::npos);
    EXPECT_EQ(CPUDecoder::create(rep(2), "sRGB,E", 1, nullptr, nullptr), nullptr);
    // A decoder of one representation cannot drive the sampler of another.
    EXPECT_EQ(Sampler::create(rep(3), d0, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("another representation"), std::string::npos);
    d0->destroy();
}

TEST(CarPaintEdges, SamplerOutlivesDecoderAndFile) {
    orvResetCounters();
    auto harness = std::make_unique<TempFile>("outlive-cp.orv");
    orv::writer::Material m;
    m.representations = {carPaintRepresentation()};
    harness->write(orv::writer::File{{m}, 0});
    OrvFileHandle f = orvOpenFileW(harness->widePath().c_str(), true, true);
    ASSERT_NE(f, nullptr);
    OrvRepresentationHandle r = orvGetRepresentation(orvGetMaterial(f, 0), 0);
    CPUDecoder* d = CPUDecoder::create(r, "sRGB,E", 1, nullptr, nullptr);
    Sampler* s = Sampler::create(r, d, nullptr, nullptr);
    ASSERT_TRUE(d && s);
    const Vec wo = sphericalDirection(0.7f, 0.0f);
    const float uv[2] = {0, 0}, u[2] = {0.3f, 0.6f};
    Vec before{}, after{};
    const float p0 = s->sample(u, &wo.x, uv, &before.x);
    orvCloseFile(&f);
    harness.reset();  // the file is gone from disk too
    d->destroy();
    const float p1 = s->sample(u, &wo.x, uv, &after.x);
    EXPECT_EQ(p0, p1);
    EXPECT_EQ(before.z, after.z);
    s->destroy();
    const OrvCounters c = orvGetCounters();
    EXPECT_EQ(c.cpuDecodersCreated, 1);
    EXPECT_EQ(c.cpuDecodersDestroyed, 1);
    EXPECT_EQ(c.samplersCreated, 1);
    EXPECT_EQ(c.samplersDestroyed, 1);
}

namespace {

// ---------------------------------------------------------------- a textbook paint in double precision

struct D3 {
    double x, y, z;
};
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 unit(const D3& a) {
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Linear Rec. 709 primaries with the equal-energy white to XYZ (column vectors): the primaries'
// XYZ scaled so that RGB (1, 1, 1) lands on the white's XYZ (1, 1, 1).
std::array<double, 9> rec709EToXyz() {
    const double xy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    double p[9];
    for (int c = 0; c < 3; ++c) {
        p[0 * 3 + c] = xy[c][0] / xy[c][1];
        p[1 * 3 + c] = 1.0;
        p[2 * 3 + c] = (1.0 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    // Solve p s = (1, 1, 1) by Cramer's rule.
    auto det = [](const double* m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    const double whole = det(p);
    std::array<double, 9> out{};
    for (int c = 0; c < 3; ++c) {
        double q[9];
        std::copy(p, p + 9, q);
        for (int r = 0; r < 3; ++r) q[r * 3 + c] = 1.0;
        const double s = det(q) / whole;
        for (int r = 0; r < 3; ++r) out[std::size_t(r * 3 + c)] = p[r * 3 + c] * s;
    }
    return out;
}

// The paint the fixture states, with its weight applied, as the library is documented to
// evaluate it: a GGX flake lobe with the height-correlated Smith term and a Lambert base, both
// through the coat's Schlick transmission on the way in and out; sampled by picking a lobe in
// proportion to the colours' means, visible normals for the flakes, the cosine for the base.
struct TextbookPaint {
    double base[3], flake[3], alpha, f0, flakeShare;

    TextbookPaint(double flakeWeight, double roughness, double ior) : alpha(roughness) {
        const double b[3] = {0.1, 0.2, 0.6}, f[3] = {0.8, 0.7, 0.5};
        for (int k = 0; k < 3; ++k) {
            base[k] = b[k] * (1.0 - flakeWeight);
            flake[k] = f[k] * flakeWeight;
        }
        f0 = std::pow((ior - 1.0) / (ior + 1.0), 2.0);
        const double fm = (flake[0] + flake[1] + flake[2]) / 3.0, bm = (base[0] + base[1] + base[2]) / 3.0;
        flakeShare = fm / (fm + bm);
    }
    double lambda(double c) const { return 0.5 * (-1.0 + std::sqrt(1.0 + alpha * alpha * (1.0 - c * c) / (c * c))); }
    double ggxD(double hz) const {
        const double a2 = alpha * alpha, d = hz * hz * (a2 - 1.0) + 1.0;
        return a2 / (M_PI * d * d);
    }
    double transmission(double c) const { return 1.0 - (f0 + (1.0 - f0) * std::pow(1.0 - c, 5.0)); }

    // BRDF times cos(theta_i), in the representation's RGB.
    std::array<double, 3> value(const D3& wi, const D3& wo) const {
        const D3 h = unit({wi.x + wo.x, wi.y + wo.y, wi.z + wo.z});
        const double g2 = 1.0 / (1.0 + lambda(wi.z) + lambda(wo.z));
        const double specular = ggxD(h.z) * g2 / (4.0 * wi.z * wo.z);
        const double t = transmission(wi.z) * transmission(wo.z);
        std::array<double, 3> v{};
        for (int k = 0; k < 3; ++k) v[std::size_t(k)] = t * (specular * flake[k] + base[k] / M_PI) * wi.z;
        return v;
    }
    double density(const D3& wi, const D3& wo) const {
        const D3 h = unit({wi.x + wo.x, wi.y + wo.y, wi.z + wo.z});
        double p = wi.z > 0 ? (1.0 - flakeShare) * wi.z / M_PI : 0.0;
        if (dot(wo, h) > 0 && h.z > 0) p += flakeShare * ggxD(h.z) / (1.0 + lambda(wo.z)) / (4.0 * wo.z);
        return p;
    }
    // Heitz's visible-normal sampling, then the mirror reflection; the base lobe by the polar
    // map r = sqrt(u), phi = 2 pi v. u0 picks the lobe and is reused, rescaled, within it.
    D3 sample(double u0, double u1, const D3& wo) const {
        if (u0 >= flakeShare) {
            const double u = (u0 - flakeShare) / (1.0 - flakeShare), r = std::sqrt(u);
            return {r * std::cos(2 * M_PI * u1), r * std::sin(2 * M_PI * u1), std::sqrt(1.0 - u)};
        }
        const double u = u0 / flakeShare;
        const D3 vh = unit({alpha * wo.x, alpha * wo.y, wo.z});
        const double len = std::sqrt(vh.x * vh.x + vh.y * vh.y);
        const D3 t1 = len > 0 ? D3{-vh.y / len, vh.x / len, 0.0} : D3{1, 0, 0};
        const D3 t2{vh.y * t1.z - vh.z * t1.y, vh.z * t1.x - vh.x * t1.z, vh.x * t1.y - vh.y * t1.x};
        const double r = std::sqrt(u), phi = 2 * M_PI * u1, s = 0.5 * (1.0 + vh.z);
        const double p1 = r * std::cos(phi);
        const double p2 = (1.0 - s) * std::sqrt(1.0 - p1 * p1) + s * r * std::sin(phi);
        const double pz = std::sqrt(std::max(0.0, 1.0 - p1 * p1 - p2 * p2));
        const D3 m = unit({alpha * (p1 * t1.x + p2 * t2.x + pz * vh.x), alpha * (p1 * t1.y + p2 * t2.y + pz * vh.y),
                           p1 * t1.z + p2 * t2.z + pz * vh.z});
        const double d = 2.0 * dot(wo, m);
        return {d * m.x - wo.x, d * m.y - wo.y, d * m.z - wo.z};
    }
};

}  // namespace

TEST(CarPaintValues, MatchATextbookPaintInTheRequestedColourSpace) {
    // Evaluated into XYZ from a Rec. 709 file, so the colour conversion is part of what is checked.
    CarPaintHarness paint(carPaintRepresentation(0.6f, 0.3f, 0.05f, 1.5f), "textbook.orv", "XYZ");
    ASSERT_TRUE(paint.ok()) << orvGetLastErrorText();
    const TextbookPaint book(0.6, 0.3, 1.5);
    const std::array<double, 9> toXyz = rec709EToXyz();
    const float uv[2] = {0.25f, 0.5f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    for (int n = 0; n < 400; ++n) {
        const Vec wo = sphericalDirection(0.05f + 0.95f * uni(rng), 2 * kPi * uni(rng));
        const float u[2] = {uni(rng), uni(rng)};
        Vec wi{};
        const float pdf = paint.sampler().sample(u, &wo.x, uv, &wi.x);
        const D3 o{wo.x, wo.y, wo.z};
        const D3 expected = book.sample(u[0], u[1], o);
        ASSERT_NEAR(wi.x, expected.x, 2e-4) << "sample " << n;
        ASSERT_NEAR(wi.y, expected.y, 2e-4) << "sample " << n;
        ASSERT_NEAR(wi.z, expected.z, 2e-4) << "sample " << n;
        if (wi.z < 0.02f) continue;  // below or at the horizon: no value, and the density is steep there
        const D3 i{wi.x, wi.y, wi.z};
        const double density = book.density(i, o);
        ASSERT_NEAR(pdf, density, 2e-3 * density) << "sample " << n;
        ASSERT_NEAR(paint.sampler().pdf(&wi.x, &wo.x, uv), density, 2e-3 * density) << "sample " << n;
        const std::array<double, 3> rgb = book.value(i, o);
        const auto v = paint.eval(wi, wo, uv);
        float lobes[9];
        float value[3];
        ASSERT_TRUE(paint.decoder().eval(value, lobes, &wi.x, &wo.x, uv, nullptr, 0));
        for (int r = 0; r < 3; ++r) {
            const double xyz = toXyz[std::size_t(r * 3)] * rgb[0] + toXyz[std::size_t(r * 3 + 1)] * rgb[1] +
                               toXyz[std::size_t(r * 3 + 2)] * rgb[2];
            ASSERT_NEAR(v[std::size_t(r)], xyz, 2e-3 * xyz + 1e-6) << "sample " << n << " channel " << r;
            EXPECT_EQ(value[r], v[std::size_t(r)]);
            EXPECT_NEAR(lobes[3 + r] + lobes[6 + r], value[r], 1e-5 * value[r] + 1e-7);
        }
    }
}
