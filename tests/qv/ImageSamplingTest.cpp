/*
 * Tests Image::sampleBilinear and Texture::lookup against hand-computed blends. Most cases sample
 * a four-texel row of powers of two, where every expected value is exact and EXPECT_EQ can compare
 * floats. Outputs are pre-filled with a sentinel, so a test can tell a wrong blend from a value
 * that was never written. sampleBilinear puts texel centres at integer coordinates and takes wrap
 * flags, a channel count and a layer. In lookup the centres sit at half integers, and its edge
 * blends match wrapping.
 */
#include <qv/Image.h>
#include <qv/Texture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using qv::Image;
using qv::ImageSize;

// No texel in these tests holds -777, so finding it in an output means nothing was written there.
constexpr float kSentinel = -777.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 4-texel row with powers of two, so every blend of two texels is exact and distinct.
Image<float> fourTexelRow() {
    Image<float> image;
    image.resize({4, 1, 1, 1});
    const float values[4] = {1.0f, 2.0f, 4.0f, 8.0f};
    for (int i = 0; i < 4; ++i) image.data()[i] = values[i];
    return image;
}

// Samples at y = 0, using the same wrap flag on both axes, one channel and layer 0. If
// sampleBilinear writes nothing, the sentinel is returned.
float sampleRow(const Image<float>& row, float x, bool wrap) {
    float out = kSentinel;
    row.sampleBilinear(x, 0.0f, &out, wrap, wrap, 1, 0);
    return out;
}

TEST(SampleBilinear, AlongOneAxis) {
    const Image<float> row = fourTexelRow();
    const float T0 = 1.0f, T1 = 2.0f, T2 = 4.0f, T3 = 8.0f;
    struct Case {
        float x;
        bool wrap;
        float expected;
        const char* reason;
    };
    // Worked cases: x = 1.25 falls in cell 1 with fraction 0.25, giving 0.75·2 + 0.25·4 = 2.5. x =
    // -4.5 with wrapping has floor -5, which wraps to cell 3, and fraction 0.5, giving half of
    // texel 3 and half of texel 0. When clamping, anything past 3 returns texel 3 alone. Weights
    // of 0.25 and 0.5 on powers of two are exact in float.
    const Case cases[] = {
        {0.0f, true, T0, "texel centres are at integers"},
        {1.25f, true, 0.75f * T1 + 0.25f * T2, "interior blend"},
        {-0.5f, true, 0.5f * T3 + 0.5f * T0, "wrap: before the first centre blends last and first"},
        {3.25f, true, 0.75f * T3 + 0.25f * T0, "wrap: past the last centre blends towards the first"},
        {-4.5f, true, 0.5f * T3 + 0.5f * T0, "wrap: a negative remainder is moved into range"},
        {8.0f, true, T0, "wrap: two periods on"},
        {-0.5f, false, T0, "clamp: before the first texel returns it exactly"},
        {3.5f, false, T3, "clamp: the last texel blends with itself"},
        {7.2f, false, T3, "clamp: far past the end"},
        {1.25f, false, 0.75f * T1 + 0.25f * T2, "clamp: interior blend as with wrapping"},
        {kNaN, true, T0, "a NaN coordinate reads as 0"},
        {kNaN, false, T0, "a NaN coordinate reads as 0 when clamping too"},
        {kInf, true, T0, "an infinite coordinate reads as 0"},
        {-kInf, false, T0, "a negative infinite coordinate reads as 0"},
        {kInf, false, T0, "clamp: +inf reads as 0, not as past the end"},
        {-kInf, true, T0, "wrap: -inf reads as 0"},
        {1e20f, true, T0, "beyond the 32-bit range the cell saturates at a multiple of 4"},
        {-1e20f, true, T0, "likewise below"},
        {1e20f, false, T3, "clamp: a huge coordinate is past the end"},
        {-1e20f, false, T0, "clamp: a huge negative coordinate is before the start"},
        {3.0e9f, false, T3, "just beyond the 32-bit range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The streamed x identifies a failing case, because several cases share a reason's wording
        // pattern.
        EXPECT_EQ(sampleRow(row, c.x, c.wrap), c.expected) << "x = " << c.x;
    }
}

TEST(SampleBilinear, TinyNegativeCoordinateStaysWithinTheTwoTexels) {
    // floor(-1e-10) is -1 and the fraction rounds to 1: the weight falls wholly on texel 0.
    const Image<float> row = fourTexelRow();
    // With wrapping, cell -1 is texel 3, but its weight rounds to exactly 0. The result is
    // therefore 1.0 in both modes, not a value slightly above it.
    EXPECT_EQ(sampleRow(row, -1e-10f, true), 1.0f);
    EXPECT_EQ(sampleRow(row, -1e-10f, false), 1.0f);
}

TEST(SampleBilinear, BlendsFourTexelsPerChannelInTheRequestedLayer) {
    // 3 x 2 texels, 2 layers, 2 channels; value = 1000·layer + 100·y + 10·x + channel.
    Image<float> image;
    image.resize({3, 2, 2, 2});
    // The index puts channels fastest, then x, then y, then layer. For example, layer 1, y 0, x 2,
    // channel 1 gives ((2 + 0)·3 + 2)·2 + 1 = 17, which holds 1021.
    for (int l = 0; l < 2; ++l)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 2; ++c)
                    image.data()[((l * 2 + y) * 3 + x) * 2 + c] = static_cast<float>(1000 * l + 100 * y + 10 * x + c);

    struct Case {
        float x, y;
        bool wrapX, wrapY;
        std::size_t layer;
        float expected0;
        const char* reason;
    };
    // The stored value is linear in x and y, so a blend of neighbours equals the formula at the
    // sample point. Wrapping breaks this on purpose: x = 2.5 blends texel 2 (20) with texel 0 (0)
    // to give 10, and y = 1.5 blends row 1 (100) with row 0 to give 50.
    const Case cases[] = {
        {0.25f, 0.5f, false, false, 0, 0.5f * 0 + 0.5f * 100 + 2.5f, "bilinear in both axes (value is linear)"},
        {0.25f, 0.5f, false, false, 1, 1000 + 50 + 2.5f, "the requested layer is read"},
        {2.5f, 0.0f, true, false, 0, 0.5f * 20 + 0.5f * 0, "wrap on x only"},
        {2.5f, 0.0f, false, false, 0, 20, "clamp on x"},
        {0.0f, 1.5f, false, true, 0, 50, "wrap on y blends the last and first rows"},
        {0.0f, -3.0f, false, false, 1, 1000, "clamp on y before the first row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        float out[2] = {kSentinel, kSentinel};
        image.sampleBilinear(c.x, c.y, out, c.wrapX, c.wrapY, 2, c.layer);
        // Channel 1 is channel 0 plus 1 in every texel, and a convex blend keeps that offset.
        // FLOAT_EQ allows for rounding in weights applied to values like 10 and 100.
        EXPECT_FLOAT_EQ(out[0], c.expected0);
        EXPECT_FLOAT_EQ(out[1], c.expected0 + 1.0f);
    }
}

// A 1 × 1 image has one texel, so every coordinate reads the same values, and only the channel
// count decides what is written.
TEST(SampleBilinear, WritesOnlyTheChannelsThatExistAndWereAsked) {
    Image<float> image;
    image.resize({1, 1, 1, 3});
    image.data()[0] = 1.0f;
    image.data()[1] = 2.0f;
    image.data()[2] = 3.0f;
    struct Case {
        std::size_t count;
        std::vector<float> expected;
        const char* reason;
    };
    // With 4 requested but 3 held, sampleBilinear writes only the channels the image holds. The
    // request is capped by the held count, not the other way round.
    const Case cases[] = {
        {4, {1, 2, 3, kSentinel}, "more channels asked than held: out[3] untouched"},
        {2, {1, 2, kSentinel, kSentinel}, "fewer asked: only those written"},
        {0, {kSentinel, kSentinel, kSentinel, kSentinel}, "none asked: nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<float> out(4, kSentinel);
        image.sampleBilinear(0.0f, 0.0f, out.data(), true, true, c.count, 0);
        EXPECT_EQ(out, c.expected);
    }
}

// Each refused call must leave the output at the sentinel. The layer cast from -1 is the largest
// size_t value.
TEST(SampleBilinear, RefusesWhatItCannotReadWithoutWriting) {
    Image<float> image;
    image.resize({2, 2, 2, 1});
    const Image<float> empty;
    struct Case {
        const Image<float>* image;
        std::size_t layer;
        const char* reason;
    };
    const Case cases[] = {
        {&image, 2, "layer equal to the depth"},
        {&image, static_cast<std::size_t>(-1), "layer far beyond the depth"},
        {&empty, 0, "image without data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        float out = kSentinel;
        c.image->sampleBilinear(0.5f, 0.5f, &out, true, true, 1, c.layer);
        EXPECT_EQ(out, kSentinel);
    }
    // A null output with a valid image gives nothing to check; the call only has to return.
    image.sampleBilinear(0.5f, 0.5f, nullptr, true, true, 1, 0); // no output storage: no crash
}

// A convex blend of texels valued 1 to 8 must lie in [1, 8], whichever texels the coordinate maps
// to.
TEST(SampleBilinear, ResultStaysWithinTheTexelRangeEverywhere) {
    // Sweep many coordinates, including extreme ones: every result is a convex blend.
    const Image<float> row = fourTexelRow();
    // The probes include 2^24, above which floats no longer hold every integer, and 2^31, the edge
    // of the 32-bit range. Other probes lie a hair beside integers, where the fraction may round
    // to 0 or 1.
    const float probes[] = {-1e30f, -65536.7f, -4.000001f, -0.999999f, -1e-30f, 0.0f, 0.4999f,
                            3.999999f, 4.0f, 12345.678f, 16777216.0f, 2147483648.0f, 1e30f};
    for (const float x : probes) {
        for (const bool wrap : {true, false}) {
            const float v = sampleRow(row, x, wrap);
            EXPECT_GE(v, 1.0f) << x;
            EXPECT_LE(v, 8.0f) << x;
        }
    }
}

// The cases show that lookup(x) equals sampleBilinear(x - 0.5) with wrapping. For example, x = 0
// lands halfway between pixel 3 (8) and pixel 0 (1), giving 4.5.
TEST(TextureLookup, PixelCentresAreAtHalfIntegersAndWrap) {
    const MARVESK::utils::Texture<float> texture(fourTexelRow());
    struct Case {
        float x;
        float expected;
        const char* reason;
    };
    const Case cases[] = {
        {0.5f, 1.0f, "centre of pixel 0"},
        {2.0f, 3.0f, "between pixels 1 and 2"},
        {0.0f, 4.5f, "left edge blends the last and first pixels"},
        {4.5f, 1.0f, "one period on"},
        {kNaN, 4.5f, "a NaN position reads as position 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        float out = kSentinel;
        texture.lookup(c.x, 0.5f, &out);
        EXPECT_EQ(out, c.expected);
    }
}

// Every texel holds its channel index, so any blend gives 0, 1, 2, 3 wherever it samples. out[4]
// staying at the sentinel shows that lookup writes exactly channels() values.
TEST(TextureLookup, WritesEveryChannelAndNothingForAnEmptyTexture) {
    MARVESK::utils::Texture<float> texture(ImageSize{2, 2, 1, 4});
    for (int i = 0; i < 16; ++i) texture.data()[i] = static_cast<float>(i % 4);
    float out[5] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    texture.lookup(0.7f, 1.9f, out);
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0, 1, 2, 3, kSentinel}));

    // A default-constructed texture has no data, and lookup must not write anything.
    const MARVESK::utils::Texture<float> empty;
    float untouched = kSentinel;
    empty.lookup(0.5f, 0.5f, &untouched);
    EXPECT_EQ(untouched, kSentinel);
}

} // namespace
