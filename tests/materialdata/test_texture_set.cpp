/*
 * Checks sampling through one texture slot and through the lookup built from it against values
 * worked by hand, then the source texture name of each slot per representation class. Each test
 * fills a slot through fill with a heap texture from makeTexture, whose texel values encode their
 * own coordinates so an expected blend can be traced. Slot lookups answer false on an empty slot,
 * while TextureLookup::of(slot) gives a lookup whose bilinear, taps plus blend, and nearestBits
 * read the same texels. A position in millimetres maps to a texel coordinate of position times
 * texels per millimetre minus half a texel, wrapping both ways.
 */
#include "materialdata/TextureSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Texture = MARVESK::utils::Texture<float>;

// width x height texture whose channel c of texel (x, y) is 100*c + 10*y + x.
Texture* makeTexture(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
    // Texels are stored row by row, with the channels of one texel next to each other, at index
    // (y*width + x)*channels + c. With width 4 and 3 channels, channel 2 of texel (1,1) sits at
    // index 17 and holds 200 + 10 + 1 = 211.
    auto* t = new Texture(qv::ImageSize{width, height, 1, channels});
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            for (std::uint64_t c = 0; c < channels; ++c)
                t->data()[(y * width + x) * channels + c] = float(100 * c + 10 * y + x);
    return t;
}

// Hands the heap texture to the slot and marks the slot as its owner, so the tests never delete it
// themselves. widthMm and heightMm are the physical size that one period of the image covers.
void fill(TextureSlot& slot, Texture* image, float widthMm, float heightMm) {
    slot.image = image;
    slot.ownsImage = true;
    slot.widthMm = widthMm;
    slot.heightMm = heightMm;
}

TEST(TextureSlot, EmptySlotAnswersFalseAndLeavesOutputs) {
    TextureSlot slot;
    float value = 7.0f;
    std::vector<float> all{1.0f, 2.0f};
    float channels[2] = {3.0f, 4.0f};
    std::uint32_t bits = 5;
    // On a slot with no image, each lookup must answer false and leave its output exactly as
    // given, which the sentinels 7, {1,2}, 4 and 5 then show.
    EXPECT_FALSE(slot.sampleScalar(0, 0, value));
    EXPECT_FALSE(slot.sampleAll(0, 0, all));
    EXPECT_FALSE(slot.sampleChannels(0, 0, channels, 2));
    EXPECT_FALSE(slot.sampleNearest(0, 0, bits));
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(all, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(channels[1], 4.0f);
    EXPECT_EQ(bits, 5u);

    Texture noData;  // an image object without data counts as empty too
    slot.image = &noData;
    EXPECT_FALSE(slot.sampleScalar(0, 0, value));
    // Cleared before noData goes out of scope, so the slot does not keep the address of a
    // destroyed local.
    slot.image = nullptr;
}

TEST(TextureSlot, BilinearPositions) {
    TextureSlot slot;
    fill(slot, makeTexture(4, 2, 1), 8.0f, 4.0f);  // 2 mm per texel
    // Position (0,0) lands at texel coordinate (-0.5,-0.5), which wraps to blend columns 3 and 0
    // with rows 1 and 0 at equal weight: (0 + 3 + 10 + 13) / 4 = 6.5.
    const float cornerMean = (0 + 3 + 10 + 13) / 4.0f;
    const struct {
        float u, v, expected;
        const char* why;
    } cases[] = {
        {0.0f, 0.0f, cornerMean, "origin maps to (-0.5,-0.5): the four corners blend equally"},
        {8.0f, 4.0f, cornerMean, "one full period repeats the origin"},
        {-8.0f, -4.0f, cornerMean, "negative positions wrap"},
        {1.0f, 1.0f, 0.0f, "centre of texel (0,0)"},
        {3.0f, 1.0f, 1.0f, "centre of texel (1,0)"},
        {2.0f, 1.0f, 0.5f, "halfway between texels 0 and 1"},
        {7.0f, 3.0f, 13.0f, "centre of the last texel"},
    };
    // With 2 mm per texel, a position u maps to u/2 - 0.5. So u = 2 gives 0.5, halfway between
    // texels 0 and 1, and u = 7, v = 3 give texel (3, 1), whose value is 10*1 + 3 = 13.
    for (const auto& c : cases) {
        float value = -1.0f;
        ASSERT_TRUE(slot.sampleScalar(c.u, c.v, value));
        EXPECT_NEAR(value, c.expected, 1e-5f) << c.why;
    }
}

TEST(TextureSlot, ZeroWidthSamplesAtMinusHalfTexel) {
    TextureSlot slot;
    // A physical width of 0 leaves no scale for u, so every u lands at x = -0.5. A height of 1 mm
    // over one row puts v = 0.5 on row 0.
    fill(slot, makeTexture(4, 1, 1), 0.0f, 1.0f);
    float a = 0, b = 0;
    slot.sampleScalar(0.0f, 0.5f, a);
    slot.sampleScalar(123.0f, 0.5f, b);
    EXPECT_NEAR(a, 1.5f, 1e-6f);  // x = -0.5 blends texel 3 and texel 0
    EXPECT_EQ(a, b);
}

TEST(TextureSlot, ChannelCounts) {
    TextureSlot slot;
    // Two texels over 2 mm is one texel per mm, so 1.5 is the centre of texel 1 in each direction.
    fill(slot, makeTexture(2, 2, 3), 2.0f, 2.0f);
    // Centre of texel (1,1): channel c = 100c + 11.
    float four[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(slot.sampleChannels(1.5f, 1.5f, four, 4));
    EXPECT_FLOAT_EQ(four[0], 11.0f);
    EXPECT_FLOAT_EQ(four[2], 211.0f);
    EXPECT_EQ(four[3], 0.0f) << "values beyond the image's channels are zeroed";

    float two[3] = {-1, -1, -7};
    ASSERT_TRUE(slot.sampleChannels(1.5f, 1.5f, two, 2));
    EXPECT_FLOAT_EQ(two[1], 111.0f);
    EXPECT_EQ(two[2], -7.0f) << "only count values are written";

    // An empty vector comes back with three values, so sampleAll sizes it to the image's channel
    // count rather than to a count from the caller.
    std::vector<float> all;
    ASSERT_TRUE(slot.sampleAll(1.5f, 1.5f, all));
    EXPECT_EQ(all, (std::vector<float>{11.0f, 111.0f, 211.0f}));
}

TEST(TextureSlot, NearestTexel) {
    TextureSlot slot;
    // With 100 texels over 1 mm, u maps to 100u - 0.5 and rounds half up. So 0.99 gives 98.5 and
    // rounds to 99, 1.0 gives 99.5, rounds to 100 and wraps to 0, and -0.01 gives -1.5, rounds to
    // -1 and wraps to 99.
    fill(slot, makeTexture(100, 1, 1), 1.0f, 1.0f);
    const struct {
        float u;
        float column;
        const char* why;
    } cases[] = {
        {0.99f, 99.0f, "last column"},
        {1.0f, 0.0f, "one period wraps to column 0"},
        {0.0f, 0.0f, "round half up from -0.5"},
        {-0.01f, 99.0f, "negative wraps to the end"},
        {4e16f, 4.0f, "beyond 32 bits: texel 4000000212104904704 of the float position, by hand"},
        {-3e12f, 96.0f, "a large negative position: texel -300000009519104 wraps from the end"},
        {1e30f, -1.0f, "huge positions stay in range (any column)"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN counts as 0"},
        {std::numeric_limits<float>::infinity(), 0.0f, "infinity counts as 0"},
    };
    for (const auto& c : cases) {
        std::uint32_t bits = 0;
        // sampleNearest hands back the texel's 32 raw bits rather than a float, so they are copied
        // into a float before comparing.
        ASSERT_TRUE(slot.sampleNearest(c.u, 0.5f, bits));
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        // A negative column marks a case where only the range is fixed: the result must be some
        // column from 0 to 99.
        if (c.column < 0.0f) {
            EXPECT_GE(value, 0.0f) << c.why;
            EXPECT_LE(value, 99.0f) << c.why;
        } else {
            EXPECT_EQ(value, c.column) << c.why;
        }
    }
}

TEST(TextureSlot, NearestReturnsRawBits) {
    TextureSlot slot;
    auto* t = new Texture(qv::ImageSize{1, 1, 1, 1});
    const std::uint32_t pattern = 0x7FC01234u;  // a NaN payload must survive unchanged
    std::memcpy(&t->data()[0], &pattern, sizeof(pattern));
    fill(slot, t, 1.0f, 1.0f);
    std::uint32_t bits = 0;
    ASSERT_TRUE(slot.sampleNearest(0.3f, 0.3f, bits));
    // Compared as integers, because a NaN never compares equal as a float.
    EXPECT_EQ(bits, pattern);
}

TEST(TextureSlot, NonFiniteBilinearPositionsStaySafe) {
    TextureSlot slot;
    // Texel values of a 4x4 one-channel image run from 0 to 10*3 + 3 = 33, so any blend of them
    // must stay within [0, 33] whatever the position.
    fill(slot, makeTexture(4, 4, 1), 1.0f, 1.0f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
    for (float u : bad) {
        float value = -1.0f;
        ASSERT_TRUE(slot.sampleScalar(u, u, value));
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 33.0f);
    }
}

TEST(TextureSlot, ResetRestoresDefaultsAndLeavesBorrowedImages) {
    TextureSlot slot;
    fill(slot, makeTexture(2, 2, 1), 5.0f, 6.0f);
    // reset puts back the defaults: no image, 1 mm by 1 mm, and not owning.
    slot.reset();
    EXPECT_EQ(slot.image, nullptr);
    EXPECT_EQ(slot.widthMm, 1.0f);
    EXPECT_EQ(slot.heightMm, 1.0f);
    EXPECT_FALSE(slot.ownsImage);

    Texture borrowed(qv::ImageSize{1, 1, 1, 1});
    slot.image = &borrowed;  // not owned: reset must not delete it (ASan would see)
    slot.reset();
    // Reading the borrowed texture after reset shows it is still alive.
    EXPECT_EQ(borrowed.width(), 1u);
}

// The lookup settled once per material reads what the slot's lookups read: the same hand
// values as the slot tests above.
TEST(TextureLookup, BilinearPositionsAndChannels) {
    TextureSlot slot;
    fill(slot, makeTexture(4, 2, 3), 8.0f, 4.0f);  // 2 mm per texel
    // of captures the slot's image and physical size; present() then answers whether there was an
    // image, and it is false for an empty slot.
    const TextureLookup t = TextureLookup::of(slot);
    ASSERT_TRUE(t.present());
    const float cornerMean = (0 + 3 + 10 + 13) / 4.0f;
    const struct {
        float u, v, expected;  // channel 0; channel c adds 100c
        const char* why;
    } cases[] = {
        {0.0f, 0.0f, cornerMean, "origin maps to (-0.5,-0.5): the four corners blend equally"},
        {8.0f, 4.0f, cornerMean, "one full period repeats the origin"},
        {-8.0f, -4.0f, cornerMean, "negative positions wrap"},
        {-80.0f, 44.0f, cornerMean, "positions periods away wrap"},
        {1.0f, 1.0f, 0.0f, "centre of texel (0,0)"},
        {2.0f, 1.0f, 0.5f, "halfway between texels 0 and 1"},
        {7.0f, 3.0f, 13.0f, "centre of the last texel"},
    };
    // -80 and 44 lie 10 and 11 whole periods away (80/8 and 44/4), so they land where the origin
    // does.
    for (const auto& c : cases) {
        float one = -1.0f, three[3] = {-1, -1, -1}, four[4] = {-1, -1, -1, -1};
        // The template count sets how many values are written. With 3 image channels, a count of 4
        // writes a zeroed fourth value.
        t.bilinear<1>(c.u, c.v, &one);
        t.bilinear<3>(c.u, c.v, three);
        t.bilinear<4>(c.u, c.v, four);
        EXPECT_NEAR(one, c.expected, 1e-5f) << c.why;
        EXPECT_NEAR(three[2], c.expected + 200.0f, 1e-4f) << c.why;
        EXPECT_NEAR(four[1], c.expected + 100.0f, 1e-4f) << c.why;
        EXPECT_EQ(four[3], 0.0f) << "values beyond the image's channels are zeroed";

        // The same texels through taps found once, as every slot on this grid would share them.
        const TexelTaps taps = t.taps(c.u, c.v);
        float shared[4] = {-1, -1, -1, -1};
        t.blend<4>(taps, shared);
        EXPECT_NEAR(shared[0], c.expected, 1e-5f) << c.why;
        EXPECT_NEAR(shared[2], c.expected + 200.0f, 1e-4f) << c.why;
        EXPECT_EQ(shared[3], 0.0f) << c.why;
    }
}

// Far from the origin the texels wrap as near it: the hand computation of the float texel
// coordinate 11 * (u / 11) - 0.5 at u = 1e9 rounds to 1e9 (floats there are 64 apart), and
// 1e9 = 11 * 90909090 + 10.
TEST(TextureLookup, TapsFarFromTheOrigin) {
    TextureSlot slot;
    fill(slot, makeTexture(11, 1, 1), 11.0f, 1.0f);  // 1 texel per mm
    const TextureLookup t = TextureLookup::of(slot);
    float value = -1.0f;
    t.blend<1>(t.taps(1e9f, 0.5f), &value);
    EXPECT_EQ(value, 10.0f);
    t.blend<1>(t.taps(-1e9f, 0.5f), &value);
    EXPECT_EQ(value, 1.0f) << "-1e9 wraps to 11 - 10";

    // Without a physical width every position lies at -0.5: texels 10 and 0 blend equally.
    TextureSlot sizeless;
    fill(sizeless, makeTexture(11, 1, 1), 0.0f, 1.0f);
    const TextureLookup z = TextureLookup::of(sizeless);
    for (float u : {0.0f, 123.0f, -3e38f}) {
        z.blend<1>(z.taps(u, 0.5f), &value);
        // Texels 10 and 0 hold 10 and 0, so the equal blend is 5 for every u, even -3e38.
        EXPECT_EQ(value, 5.0f) << u;
    }
}

TEST(TextureLookup, SameGrid) {
    const struct {
        std::uint64_t width, height;
        float widthMm, heightMm;
        bool same;
        const char* why;
    } cases[] = {
        {4, 2, 8.0f, 4.0f, true, "the channel count does not move texels"},
        {4, 2, 8.0f, 2.0f, false, "another physical height"},
        {4, 4, 8.0f, 4.0f, false, "another pixel height"},
        {4, 4, 8.0f, 8.0f, false, "as many texels per mm, but another height: rows wrap elsewhere"},
        {8, 2, 16.0f, 4.0f, false, "as many texels per mm, but another width"},
        {4, 2, 8.5f, 4.0f, false, "another physical width"},
    };
    // The reference grid is 4x2 texels over 8x4 mm with 3 channels. The cases show that sameGrid
    // needs equal texel counts and equal physical sizes in both directions, while the channel
    // count plays no part.
    TextureSlot a;
    fill(a, makeTexture(4, 2, 3), 8.0f, 4.0f);
    const TextureLookup ta = TextureLookup::of(a);
    for (const auto& c : cases) {
        TextureSlot b;
        fill(b, makeTexture(c.width, c.height, 1), c.widthMm, c.heightMm);
        EXPECT_EQ(ta.sameGrid(TextureLookup::of(b)), c.same) << c.why;
    }
}

TEST(TextureLookup, EmptyAndSizelessSlots) {
    TextureSlot empty;
    EXPECT_FALSE(TextureLookup::of(empty).present());
    TextureSlot slot;
    fill(slot, makeTexture(4, 1, 1), 0.0f, 1.0f);
    const TextureLookup t = TextureLookup::of(slot);
    float a = 0, b = 0, c = 0;
    t.bilinear<1>(0.0f, 0.5f, &a);
    t.bilinear<1>(123.0f, 0.5f, &b);
    // Even an infinite u gives the same value, since with no physical width there is nothing for u
    // to move.
    t.bilinear<1>(std::numeric_limits<float>::infinity(), 0.5f, &c);
    EXPECT_NEAR(a, 1.5f, 1e-6f) << "x = -0.5 blends texel 3 and texel 0";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c) << "no physical width: every position is the same";
}

TEST(TextureLookup, NearestTexel) {
    TextureSlot slot;
    fill(slot, makeTexture(100, 1, 1), 1.0f, 1.0f);
    // These are the positions of the slot's nearest test, plus two just inside the rounding edges.
    // 0.994 gives 98.9, which rounds to 99, and -0.004 gives -0.9, which rounds to -1 and wraps to
    // 99.
    const TextureLookup t = TextureLookup::of(slot);
    const struct {
        float u;
        float column;
        const char* why;
    } cases[] = {
        {0.99f, 99.0f, "last column"},
        {0.994f, 99.0f, "just below the end rounds to the last column"},
        {1.0f, 0.0f, "one period wraps to column 0"},
        {0.0f, 0.0f, "round half up from -0.5"},
        {-0.01f, 99.0f, "negative wraps to the end"},
        {-0.004f, 99.0f, "just below 0 rounds to column -1: the last"},
        {4e16f, 4.0f, "beyond 32 bits: texel 4000000212104904704 of the float position, by hand"},
        {-3e12f, 96.0f, "a large negative position: texel -300000009519104 wraps from the end"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN counts as 0"},
        {std::numeric_limits<float>::infinity(), 0.0f, "infinity counts as 0"},
    };
    for (const auto& c : cases) {
        // nearestBits returns the raw bits directly instead of through an out parameter.
        const std::uint32_t bits = t.nearestBits(c.u, 0.5f);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        EXPECT_EQ(value, c.column) << c.why;
    }
}

TEST(TextureLookup, NonFiniteBilinearPositionsStaySafe) {
    TextureSlot slot;
    fill(slot, makeTexture(4, 4, 1), 1.0f, 1.0f);
    const TextureLookup t = TextureLookup::of(slot);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
    for (float u : bad) {
        float value = -1.0f;
        t.bilinear<1>(u, u, &value);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 33.0f);
    }
}

// A null name means the class has no source texture for that slot. The lowercase class "svbsdf"
// still answers "IOR" for ClearcoatIOR, and AnyOtherClass finds SheenLobe under the slot's own
// name.
TEST(TextureSet, SourceNamesPerRepresentationClass) {
    const struct {
        TextureSlotId id;
        const char* cls;
        const char* name;
    } cases[] = {
        {DiffuseColor, "SVBRDF", "DiffuseColor"},
        {ClearcoatIOR, "SVBRDF", "ClearcoatIOR"},
        {ClearcoatIOR, "svbsdf", "IOR"},
        {ClearcoatNormal, "SVBSDF", "Normal"},
        {ClearcoatNormal, "CarPaint2", "ClearcoatNormal"},
        {DiffuseColor, "CarPaint", nullptr},
        {CoatTransmissionColor, "SVBSDF", "TransmissionColor"},
        {TransmissionColor, "SVBRDF", "TransmissionColor"},
        {TransmissionColor, "SVBSDF", nullptr},
        {SigmaS, "Volumetric", "SigmaS"},
        {SigmaS, "SVBRDF", nullptr},
        {Height, "TransmissiveLayered", "Height"},
        {Normal, "TransmissiveLayered", nullptr},
        {SheenLobe, "AnyOtherClass", "SheenLobe"},
    };
    for (const auto& c : cases) {
        const char* got = sourceTextureName(c.id, c.cls);
        if (c.name == nullptr) {
            EXPECT_EQ(got, nullptr) << textureSlotName(c.id) << " / " << c.cls;
        } else {
            ASSERT_NE(got, nullptr) << textureSlotName(c.id) << " / " << c.cls;
            EXPECT_STREQ(got, c.name);
        }
    }
    // A fresh TextureSet holds no image in any slot.
    TextureSet set;
    for (const auto& slot : set.slots) {
        EXPECT_EQ(slot.image, nullptr);
    }
}

} // namespace
