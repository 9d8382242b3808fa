/*
 * Tests channelSums, channelMeans and meanValue on small images, and the PixelValue container they
 * return. The statistics are expected to accumulate in double and to yield nothing or 0 for empty
 * input. The means skip NaN and infinite samples. PixelValue keeps up to three floats inside the
 * object and moves larger counts to the heap; storedInline tells the two cases apart. Its move and
 * copy operations are checked for ownership and for the state they leave behind.
 */
#include <qv/ImageStatistics.h>
#include <qv/PixelValue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using qv::Image;
using qv::PixelValue;

// The check tests whether data() points into the PixelValue object's own bytes, which separates
// inline from heap storage without touching private members.
bool storedInline(const PixelValue& p) {
    const auto* first = reinterpret_cast<const char*>(&p);
    const auto* value = reinterpret_cast<const char*>(p.data());
    return value >= first && value < first + sizeof(PixelValue);
}

std::vector<float> valuesOf(const PixelValue& p) { return std::vector<float>(p.begin(), p.end()); }

TEST(ChannelSums, SumsEachChannelOverAllTexelsAndLayers) {
    Image<float> image;
    image.resize({2, 1, 1, 3});
    const float texels[6] = {1, 2, 3, 4, 5, 6};
    std::copy(texels, texels + 6, image.data());
    // Channel sums are 1+4, 2+5 and 3+6. The mean pools every value: 21 / 6 = 3.5.
    EXPECT_EQ(valuesOf(qv::channelSums(image)), (std::vector<float>{5, 7, 9}));
    EXPECT_DOUBLE_EQ(qv::meanValue(image), 3.5);

    // A second layer counts as well.
    Image<float> layered;
    layered.resize({1, 1, 2, 2});
    const float values[4] = {1, 10, 2, 20};
    std::copy(values, values + 4, layered.data());
    // The two layers each hold one texel with two channels, so the sums are 1+2 and 10+20.
    EXPECT_EQ(valuesOf(qv::channelSums(layered)), (std::vector<float>{3, 30}));
}

TEST(ChannelSums, ManyChannelsAndEmptyImages) {
    Image<float> spectral;
    spectral.resize({2, 2, 1, 31});
    // With 31 channels, i % 31 is the channel index, so each of the 4 texels contributes c to
    // channel c, giving 4c.
    for (std::uint64_t i = 0; i < spectral.valueCount(); ++i) spectral.data()[i] = static_cast<float>(i % 31);
    const PixelValue sums = qv::channelSums(spectral);
    ASSERT_EQ(sums.size(), 31u);
    for (std::uint64_t c = 0; c < 31; ++c) EXPECT_EQ(sums[c], 4.0f * static_cast<float>(c));

    const Image<float> empty;
    EXPECT_TRUE(qv::channelSums(empty).empty());
    EXPECT_EQ(qv::meanValue(empty), 0.0); // no values: 0 rather than 0 / 0
}

TEST(MeanValue, AccumulatesInDoublePrecision) {
    // A float running sum of 2^22 values of 0.1f drifts by percent; a double one does not.
    Image<float> image;
    image.resize({2048, 2048, 1, 1});
    std::fill(image.data(), image.data() + image.valueCount(), 0.1f);
    // The reference is the float 0.1f widened to double, not the decimal 0.1, so a double sum
    // meets the 1e-12 tolerance.
    EXPECT_NEAR(qv::meanValue(image), static_cast<double>(0.1f), 1e-12);
}

// Builds a single-row, single-layer image. values must hold width × channels entries in storage
// order.
Image<float> imageOf(std::uint64_t width, std::uint64_t channels, const std::vector<float>& values) {
    Image<float> image;
    image.resize({width, 1, 1, channels});
    std::copy(values.begin(), values.end(), image.data());
    return image;
}

TEST(ChannelSums, AccumulateInDoublePrecision) {
    // In float, 2^24 + 1 rounds back to 2^24, so adding 1 twice leaves 2^24.
    const Image<float> image = imageOf(3, 1, {16777216.0f, 1.0f, 1.0f});
    // 16777218 is even and exactly representable in float, so the final rounding of the double sum
    // to float loses nothing.
    EXPECT_EQ(qv::channelSums(image)[0], 16777218.0f);
}

TEST(ChannelMeans, FiniteSamplesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Worked cases: {3e38, 3e38, 1} sums to 6e38 + 1 in double, and the mean over 3 gives 2e38.
    // Four times 3e38 exceeds the float maximum of about 3.4e38. In the last case, channel 0 holds
    // only NaN and +Inf, so its mean is 0, while channel 1 averages 1 and 2.
    const struct {
        std::uint64_t width, channels;
        std::vector<float> values;
        std::vector<float> expected;
        const char* why;
    } cases[] = {
        {2, 2, {1, 10, 3, 30}, {2, 20}, "plain means per channel"},
        {4, 1, {nan, 1, inf, 3}, {2}, "NaN and +Inf are left out of sum and count"},
        {3, 1, {-inf, 0.25f, 0.75f}, {0.5f}, "-Inf too"},
        {4, 1, {3e38f, 3e38f, 3e38f, 3e38f}, {3e38f}, "the float sum would overflow, the double one does not"},
        {3, 1, {3e38f, 3e38f, 1}, {2e38f}, "large and small together"},
        {2, 2, {nan, 1, inf, 2}, {0, 1.5f}, "a channel without a finite sample has mean 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The image is a temporary, so the returned PixelValue must hold its own values.
        const PixelValue means = qv::channelMeans(imageOf(c.width, c.channels, c.values));
        ASSERT_EQ(means.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) EXPECT_FLOAT_EQ(means[k], c.expected[k]);
    }
    // An empty image yields no channels at all, rather than a single zero.
    EXPECT_TRUE(qv::channelMeans(Image<float>()).empty());
}

TEST(MeanValue, FiniteSamplesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // meanValue pools all channels: the finite values are 1 and 3, so the mean is 2.
    EXPECT_DOUBLE_EQ(qv::meanValue(imageOf(2, 2, {nan, 1, inf, 3})), 2.0);
    EXPECT_DOUBLE_EQ(qv::meanValue(imageOf(2, 1, {3e38f, 3e38f})), static_cast<double>(3e38f));
    EXPECT_EQ(qv::meanValue(imageOf(2, 1, {nan, -inf})), 0.0) << "no finite value: 0 rather than 0 / 0";
}

// The boundary between inline and heap storage lies between 3 and 4 values.
TEST(PixelValue, UpToThreeValuesLiveInlineAndMoreOnTheHeap) {
    struct Case {
        std::uint64_t count;
        bool inlineStorage;
        const char* reason;
    };
    const Case cases[] = {
        {1, true, "single value"},
        {3, true, "an RGB value never allocates"},
        {4, false, "four values go to the heap"},
        {31, false, "spectral bands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const PixelValue value(c.count, 2.5f);
        EXPECT_EQ(value.size(), c.count);
        EXPECT_EQ(storedInline(value), c.inlineStorage);
        EXPECT_EQ(valuesOf(value), std::vector<float>(c.count, 2.5f));
    }
    const PixelValue none;
    EXPECT_TRUE(none.empty());
    // A default PixelValue has no storage of any kind, not even a pointer into its inline buffer.
    EXPECT_EQ(none.data(), nullptr);
}

TEST(PixelValue, MoveHandsOverOrCopiesAndEmptiesTheSource) {
    // Count 3 exercises the inline copy, and count 4 exercises handing over the heap buffer.
    for (const std::uint64_t count : {3u, 4u}) {
        SCOPED_TRACE(count);
        PixelValue source(count, 1.5f);
        const float* storage = source.data();
        PixelValue moved(std::move(source));
        EXPECT_EQ(valuesOf(moved), std::vector<float>(count, 1.5f));
        EXPECT_EQ(storedInline(moved), count <= 3);
        if (count > 3) {
            // Pointer equality is required only for heap storage. Inline values necessarily move
            // into the new object's own bytes.
            EXPECT_EQ(moved.data(), storage);
        }
        EXPECT_EQ(source.size(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
        EXPECT_EQ(source.data(), nullptr);

        // The target starts with 7 heap values, so move assignment has to replace its existing
        // storage while taking over the source's.
        PixelValue assigned(7, 0.0f);
        assigned = std::move(moved);
        EXPECT_EQ(valuesOf(assigned), std::vector<float>(count, 1.5f));
        EXPECT_EQ(moved.size(), 0u); // NOLINT(bugprone-use-after-move)
    }
}

// Five values live on the heap, so the first check shows that copies get separate buffers.
// Assigning five values into a two-value inline object must grow it onto the heap. Self-assignment
// through an alias must keep the values.
TEST(PixelValue, CopiesAreIndependent) {
    PixelValue original(5, 1.0f);
    PixelValue copy(original);
    copy[0] = 9.0f;
    EXPECT_EQ(original[0], 1.0f);
    PixelValue small(2, 3.0f);
    small = original;
    EXPECT_EQ(valuesOf(small), std::vector<float>(5, 1.0f));
    const PixelValue& alias = small;
    small = alias;
    EXPECT_EQ(valuesOf(small), std::vector<float>(5, 1.0f));
}

} // namespace
