// Texture channels: the private copy of one parameter texture, spectral conversion and the
// per-channel ranges.
#include "OrvFixtures.h"

#include "materialdata/DecoderPool.h"
#include "materialdata/OrvTextureBase.h"
#include "materialdata/SpectralToRgb.h"

#include <gtest/gtest.h>

namespace {

using namespace fixtures;
using Texture = MARVESK::utils::Texture<float>;

// Gives the SVBRDF fixture a 2x1, three-channel diffuse texture that is 4 by 2 millimetres.
// TearDown uses the same pool and live() checks as the record tests.
class Channels : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = live();
        entriesBefore = DecoderPool::instance().entryCount();
        w::Representation r = svbrdf();
        // Two texels: (0.2, 0.5, 0.9) and (0.4, 0.1, 0.9).
        const float texels[] = {0.2f, 0.5f, 0.9f, 0.4f, 0.1f, 0.9f};
        // Per channel, these two texels give a minimum of (0.2, 0.1, 0.9) and a maximum of (0.4,
        // 0.5, 0.9), as checked below.
        r.root.textures[0] = texture("DiffuseColor", 2, 1, 3, [&](std::size_t i) { return texels[i]; }, 4.0f, 2.0f);
        path = dir.write(singleMaterial(r), "m.orv");
    }
    void TearDown() override {
        EXPECT_EQ(DecoderPool::instance().entryCount(), entriesBefore);
        EXPECT_EQ(live(), baseline);
    }

    // One host evaluation: load, place, give the decoded material back.
    static void evaluate(OrvTextureBase& map) {
        // Each evaluation hands the decoded material back at once, so only the private texture
        // copy survives between evaluations.
        EXPECT_TRUE(map.load(nullptr));
        map.updateUVTransform();
        map.unload(nullptr);
    }

    Live baseline;
    std::size_t entriesBefore = 0;
    TempDir dir;
    std::wstring path;
};

TEST_F(Channels, RgbTextureIsCopiedWithItsRanges) {
    OrvTextureBase map;
    map.key.path = path;
    evaluate(map);
    EXPECT_EQ(map.material, nullptr) << "the decoded material went back to the pool";
    ASSERT_TRUE(map.texture.hasData());
    EXPECT_TRUE(map.texture.ownsImage);
    EXPECT_EQ(map.texture.image->channels(), 3u);
    EXPECT_FLOAT_EQ(map.texture.widthMm, 4.0f);
    EXPECT_FLOAT_EQ(map.texture.heightMm, 2.0f);
    // Ranges are taken per channel over both texels.
    EXPECT_EQ(map.channelMin, (std::vector<float>{0.2f, 0.1f, 0.9f}));
    EXPECT_EQ(map.channelMax, (std::vector<float>{0.4f, 0.5f, 0.9f}));
    // Values are interleaved by texel, so index 4 is the second texel's channel 1.
    EXPECT_EQ(map.texture.image->data()[4], 0.1f);
    std::vector<float> all;
    EXPECT_TRUE(map.texture.sampleAll(1.0f, 1.0f, all)) << "lookups work after the unload";
}

TEST_F(Channels, SameSelectionCopiesOnceAndAnotherChannelReloads) {
    OrvTextureBase map;
    map.key.path = path;
    const auto opened = filesOpened();
    evaluate(map);
    const Texture* first = map.texture.image;
    evaluate(map);
    // The same image pointer shows that an unchanged selection neither reopens the file nor copies
    // again.
    EXPECT_EQ(map.texture.image, first) << "unchanged selection keeps the copy";
    EXPECT_EQ(filesOpened() - opened, 1);

    // Roughness selects the SpecularLobe texture, recorded as channel 3, whose fixture has two
    // channels.
    map.textureId = static_cast<std::int32_t>(TextureChannel::Roughness);
    evaluate(map);
    EXPECT_EQ(filesOpened() - opened, 2) << "another channel loads again";
    ASSERT_TRUE(map.texture.hasData());
    EXPECT_EQ(map.texture.image->channels(), 2u) << "the SpecularLobe texture";
    EXPECT_EQ(map.loadedTextureId, 3);
}

// A row expects a copy only when the file exists and has the selected texture. Out-of-table or
// negative channels, a car paint without diffuse, and an empty path all leave no copy and no
// ranges.
TEST_F(Channels, ChannelTable) {
    const std::wstring paint = dir.write(singleMaterial(carPaint()), "paint.orv");
    const struct {
        std::wstring file;
        std::int32_t channel;
        bool expectCopy;
        const char* why;
    } cases[] = {
        {paint, 5, true, "ClearcoatNormal of a car paint"},
        {paint, 0, false, "car paint has no diffuse texture"},
        {path, 14, false, "a value outside the table selects nothing"},
        {path, -1, false, "negative values select nothing"},
        {path, 1, true, "SpecularColor"},
        {L"", 0, false, "an empty path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        OrvTextureBase map;
        map.key.path = c.file;
        map.textureId = c.channel;
        VUtils::RecordingLogSink log;
        // load returns true even when nothing is copied, and it writes nothing to the sink.
        EXPECT_TRUE(map.load(&log));
        map.unload(nullptr);
        EXPECT_EQ(map.texture.hasData(), c.expectCopy);
        EXPECT_EQ(map.channelMin.empty(), !c.expectCopy);
        EXPECT_TRUE(log.entries().empty()) << "texture maps log nothing";
    }
}

TEST_F(Channels, ADroppedCopyForgetsItsSelection) {
    OrvTextureBase map;
    map.key.path = path;
    evaluate(map);
    ASSERT_TRUE(map.texture.hasData());

    // An empty path drops the copy and resets loadedTextureId to -1. Restoring the old path
    // therefore copies again instead of matching a stale selection.
    map.key.path.clear();
    evaluate(map);
    EXPECT_FALSE(map.texture.hasData());
    EXPECT_EQ(map.loadedTextureId, -1);

    map.key.path = path;
    evaluate(map);
    EXPECT_TRUE(map.texture.hasData()) << "the same selection loads again after the copy was dropped";

    // The file does not exist yet, so this evaluation copies nothing. Once it is written, the next
    // evaluation loads it.
    const std::wstring later = widen(dir.path() + "/later.orv");
    map.key.path = later;
    evaluate(map);
    EXPECT_FALSE(map.texture.hasData());
    dir.write(singleMaterial(svbrdf()), "later.orv");
    evaluate(map);
    EXPECT_TRUE(map.texture.hasData()) << "a failed load is retried, not remembered";
}

// A volumetric representation whose first layer is an SVBRDF with a 31-band spectral diffuse
// texture and a normal texture, and whose second layer is of another class.
TEST_F(Channels, SpectralColourChannelsBecomeRgb) {
    w::Node bands;
    bands.representationClass = "SVBRDF";
    bands.textures.push_back(
        texture("DiffuseColor", 2, 1, 31, [](std::size_t i) { return 0.01f * float(i % 31); }, 10, 10,
                w::TextureKind::Spectral));
    bands.textures.push_back(texture("Normal", 2, 1, 3, [](std::size_t i) { return float(i); }));
    w::Representation r = volumetric(true, std::vector<float>(31, 0.1f), std::vector<float>(31, 1.0f));
    r.root.layers = {bands, w::Node{}};
    r.root.layers[1].representationClass = "Unrelated";
    const std::wstring spectral = dir.write(singleMaterial(r), "spectral.orv");

    OrvTextureBase map;
    map.key.path = spectral;
    map.textureId = static_cast<std::int32_t>(TextureChannel::DiffuseColor);
    evaluate(map);
    ASSERT_TRUE(map.texture.hasData());
    ASSERT_EQ(map.texture.image->channels(), 3u);
    const qv::RowMatrix& m = spectralBandWeights();
    for (int k = 0; k < 3; ++k) {
        double expected = 0.0;
        // The value function is 0.01 × (i % 31). The second texel starts at index 31, so band b
        // again holds 0.01 × b, and its RGB sits at data()[3..5].
        for (int b = 0; b < 31; ++b) expected += 0.01 * b * double(m(b, k));
        EXPECT_NEAR(map.texture.image->data()[3 + k], expected, 1e-5) << "second texel, channel " << k;
    }

    map.textureId = static_cast<std::int32_t>(TextureChannel::NormalMap);
    evaluate(map);
    ASSERT_TRUE(map.texture.hasData());
    EXPECT_EQ(map.texture.image->channels(), 3u);
    // The normal texture's value at index i is i, so index 5 still holding 5 shows an unconverted
    // copy.
    EXPECT_EQ(map.texture.image->data()[5], 5.0f) << "non-colour channels are copied unchanged";
}

// 30 bands against a 31-row matrix gives an all-zero three-channel image with the source's size.
TEST(SpectralToRgbTexture, MismatchedBandsGiveBlack) {
    qv::Image<float> source;
    source.resize(qv::ImageSize{2, 2, 1, 30});
    for (std::uint64_t i = 0; i < source.valueCount(); ++i) source.data()[i] = 1.0f;
    std::unique_ptr<Texture> rgb(spectralToRgbTexture(source, spectralBandWeights()));
    ASSERT_EQ(rgb->channels(), 3u);
    EXPECT_EQ(rgb->width(), 2u);
    for (std::uint64_t i = 0; i < rgb->valueCount(); ++i) EXPECT_EQ(rgb->data()[i], 0.0f);
}

// ImageSize{1,1,2,2} is one texel in two layers with two channels, laid out layer by layer.
// Channel 0 spans 1 to 3 and channel 1 spans -2 to 4, so ranges must cover both layers.
TEST(ChannelRanges, CoverEveryLayer) {
    qv::Image<float> image;
    image.resize(qv::ImageSize{1, 1, 2, 2});
    const float values[] = {1.0f, -2.0f, 3.0f, 4.0f};
    std::copy(values, values + 4, image.data());
    std::vector<float> lo, hi;
    channelRanges(image, lo, hi);
    EXPECT_EQ(lo, (std::vector<float>{1.0f, -2.0f}));
    EXPECT_EQ(hi, (std::vector<float>{3.0f, 4.0f}));
}

TEST(ChannelTableMapping, SlotsOfEveryChannel) {
    const TextureSlotId expected[] = {DiffuseColor, SpecularColor, Normal, SpecularLobe, AnisoRotation,
                                      ClearcoatNormal, SpecularRoughness, TransmissionRoughness, Height, Fresnel,
                                      SheenColor, SheenLobe, TransmissionColor, Alpha};
    // Each channel maps to the slot at its index in expected. Only channels 0, 1 and 10 are colour
    // channels.
    for (std::int32_t c = 0; c < kTextureChannelCount; ++c) {
        TextureSlotId slot = SigmaA;
        ASSERT_TRUE(textureSlotForChannel(c, slot));
        EXPECT_EQ(slot, expected[c]) << "channel " << c;
        EXPECT_EQ(isColorChannel(c), c == 0 || c == 1 || c == 10);
    }
    TextureSlotId slot = SigmaA;
    // A value past the table fails and leaves the output slot unchanged.
    EXPECT_FALSE(textureSlotForChannel(14, slot));
    EXPECT_EQ(slot, SigmaA);
}

} // namespace
