// Physical checks of the car-paint evaluator and its sampler through the
// public API: the sampler's density is the density of its samples
// (chi-square), the BRDF is reciprocal, and no paint reflects more than it
// receives.
#include "CarPaintHarness.h"

#include <gtest/gtest.h>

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
