// Preview values of each representation kind, and the coefficient lookups of volumetric media.
#include "OrvFixtures.h"

#include "materialdata/DecodedMaterial.h"
#include "materialdata/PreviewValues.h"
#include "materialdata/SpectralToRgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace fixtures;
using Texture = MARVESK::utils::Texture<float>;

// Calls reset() before storing the new pointer, so the slot does not keep an earlier image
// alongside the new one. The slot is then marked as owning the new texture. Samples are copied in
// order from data()[0]. Nothing checks their count, so a caller must not pass more than width *
// height * depth * channels values.
void fillSlot(TextureSlot& slot, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
              std::uint64_t channels, const std::vector<float>& samples) {
    slot.reset();
    auto* t = new Texture(qv::ImageSize{width, height, depth, channels});
    for (std::size_t i = 0; i < samples.size(); ++i) t->data()[i] = samples[i];
    slot.image = t;
    slot.ownsImage = true;
}

// Writes the representation as a one-material file "p.orv" in dir, keys a record by that path and
// decodes it. The types list goes to decode unchanged and is empty by default; the car-paint tests
// pass CarPaint so that the record gets a cpuDecoder.
std::unique_ptr<DecodedMaterial> decoded(const TempDir& dir, const w::Representation& r,
                                         std::vector<RepresentationType> types = {}) {
    MaterialKey key;
    key.path = dir.write(singleMaterial(r), "p.orv");
    auto record = std::make_unique<DecodedMaterial>(key);
    record->decode(false, types);
    return record;
}

// Each case states the mean it expects. For example, the RGB pixels (1,2,3) and (4,5,6) give
// (2.5,3.5,4.5), and in the depth case both layers count, so (0+1)/2 = 0.5. Channel counts other
// than one or three still return true, but the colour is black.
TEST(AverageColor, ChannelCounts) {
    const struct {
        std::uint64_t width, height, depth, channels;
        std::vector<float> samples;
        float expected[3];
        const char* why;
    } cases[] = {
        {2, 1, 1, 1, {0.2f, 0.4f}, {0.3f, 0.3f, 0.3f}, "one channel is grey"},
        {2, 1, 1, 3, {1, 2, 3, 4, 5, 6}, {2.5f, 3.5f, 4.5f}, "three channels are RGB"},
        {1, 1, 2, 3, {0, 0, 0, 1, 1, 1}, {0.5f, 0.5f, 0.5f}, "every layer counts"},
        {2, 1, 1, 2, {1, 1, 1, 1}, {0, 0, 0}, "two channels give black"},
        {1, 1, 1, 4, {1, 1, 1, 1}, {0, 0, 0}, "four channels give black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TextureSlot slot;
        fillSlot(slot, c.width, c.height, c.depth, c.channels, c.samples);
        // The colour starts at -1, so any channel that averageColor leaves unwritten fails the
        // comparison.
        float rgb[3] = {-1, -1, -1};
        EXPECT_TRUE(averageColor(slot, rgb));
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(rgb[k], c.expected[k]);
    }
    // An empty slot returns false and leaves the output alone; the 7 written beforehand must
    // survive.
    TextureSlot empty;
    float rgb[3] = {7, 7, 7};
    EXPECT_FALSE(averageColor(empty, rgb));
    EXPECT_EQ(rgb[0], 7.0f);
}

// Each case pairs an absorption and a scattering coefficient with the reflectance it should give.
// A sigmaS of 9e-7 counts as no scattering here, so the result must be 0 within the 1e-6
// tolerance.
TEST(VolumetricMath, Reflectance) {
    const struct {
        float sigmaA, sigmaS, expected;
        const char* why;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, "no absorption: everything comes back (x = 1)"},
        {5.0f, 9e-7f, 0.0f, "no scattering: nothing comes back"},
        {0.0f, 0.0f, 0.0f, "empty medium"},
        {1.0f, 2.0f, 2.0f - std::sqrt(3.0f), "x = 2: r = 2 - sqrt(3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(volumetricReflectance(c.sigmaA, c.sigmaS), c.expected, 1e-6f);
    }
    // More absorption never reflects more.
    float previous = 1.0f;
    // Sweeps absorption from 0 to 9.5 in steps of 0.5 at sigmaS 1. Each reflectance may exceed the
    // one before by at most 1e-6 of rounding, and none may be negative. previous starts at 1, the
    // most any reflectance can be.
    for (float a = 0.0f; a < 10.0f; a += 0.5f) {
        const float r = volumetricReflectance(a, 1.0f);
        EXPECT_LE(r, previous + 1e-6f);
        EXPECT_GE(r, 0.0f);
        previous = r;
    }
}

TEST(VolumetricMath, TransparencyAndClamp) {
    // Transparency is exp(-1.5 * mean extinction). Here the four coefficients sum to 3 over two
    // channels, a mean of 1.5, so the expected value is exp(-2.25).
    EXPECT_NEAR(volumetricTransparency({0.5f, 0.5f}, {0.5f, 1.5f}), std::exp(-1.5f * 3.0f / 2.0f), 1e-6f);
    EXPECT_FLOAT_EQ(volumetricTransparency({}, {}), 1.0f) << "nothing absorbs or scatters";
    // Negative absorption would make the exponent positive; the result is still limited to 1.
    EXPECT_FLOAT_EQ(volumetricTransparency({-10.0f}, {0.0f}), 1.0f) << "never more than clear";
    // clampUnit sends NaN to 0 and limits each other value to [0, 1].
    const auto c = clampUnit({std::nanf(""), 1.5f, -0.25f});
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
}

// This record was never decoded. Computing still sets previewComputed, and the start values
// remain: red diffuse, black specular, roughness 0.5 and transparency 0.
TEST(PreviewValues, NoneKeepsTheStartValues) {
    DecodedMaterial record(MaterialKey{});
    record.computePreviewValues();
    EXPECT_TRUE(record.previewComputed);
    EXPECT_EQ(record.previewDiffuse, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(record.previewSpecular, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(record.previewRoughness, 0.5f);
    EXPECT_FLOAT_EQ(record.previewTransparency, 0.0f);
}

// The svbrdf() fixture's textures average to diffuse (0.2, 0.4, 0.6), specular green 0.05 and
// roughness 0.4. An added constant Alpha of 0.8 previews as transparency 1 - 0.8 = 0.2.
TEST(PreviewValues, SvbrdfUsesTextureMeansAndComputesOnce) {
    TempDir dir;
    w::Representation r = svbrdf();
    r.root.textures.push_back(constantTexture("Alpha", 1, {0.8f}));
    auto record = decoded(dir, r);
    record->computePreviewValues();
    EXPECT_NEAR(record->previewDiffuse[0], 0.2f, 1e-6f);
    EXPECT_NEAR(record->previewDiffuse[1], 0.4f, 1e-6f);
    EXPECT_NEAR(record->previewDiffuse[2], 0.6f, 1e-6f);
    EXPECT_NEAR(record->previewSpecular[1], 0.05f, 1e-6f);
    EXPECT_NEAR(record->previewRoughness, 0.4f, 1e-6f) << "mean over both lobe channels";
    EXPECT_NEAR(record->previewTransparency, 0.2f, 1e-6f);

    // After the first computation, replacing the diffuse texture and computing again leaves the
    // earlier result in place.
    fillSlot(record->textures[DiffuseColor], 1, 1, 1, 3, {0.9f, 0.9f, 0.9f});
    record->computePreviewValues();
    EXPECT_NEAR(record->previewDiffuse[0], 0.2f, 1e-6f) << "a second call changes nothing";
}

// Measured textures can hold samples that are not finite, or finite ones whose float sum is not.
// Previews skip the former and sum in double precision, so they stay finite.
TEST(PreviewValues, SvbrdfPreviewsStayFiniteWithNanInfAndHugeSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = 3e38f;
    TempDir dir;
    w::Representation r = svbrdf();
    r.root.textures.clear();
    // Three channels interleaved per pixel. Channel 0 holds NaN, 0.4, 0.6, -Inf; channel 1 holds
    // 0.2, +Inf, 0.2, 0.2; channel 2 holds four times 3e38.
    const std::vector<float> diffuse{nan, 0.2f, huge,  0.4f, inf, huge,  0.6f, 0.2f, huge,  -inf, 0.2f, huge};
    r.root.textures.push_back(texture("DiffuseColor", 2, 2, 3, [&](std::size_t i) { return diffuse[i]; }));
    const std::vector<float> specular{huge, huge, 1.0f, nan};
    r.root.textures.push_back(texture("SpecularColor", 2, 2, 1, [&](std::size_t i) { return specular[i]; }));
    const std::vector<float> lobe{nan, 0.3f, inf, 0.5f};
    r.root.textures.push_back(texture("SpecularLobe", 2, 2, 1, [&](std::size_t i) { return lobe[i]; }));
    const std::vector<float> alpha{0.8f, nan, -inf, 0.8f};
    r.root.textures.push_back(texture("Alpha", 2, 2, 1, [&](std::size_t i) { return alpha[i]; }));
    auto record = decoded(dir, r);
    // Decoding keeps the NaN in the slot, so any skipping happens in computePreviewValues, not on
    // the way in.
    ASSERT_TRUE(record->textures[DiffuseColor].hasData());
    ASSERT_TRUE(std::isnan(record->textures[DiffuseColor].image->data()[0])) << "the samples arrive as written";
    record->computePreviewValues();

    EXPECT_NEAR(record->previewDiffuse[0], 0.5f, 1e-6f) << "NaN and -Inf left out: (0.4 + 0.6) / 2";
    EXPECT_NEAR(record->previewDiffuse[1], 0.2f, 1e-6f) << "+Inf left out";
    EXPECT_EQ(record->previewDiffuse[2], huge) << "four times 3e38 overflows a float sum, not a double one";
    // The NaN is dropped, leaving 6e38 + 1 over three samples, which is about 2e38. The tolerance
    // is relative because an absolute one means nothing at this scale.
    EXPECT_NEAR(record->previewSpecular[0], 2e38f, 2e38f * 1e-6f) << "(3e38 + 3e38 + 1) / 3, NaN left out";
    EXPECT_EQ(record->previewSpecular[0], record->previewSpecular[2]) << "one channel previews grey";
    // Roughness drops NaN and +Inf, (0.3 + 0.5) / 2 = 0.4. Alpha drops NaN and -Inf, a mean of
    // 0.8, so transparency is 0.2.
    EXPECT_NEAR(record->previewRoughness, 0.4f, 1e-6f);
    EXPECT_NEAR(record->previewTransparency, 0.2f, 1e-6f);
    // None of the eight preview numbers may come out NaN or infinite.
    for (float v : {record->previewDiffuse[0], record->previewDiffuse[1], record->previewDiffuse[2],
                    record->previewSpecular[0], record->previewSpecular[1], record->previewSpecular[2],
                    record->previewRoughness, record->previewTransparency}) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

// With every texture removed, the SVBRDF path replaces the start values with its own: black
// colours, roughness 0.2 and transparency 0.
TEST(PreviewValues, SvbrdfWithoutTextures) {
    TempDir dir;
    w::Representation r = svbrdf();
    r.root.textures.clear();
    auto record = decoded(dir, r);
    record->computePreviewValues();
    EXPECT_EQ(record->previewDiffuse, (std::array<float, 3>{0, 0, 0})) << "black, not the start red";
    EXPECT_EQ(record->previewSpecular, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(record->previewRoughness, 0.2f);
    EXPECT_FLOAT_EQ(record->previewTransparency, 0.0f);
}

// Decodes with CarPaint requested so that a CPU decoder exists. The check is only coarse: every
// colour lies in [0, 1], the base coat reads red, roughness is 0.1 and transparency is 0.
TEST(PreviewValues, CarPaint) {
    TempDir dir;
    auto record = decoded(dir, carPaint(), {RepresentationType::CarPaint});
    ASSERT_NE(record->cpuDecoder, nullptr);
    record->computePreviewValues();
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(record->previewDiffuse[k], 0.0f);
        EXPECT_LE(record->previewDiffuse[k], 1.0f);
        EXPECT_GE(record->previewSpecular[k], 0.0f);
        EXPECT_LE(record->previewSpecular[k], 1.0f);
    }
    EXPECT_GT(record->previewDiffuse[0], record->previewDiffuse[1]) << "a red base coat previews red";
    EXPECT_GT(record->previewDiffuse[0], 0.0f);
    EXPECT_FLOAT_EQ(record->previewRoughness, 0.1f);
    EXPECT_FLOAT_EQ(record->previewTransparency, 0.0f);

    // The type is set by hand on an undecoded record, so cpuDecoder stays empty and the start
    // values remain.
    DecodedMaterial noDecoder(MaterialKey{});
    noDecoder.representationType = RepresentationType::CarPaint;
    noDecoder.computePreviewValues();
    EXPECT_EQ(noDecoder.previewDiffuse, (std::array<float, 3>{1, 0, 0})) << "start values without a CPU decoder";
    EXPECT_FLOAT_EQ(noDecoder.previewRoughness, 0.5f);
}

// The car paint of the decoding library, written out again from its description in double
// precision: a GGX flake lobe and a Lambert base seen through a smooth coat's transmission 1 - F
// (Schlick) on the way in and out; the coat's own reflection is the renderer's, not the
// library's. Value = f * cos(theta_i).
namespace paint {

constexpr double kPi = 3.14159265358979323846;

// Colours are given already weighted. In the dark case, base (0.2, 0.12, 0.05) times 1 - 0.5 gives
// (0.1, 0.06, 0.025), and flake (0.3, 0.25, 0.2) times 0.5 gives (0.15, 0.125, 0.1).
struct Params {
    std::array<double, 3> base, flake;  // weighted by 1 - FlakeWeight and FlakeWeight
    double flakeAlpha, coatIor;
};

// Returns exactly f0 at normal incidence (cosTheta = 1) and reaches 1 at grazing incidence
// (cosTheta = 0).
double schlick(double f0, double cosTheta) { return f0 + (1.0 - f0) * std::pow(1.0 - cosTheta, 5.0); }

// At cosThetaH = 1, d equals a2, so the peak is 1 / (pi * a2). For alpha 0.4 that is about 1.99.
double ggxD(double alpha, double cosThetaH) {
    const double a2 = alpha * alpha;
    const double d = cosThetaH * cosThetaH * (a2 - 1.0) + 1.0;
    return a2 / (kPi * d * d);
}

// tan^2 is derived from the cosine, so cosTheta must not be 0. At cosTheta = 1, Lambda is 0 and
// that direction is not masked at all.
double smithLambda(double alpha, double cosTheta) {
    const double tan2 = (1.0 - cosTheta * cosTheta) / (cosTheta * cosTheta);
    return 0.5 * (std::sqrt(1.0 + alpha * alpha * tan2) - 1.0);
}

// Height-correlated masking-shadowing.
double smithG2(double alpha, double cosThetaI, double cosThetaO) {
    return 1.0 / (1.0 + smithLambda(alpha, cosThetaI) + smithLambda(alpha, cosThetaO));
}

using Dir = std::array<double, 3>;

// The z axis is the surface normal. At theta 0 the result is (0, 0, 1) whatever phi is, and phi =
// pi puts a direction on the side opposite phi = 0.
Dir direction(double theta, double phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// The half vector is the normalised sum of wi and wo. An IOR of 1.5 gives f0 = (0.5 / 2.5)^2 =
// 0.04. The flake term D * G2 / (4 cos_i cos_o) is already multiplied by cos_i, which leaves 4 *
// wo[2] in the divisor. The base term is transmission * cos_i / pi, so wo[2] must be positive.
std::array<double, 3> value(const Params& p, const Dir& wi, const Dir& wo) {
    Dir h{wi[0] + wo[0], wi[1] + wo[1], wi[2] + wo[2]};
    const double length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (double& c : h) c /= length;
    const double f0 = std::pow((p.coatIor - 1.0) / (p.coatIor + 1.0), 2.0);
    const double transmission = (1.0 - schlick(f0, wi[2])) * (1.0 - schlick(f0, wo[2]));
    const double flake =
        transmission * ggxD(p.flakeAlpha, h[2]) * smithG2(p.flakeAlpha, wi[2], wo[2]) / (4.0 * wo[2]);
    const double base = transmission * wi[2] / kPi;
    return {flake * p.flake[0] + base * p.base[0], flake * p.flake[1] + base * p.base[1],
            flake * p.flake[2] + base * p.base[2]};
}

} // namespace paint

// Light at 45 degrees; diffuse seen from the normal and scaled by pi / cos(45 degrees), specular
// seen at 40 degrees on the far side; both times 4 and limited to 1.
TEST(PreviewValues, CarPaintMatchesThePaintModelAtThePreviewGeometry) {
    w::Representation dark = carPaint();
    dark.root.properties.clear();
    dark.root.properties.push_back(w::Property::makeFloat3(w::carpaint::kBaseColor, 0.2f, 0.12f, 0.05f));
    dark.root.properties.push_back(w::Property::makeFloat3(w::carpaint::kFlakeColor, 0.3f, 0.25f, 0.2f));
    dark.root.properties.push_back(w::Property::makeFloat(w::carpaint::kFlakeRoughness, 0.4f));
    dark.root.properties.push_back(w::Property::makeFloat(w::carpaint::kFlakeWeight, 0.5f));
    dark.root.properties.push_back(w::Property::makeFloat(w::carpaint::kClearcoatRoughness, 0.3f));
    dark.root.properties.push_back(w::Property::makeFloat(w::carpaint::kClearcoatIOR, 1.5f));
    const struct {
        w::Representation representation;
        paint::Params params;
        const char* why;
    } cases[] = {
        {dark, {{0.1, 0.06, 0.025}, {0.15, 0.125, 0.1}, 0.4, 1.5}, "a dark rough paint: nothing reaches 1"},
        {carPaint(), {{0.42, 0.07, 0.07}, {0.24, 0.24, 0.24}, 0.3, 1.5}, "the red fixture: the red diffuse is limited to 1"},
    };
    // The light is at 45 degrees with phi 0. Both views use phi = pi, and view40 is tilted 40
    // degrees from the normal on the far side.
    const paint::Dir light = paint::direction(paint::kPi / 4.0, 0.0);
    const paint::Dir normalView = paint::direction(0.0, paint::kPi);
    const paint::Dir view40 = paint::direction(40.0 * paint::kPi / 180.0, paint::kPi);
    // Multiplying by pi / cos(45 degrees) cancels the cos_i / pi of the base term, so the diffuse
    // preview of the base becomes transmission times the weighted base colour, plus the scaled
    // flake part.
    const double scale = paint::kPi / std::cos(paint::kPi / 4.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        auto record = decoded(dir, c.representation, {RepresentationType::CarPaint});
        ASSERT_NE(record->cpuDecoder, nullptr);
        record->computePreviewValues();
        const std::array<double, 3> diffuse = paint::value(c.params, light, normalView);
        const std::array<double, 3> specular = paint::value(c.params, light, view40);
        for (int k = 0; k < 3; ++k) {
            // The factor 4 and the limit of 1 follow the preview's rule. In the red fixture's red
            // channel the product passes 1, so the expected value there is exactly 1.
            const double expectedDiffuse = std::min(4.0 * scale * diffuse[k], 1.0);
            const double expectedSpecular = std::min(4.0 * specular[k], 1.0);
            // The tolerance is relative, 1e-4 of the expected value, because the channels differ
            // in size by an order of magnitude.
            EXPECT_NEAR(record->previewDiffuse[k], expectedDiffuse, 1e-4 * expectedDiffuse) << "channel " << k;
            EXPECT_NEAR(record->previewSpecular[k], expectedSpecular, 1e-4 * expectedSpecular) << "channel " << k;
        }
    }
}

TEST(PreviewValues, VolumetricRgb) {
    TempDir dir;
    // Channel 0: no absorption (reflects 1); 1: no scattering (0); 2: x = 2.
    auto record = decoded(dir, volumetric(false, {0.0f, 0.3f, 1.0f}, {1.0f, 5e-7f, 2.0f}));
    record->computePreviewValues();
    EXPECT_NEAR(record->previewDiffuse[0], 1.0f, 1e-6f);
    EXPECT_NEAR(record->previewDiffuse[1], 0.0f, 1e-6f);
    EXPECT_NEAR(record->previewDiffuse[2], 2.0f - std::sqrt(3.0f), 1e-6f);
    // Extinction adds sigmaA and sigmaS over all three channels. Dividing by 3 gives the mean that
    // transparency uses.
    const float extinction = 0.0f + 1.0f + 0.3f + 5e-7f + 1.0f + 2.0f;
    EXPECT_NEAR(record->previewTransparency, std::exp(-1.5f * extinction / 3.0f), 1e-6f);
    // A volumetric medium has no specular preview, and its roughness keeps the start value 0.5.
    EXPECT_EQ(record->previewSpecular, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(record->previewRoughness, 0.5f);
}

TEST(PreviewValues, VolumetricSpectralGoesThroughTheBandMatrix) {
    TempDir dir;
    // Thirty-one spectral bands, each with absorption 0 and scattering 1, so every band reflects
    // 1.
    auto record = decoded(dir, volumetric(true, std::vector<float>(31, 0.0f), std::vector<float>(31, 1.0f)));
    record->computePreviewValues();
    // Reflectance 1 in every band: the band weights' column sums, about white, limited to 1.
    for (int k = 0; k < 3; ++k) {
        // With reflectance 1 in every band, RGB channel k is the sum of column k of the band
        // weights.
        const float columnSum = spectralBandWeights().col(k).sum();
        EXPECT_NEAR(record->previewDiffuse[k], std::min(columnSum, 1.0f), 1e-5f);
        EXPECT_GT(record->previewDiffuse[k], 0.95f);
    }
}

// Empty coefficient vectors give black diffuse, and because nothing attenuates, transparency is
// exp(0) = 1.
TEST(PreviewValues, VolumetricWithoutCoefficientsIsClearAndBlack) {
    TempDir dir;
    auto record = decoded(dir, volumetric(false, {}, {}));
    record->computePreviewValues();
    EXPECT_EQ(record->previewDiffuse, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(record->previewTransparency, 1.0f);
}

// Samples texel (0, 0). Both vectors start with a stale 9 so the test can show they are
// overwritten and not appended to.
TEST(SampleSigma, MissingOrShortVectorsArePaddedWithZeros) {
    DecodedMaterial record(MaterialKey{});
    std::vector<float> a{9.0f}, s{9.0f};
    record.sampleSigma(0, 0, a, s);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(s.empty()) << "neither texture: both empty";

    // Only SigmaS has a texture, with three channels, so sigmaA comes back as three zeros.
    fillSlot(record.textures[SigmaS], 1, 1, 1, 3, {1, 2, 3});
    record.sampleSigma(0, 0, a, s);
    EXPECT_EQ(a, (std::vector<float>{0, 0, 0})) << "only SigmaS: sigmaA is zeros of the same length";
    EXPECT_EQ(s, (std::vector<float>{1, 2, 3}));

    // SigmaA has one channel against SigmaS's three, so its value 4 is followed by two zeros to
    // match the length.
    fillSlot(record.textures[SigmaA], 1, 1, 1, 1, {4});
    record.sampleSigma(0, 0, a, s);
    EXPECT_EQ(a, (std::vector<float>{4, 0, 0})) << "a shorter vector is padded so indices match";
    EXPECT_EQ(s, (std::vector<float>{1, 2, 3}));
}

} // namespace
