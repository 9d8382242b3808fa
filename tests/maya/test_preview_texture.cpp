// The 8-bit preview texture: byte encoding and channel layouts, against hand-computed bytes.
#include <PreviewTexture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using orvmaya::encodePreviewChannel;
using orvmaya::makePreviewTexture;
using FloatTexture = MARVESK::utils::Texture<float>;
using ByteTexture = MARVESK::utils::Texture<unsigned char>;

// Each channel is clamped to [0, 1], square-rooted, scaled by 255 and truncated: 0.25 gives sqrt
// 0.5 × 255 = 127.5, which truncates to 127.
TEST(PreviewEncoding, ValuesToBytes) {
    struct Case {
        float value;
        unsigned char byte;
        const char* why;
    };
    const Case cases[] = {
        {0.25f, 127, "sqrt(0.25)·255 = 127.5, truncated"},
        {1.5f, 255, "above 1 clamps"},
        {-0.1f, 0, "negative clamps to 0"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "NaN is not above 0"},
        {std::numeric_limits<float>::infinity(), 255, "infinity clamps"},
        {1.0f, 255, "white"},
        {0.01f, 25, "sqrt(0.01)·255 = 25.5"},
    };
    for (const Case& c : cases) {
        const float rgb[3] = {c.value, c.value, c.value};
        // Prefilled with 9 so that any byte the encoder leaves unwritten fails the check.
        unsigned char out[3] = {9, 9, 9};
        encodePreviewChannel(rgb, out);
        // Checks the first and the last of the three channels.
        EXPECT_EQ(out[0], c.byte) << c.why;
        EXPECT_EQ(out[2], c.byte) << c.why;
    }
}

// A one-row image of width texels; the values are copied in order into the texture's data,
// channels interleaved per texel.
FloatTexture imageOf(std::uint64_t width, std::uint64_t channels, const std::vector<float>& values) {
    FloatTexture t(qv::ImageSize{width, 1, 1, channels});
    std::copy(values.begin(), values.end(), t.data());
    return t;
}

// All bytes of the texture, as many as valueCount reports.
std::vector<unsigned char> bytesOf(const ByteTexture& t) { return {t.data(), t.data() + t.valueCount()}; }

TEST(PreviewTexture, ChannelLayouts) {
    // A three-band identity matrix: three channels map straight to RGB, while two or four
    // channels, which fit no layout here, give black texels with alpha 255.
    qv::RowMatrix threeBands(3, 3);
    threeBands << 1, 0, 0, 0, 1, 0, 0, 0, 1;
    struct Case {
        std::uint64_t channels;
        std::vector<float> values;  // two texels
        std::vector<unsigned char> expected;
        const char* why;
    };
    const Case cases[] = {
        {1, {0.25f, 1.0f}, {127, 127, 127, 255, 255, 255, 255, 255}, "one channel is grey"},
        {3, {0.25f, 0.0f, 1.0f, 1.0f, 0.25f, 0.0f}, {127, 0, 255, 255, 255, 127, 0, 255}, "RGB"},
        {2, {0.25f, 1.0f, 1.0f, 1.0f}, {0, 0, 0, 255, 0, 0, 0, 255}, "two channels: black, alpha 255"},
        {4, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 255, 0, 0, 0, 255}, "four channels without a four-row matrix"},
    };
    for (const Case& c : cases) {
        ByteTexture preview;
        // The output always has four channels; the alpha is 255 in each case.
        makePreviewTexture(imageOf(2, c.channels, c.values), preview, threeBands);
        EXPECT_EQ(preview.width(), 2u) << c.why;
        EXPECT_EQ(preview.channels(), 4u) << c.why;
        EXPECT_EQ(bytesOf(preview), c.expected) << c.why;
    }
}

TEST(PreviewTexture, SpectralBandsGoThroughTheMatrix) {
    // 31 bands; the matrix sends band j to (j/31, 0.01, 0) per unit. Texel values 1 and 0.5.
    const int bands = 31;
    qv::RowMatrix matrix(bands, 3);
    for (int j = 0; j < bands; ++j) {
        matrix(j, 0) = static_cast<float>(j) / 31.0f / 31.0f;
        matrix(j, 1) = 0.01f;
        matrix(j, 2) = 0.0f;
    }
    // Texel 0 has every band at 1 and texel 1 every band at 0.5, so the second texel's colour is
    // half the first's.
    std::vector<float> values(2 * bands, 1.0f);
    for (int j = 0; j < bands; ++j) values[bands + j] = 0.5f;
    ByteTexture preview;
    makePreviewTexture(imageOf(2, bands, values), preview, matrix);
    // Texel 0: r = Σ j/961 = 465/961 = 0.48387, g = 0.31; texel 1: half of each.
    auto byte = [](double v) { return static_cast<unsigned char>(std::sqrt(v) * 255.0); };
    EXPECT_EQ(bytesOf(preview), (std::vector<unsigned char>{byte(465.0 / 961.0), byte(0.31), 0, 255,
                                                            byte(465.0 / 1922.0), byte(0.155), 0, 255}));
}

TEST(PreviewTexture, ResizingKeepsOnlyTheNewExtents) {
    // Starts at 5 × 5 so that the result shows a resize to the 1 × 1 input with no old bytes left
    // over.
    ByteTexture preview(qv::ImageSize{5, 5, 1, 4});
    // An empty matrix is enough here, since a three-channel input maps straight to RGB.
    makePreviewTexture(imageOf(1, 3, {1.0f, 1.0f, 1.0f}), preview, qv::RowMatrix());
    EXPECT_EQ(preview.width(), 1u);
    EXPECT_EQ(preview.height(), 1u);
    EXPECT_EQ(bytesOf(preview), (std::vector<unsigned char>{255, 255, 255, 255}));
}

} // namespace
