// The car-paint model over the decoding library: the library's car-paint sample
// judged by the physical checks, and a scripted decoder for the conversions.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OrvDecoding/OrvDecoding.h>

#include "BrdfChecks.h"
#include "CarPaintSample.h"
#include "ModelCases.h"
#include "brdf/CarPaint.h"

namespace orv_test {
namespace {

namespace dec = orv::decoding::v1_9;
namespace brdf = plugins::common::brdf;
using CarPaint = brdf::OrvDecoderBRDFT<V, C, float>;
using Matrix = CarPaint::Matrix;

// ---------------------------------------------------------------- the library's sample

Params paintParams(float u, float v) {
    // The parameters start from whiteParams(0.3f); only the surface coordinate changes, given in
    // the units that the model's scales turn into the library's coordinate.
    Params p = whiteParams(0.3f);
    p.uv[0] = u;
    p.uv[1] = v;
    return p;
}

TEST(CarPaintModel, ScalesTheCoordinateByTheMaterialSize) {
    // An empty matrix tells the model that the decoder answers RGB, so it is not spectral and
    // reads three channels.
    const CarPaint model(carPaintSample().cpu(), carPaintSample().sampler(), Matrix());
    // The scale is the reciprocal of the material's width in millimetres, so a coordinate of one
    // width maps to 1.
    EXPECT_FLOAT_EQ(model.uScale, 1.0f / carPaintSample().cpu()->getWidthMM());
    EXPECT_FLOAT_EQ(model.vScale, 1.0f / carPaintSample().cpu()->getHeightMM());
    EXPECT_FALSE(model.isSpectral);
    EXPECT_EQ(model.channelCount, 3u);
}

// Its value is the library's value for (wi, wo) at the scaled coordinate, its density
// the library sampler's.
TEST(CarPaintModel, AnswersTheLibrarysValueAndDensity) {
    const CarPaint model(carPaintSample().cpu(), carPaintSample().sampler(), Matrix());
    const Params p = paintParams(120.0f, 35.0f);
    const V wo = directionFromAngles(0.5, 0.2), wi = directionFromAngles(0.7, 2.9);
    C value, fresnel;
    float pdf = 0.0f;
    model.eval(value, &p, wo, wi, fresnel, pdf);
    const float woA[3] = {wo.x, wo.y, wo.z}, wiA[3] = {wi.x, wi.y, wi.z};
    // The library is asked at the raw coordinate times the scales, e.g. u = 120 * uScale.
    const float uv[2] = {120.0f * model.uScale, 35.0f * model.vScale};
    float expected[3] = {0, 0, 0};
    // The library takes wi before wo, while the model's eval takes wo before wi; the expected
    // value follows the library's order.
    carPaintSample().cpu()->eval(expected, nullptr, wiA, woA, uv, nullptr, 0);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(value[k], expected[k]);
    EXPECT_FLOAT_EQ(pdf, carPaintSample().sampler()->pdf(wiA, woA, uv));
    // A positive blue channel keeps the comparison from passing on two zero colours.
    EXPECT_GT(value.b, 0.0f);
}

TEST(CarPaintModel, AlbedoIsBlackAndSampleFresnelIsZero) {
    const CarPaint model(carPaintSample().cpu(), carPaintSample().sampler(), Matrix());
    const Params p = paintParams(0.0f, 0.0f);
    // The albedo starts at 1, so a zero sum shows that the model wrote black.
    C albedo(1.0f);
    model.albedo(albedo, &p, directionFromAngles(0.3, 0.0), directionFromAngles(0.4, 1.0));
    EXPECT_EQ(albedo.r + albedo.g + albedo.b, 0.0f);
    const float u[3] = {0.3f, 0.6f, 0.0f};
    V wi;
    // The Fresnel term starts at 1, so a zero sum shows that sample cleared it.
    C fresnel(1.0f), weight;
    float pdf = 0.0f;
    model.sample(wi, &p, u, directionFromAngles(0.3, 0.0), fresnel, pdf, weight);
    EXPECT_EQ(fresnel.r + fresnel.g + fresnel.b, 0.0f);
}

// Without the library's sampler the model draws cosine-weighted directions and reports
// their density max(0, cos) / pi.
TEST(CarPaintModel, FallsBackToCosineSamplingWithoutASampler) {
    const CarPaint model(carPaintSample().cpu(), nullptr, Matrix());
    const Params p = paintParams(10.0f, 20.0f);
    C value, fresnel;
    float pdf = 0.0f;
    model.eval(value, &p, directionFromAngles(0.3, 0.0), directionFromAngles(0.6, 1.0), fresnel, pdf);
    // For a polar angle of 0.6 the density is cos(0.6) / pi, about 0.8253 / 3.1416 = 0.2627.
    EXPECT_NEAR(pdf, std::cos(0.6) / 3.14159265, 1e-6);
    // A polar angle of 2.0 lies below the horizon, where the cosine is negative, so the density is
    // clamped to 0.
    model.eval(value, &p, directionFromAngles(0.3, 0.0), directionFromAngles(2.0, 1.0), fresnel, pdf);
    EXPECT_EQ(pdf, 0.0f);
    ChiSquareOptions opt;
    opt.samples = 50000;
    const ChiSquareResult r = chiSquareTest(model, p, directionFromAngles(0.6, 0.4), opt);
    EXPECT_GT(r.pValue, 0.01) << r.histogram;
    // The sampled density must integrate to 1 over the upper hemisphere, since cosine sampling
    // sends nothing below it.
    EXPECT_NEAR(r.upperIntegral, 1.0, 2e-3);
}

// The physical checks, with the library's sampler, over views and surface points.
TEST(CarPaintModel, PassesThePhysicalChecks) {
    const CarPaint model(carPaintSample().cpu(), carPaintSample().sampler(), Matrix());
    const std::vector<ViewCase> views = viewGrid();
    // Each view is tested at the Sidak level for the grid's size, so that all views together fail
    // by chance about 1% of the time.
    const double level = sidakLevel(0.01, int(views.size()));
    for (const ViewCase& view : views) {
        const Params p = paintParams(17.0f, 31.0f);
        ChiSquareOptions opt;
        opt.samples = 100000;
        const ChiSquareResult chi = chiSquareTest(model, p, view.wo, opt);
        ASSERT_TRUE(chi.failure.empty()) << chi.failure << "; " << chi.histogram;
        EXPECT_GT(chi.pValue, level) << view.name << ": " << chi.histogram;
        // The mass above the horizon plus the fraction of samples below it must add up to all the
        // samples.
        EXPECT_NEAR(chi.upperIntegral + chi.belowFraction, 1.0, 3e-3) << view.name;

        const ConsistencyResult c = checkEvalMatchesSample(model, p, view.wo, 2000, 5);
        EXPECT_EQ(c.mismatches, 0) << view.name << ": " << c.firstMismatch;

        const AlbedoEstimate e = estimateAlbedo(model, p, view.wo, 64, 9);
        // Energy conservation: for each channel the albedo must not exceed 1 by more than three
        // standard errors.
        for (int k = 0; k < 3; ++k) EXPECT_LE(e.mean[k] - 3.0 * e.standardError[k], 1.0) << view.name;
    }
    const ReciprocityResult rec = checkReciprocity(model, paintParams(17.0f, 31.0f), 1000, 3);
    EXPECT_EQ(rec.mismatches, 0) << rec.firstMismatch;
}

// ---------------------------------------------------------------- scripted decoder

// Answers fixed values, records the coordinate it was asked for; sizes are settable.
class ScriptedDecoder : public dec::CPUDecoder {
public:
    ScriptedDecoder(float widthMM, float heightMM, std::vector<float> values)
        : widthMM_(widthMM), heightMM_(heightMM), values_(std::move(values)) {}
    void destroy() override {}
    // The decoder writes every scripted value, so the caller's buffer must hold values_.size()
    // floats; four are written in the spectral test.
    bool eval(float* value, float*, const float*, const float*, const float* uv, const float*, int) const override {
        for (std::size_t i = 0; i < values_.size(); ++i) value[i] = values_[i];
        lastUv[0] = uv[0];
        lastUv[1] = uv[1];
        return true;
    }
    float getWidthMM() const override { return widthMM_; }
    float getHeightMM() const override { return heightMM_; }
    int getWidthPixel() const override { return 1; }
    int getHeightPixel() const override { return 1; }

    // The field is mutable because eval is const, yet it must record the coordinate for the test
    // to read.
    mutable float lastUv[2] = {0.0f, 0.0f};

private:
    float widthMM_, heightMM_;
    std::vector<float> values_;
};

// A sampler that finds no density: its sample is rejected.
class ZeroDensitySampler : public dec::Sampler {
public:
    void destroy() override {}
    // The returned density of 0 marks the direction as rejected, even though the direction itself
    // is a valid up vector.
    float sample(const float*, const float*, const float*, float* dir1) const override {
        dir1[0] = 0.0f;
        dir1[1] = 0.0f;
        dir1[2] = 1.0f;
        return 0.0f;
    }
    float pdf(const float*, const float*, const float*) const override { return 0.0f; }
};

TEST(CarPaintScale, UsesOneOverTheSizeOrOneForASizeThatIsNotPositive) {
    struct Case {
        float widthMM, heightMM, uScale, vScale;
        const char* why;
    };
    // 1 / 50 = 0.02 and 1 / 25 = 0.04; a size of 0 or below falls back to a scale of 1.
    const Case cases[] = {{50.0f, 25.0f, 0.02f, 0.04f, "positive sizes"},
                          {0.0f, 25.0f, 1.0f, 0.04f, "zero width"},
                          {50.0f, -3.0f, 0.02f, 1.0f, "negative height"}};
    for (const Case& c : cases) {
        ScriptedDecoder decoder(c.widthMM, c.heightMM, {0.1f, 0.2f, 0.3f});
        const CarPaint model(&decoder, nullptr, Matrix());
        EXPECT_FLOAT_EQ(model.uScale, c.uScale) << c.why;
        EXPECT_FLOAT_EQ(model.vScale, c.vScale) << c.why;
        const Params p = paintParams(10.0f, 4.0f);
        C value, fresnel;
        float pdf = 0.0f;
        model.eval(value, &p, directionFromAngles(0.2, 0.0), directionFromAngles(0.3, 1.0), fresnel, pdf);
        // With the positive sizes the decoder receives 10 * 0.02 = 0.2 and 4 * 0.04 = 0.16.
        EXPECT_FLOAT_EQ(decoder.lastUv[0], 10.0f * c.uScale) << c.why;
        EXPECT_FLOAT_EQ(decoder.lastUv[1], 4.0f * c.vScale) << c.why;
    }
}

// Band values times the spectral-to-RGB matrix (a row of bands times bands x 3).
TEST(CarPaintSpectral, ConvertsBandsWithTheMatrix) {
    // There is one row per band and one column per RGB channel; the row count sets channelCount.
    Matrix m(4, 3);
    m << 1.0f, 0.0f, 0.0f,  //
        0.0f, 2.0f, 0.0f,   //
        0.0f, 0.0f, 3.0f,   //
        0.5f, 0.5f, 0.5f;
    ScriptedDecoder decoder(10.0f, 10.0f, {0.1f, 0.2f, 0.3f, 0.4f});
    const CarPaint model(&decoder, nullptr, m);
    EXPECT_TRUE(model.isSpectral);
    EXPECT_EQ(model.channelCount, 4u);
    const float bands[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const C direct = model.toRgb(bands);
    // The second column holds 2 for the second band and 0.5 for the fourth: 0.2 * 2 + 0.4 * 0.5 =
    // 0.6. The first and third columns work the same way (0.1 + 0.2 and 0.9 + 0.2).
    EXPECT_FLOAT_EQ(direct.r, 0.1f + 0.2f);
    EXPECT_FLOAT_EQ(direct.g, 0.4f + 0.2f);
    EXPECT_FLOAT_EQ(direct.b, 0.9f + 0.2f);
    const Params p = paintParams(1.0f, 1.0f);
    C value, fresnel;
    float pdf = 0.0f;
    model.eval(value, &p, directionFromAngles(0.2, 0.0), directionFromAngles(0.3, 1.0), fresnel, pdf);
    // eval converts the decoder's four scripted bands with the same matrix, so it must agree with
    // toRgb.
    EXPECT_FLOAT_EQ(value.g, direct.g);
    // The model owns its copy: changing the caller's matrix changes nothing.
    m.setZero();
    EXPECT_FLOAT_EQ(model.toRgb(bands).b, 0.9f + 0.2f);
}

TEST(CarPaintSpectral, EmptyMatrixMeansRgbValues) {
    ScriptedDecoder decoder(10.0f, 10.0f, {0.25f, 0.5f, 0.75f});
    const CarPaint model(&decoder, nullptr, Matrix());
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    const C c = model.toRgb(rgb);
    // Without a matrix the three values pass through unchanged, so exact equality holds.
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);
}

TEST(CarPaintModel, RefusesWhatItCannotEvaluate) {
    ScriptedDecoder decoder(10.0f, 10.0f, {0.1f, 0.2f, 0.3f});
    // A null decoder leaves nothing to evaluate.
    EXPECT_THROW(CarPaint(nullptr, nullptr, Matrix()), std::invalid_argument);
    // A matrix must have three columns to yield RGB; 31 bands by 2 columns is refused.
    EXPECT_THROW(CarPaint(&decoder, nullptr, Matrix::Ones(31, 2)), std::invalid_argument);
    // The row count may not exceed kMaxDecoderChannels, the bound on the bands the model reads.
    EXPECT_THROW(CarPaint(&decoder, nullptr, Matrix::Ones(brdf::kMaxDecoderChannels + 1, 3)), std::invalid_argument);
    // Thirty-one bands by three columns is accepted.
    EXPECT_NO_THROW(CarPaint(&decoder, nullptr, Matrix::Ones(31, 3)));
}

// A density of 0 from the library marks a rejected sample: no weight, never Inf.
TEST(CarPaintModel, ZeroDensityGivesNoWeight) {
    ScriptedDecoder decoder(10.0f, 10.0f, {0.1f, 0.2f, 0.3f});
    ZeroDensitySampler sampler;
    const CarPaint model(&decoder, &sampler, Matrix());
    const Params p = paintParams(1.0f, 1.0f);
    const float u[3] = {0.5f, 0.5f, 0.0f};
    V wi;
    // The weight starts at 7 and the density at 1, so zeros afterwards show that sample overwrote
    // both.
    C fresnel, weight(7.0f);
    float pdf = 1.0f;
    model.sample(wi, &p, u, directionFromAngles(0.2, 0.0), fresnel, pdf, weight);
    EXPECT_EQ(pdf, 0.0f);
    EXPECT_EQ(weight.r + weight.g + weight.b, 0.0f);
}

}  // namespace
}  // namespace orv_test
