// Parameter textures from decoders into slots: the class tables, layers, and what an
// unreadable texture leaves behind.
#include "FakeTextureDecoder.h"
#include "OrvFixtures.h"

#include "materialdata/DecodedMaterial.h"
#include "materialdata/TextureLoading.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace fixtures;

// A single-sample texture; all other fields keep the FakeTexture defaults.
FakeTexture fakeTexture(const std::string& name, float value) {
    FakeTexture t;
    t.name = name;
    t.samples = {value};
    return t;
}

// Reads the first sample without checking, so callers must first make sure the slot's image is
// set.
float firstSample(const TextureSlot& slot) { return slot.image->data()[0]; }

// The count is the size of each class's table. Class names are matched without regard to case, as
// "carpaint2" and "svbsdf" show. SVBSDF names such as Normal and IOR go to the clear-coat slots,
// and any class not listed falls back to the 14-entry base table.
TEST(TextureNameMap, EachClassMapsItsOwnTextures) {
    const struct {
        const char* representationClass;
        std::size_t count;
        const char* name;
        TextureSlotId slot;
        const char* why;
    } cases[] = {
        {"Volumetric", 3, "SigmaS", SigmaS, "volumetric coefficients"},
        {"carpaint2", 1, "ClearcoatNormal", ClearcoatNormal, "car paint provides only the coat normal; class in any case"},
        {"CarPaint", 1, "ClearcoatNormal", ClearcoatNormal, "the older car-paint class too"},
        {"SVBSDF", 6, "Normal", ClearcoatNormal, "an SVBSDF layer's normal is the clear-coat normal"},
        {"svbsdf", 6, "IOR", ClearcoatIOR, "an SVBSDF layer's IOR is the clear-coat IOR"},
        {"SVBSDF", 6, "TransmissionColor", CoatTransmissionColor, "coat transmission colour"},
        {"TransmissiveLayered", 2, "Height", Height, "layered transmissive: alpha and height"},
        {"SVBRDF", 14, "TransmissionColor", TransmissionColor, "any other class: the base table"},
        {"SomethingNew", 14, "SheenLobe", SheenLobe, "unknown classes use the base table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TextureNameMap names = textureNameMapForClass(c.representationClass);
        EXPECT_EQ(names.size(), c.count);
        const auto found = names.find(c.name);
        ASSERT_NE(found, names.end());
        EXPECT_EQ(found->second, c.slot);
    }
}

// Texture names match in any case, but the spelling must be exact, so "DiffuseColour" is not
// found.
TEST(TextureNameMap, LookupIgnoresCase) {
    const TextureNameMap names = textureNameMapForClass("SVBRDF");
    EXPECT_NE(names.find("diffusecolor"), names.end());
    EXPECT_NE(names.find("SHEENCOLOR"), names.end());
    EXPECT_EQ(names.find("DiffuseColour"), names.end());
}

// Three textures fail in different ways: the size query, the millimetre-size query, or a zero
// width. Each must leave its slot empty with zero millimetre sizes, while the readable diffuse
// texture still loads.
TEST(ReadDecoderTextures, UnreadableTexturesLeaveEmptySlots) {
    FakeNode node;
    node.representationClass = "SVBRDF";
    FakeTexture good = fakeTexture("DiffuseColor", 0.25f);
    FakeTexture noSize = fakeTexture("SpecularColor", 1.0f);
    noSize.failSize = true;
    FakeTexture noMm = fakeTexture("Alpha", 1.0f);
    noMm.failSizeMm = true;
    FakeTexture zeroExtent = fakeTexture("Height", 1.0f);
    zeroExtent.width = 0;
    node.textures = {good, noSize, noMm, zeroExtent};
    FakeStats stats;
    // The fake decoder is released through destroy(), not delete, so unique_ptr is given that as
    // its deleter.
    std::unique_ptr<FakeTextureDecoder, void (*)(FakeTextureDecoder*)> decoder(FakeTextureDecoder::make(node, stats),
                                                                             [](FakeTextureDecoder* d) { d->destroy(); });
    TextureSet set;
    // A stale image in a slot must not survive an unreadable replacement.
    set[Alpha].image = new MARVESK::utils::Texture<float>(qv::ImageSize{1, 1, 1, 1});
    set[Alpha].ownsImage = true;

    readDecoderTextures(set, textureNameMapForClass("SVBRDF"), *decoder);

    ASSERT_TRUE(set[DiffuseColor].hasData());
    EXPECT_FLOAT_EQ(firstSample(set[DiffuseColor]), 0.25f);
    EXPECT_FLOAT_EQ(set[DiffuseColor].widthMm, 5.0f);
    for (TextureSlotId id : {SpecularColor, Alpha, Height}) {
        SCOPED_TRACE(textureSlotName(id));
        EXPECT_EQ(set[id].image, nullptr);
        EXPECT_FLOAT_EQ(set[id].widthMm, 0.0f);
        EXPECT_FLOAT_EQ(set[id].heightMm, 0.0f);
        float value = -1.0f;
        // Sampling an empty slot returns false and does not write to value.
        EXPECT_FALSE(set[id].sampleScalar(1.0f, 1.0f, value));
        EXPECT_EQ(value, -1.0f);
    }
}

// Data that cannot be read is damaged data: an empty slot would pass for a material without
// that texture, so the read fails with the library's reason.
TEST(ReadDecoderTextures, UnreadableDataFailsWithTheLibrarysReason) {
    FakeNode node;
    node.representationClass = "SVBRDF";
    FakeTexture noData = fakeTexture("Normal", 1.0f);
    noData.failData = true;
    node.textures = {fakeTexture("DiffuseColor", 0.25f), noData};
    FakeStats stats;
    std::unique_ptr<FakeTextureDecoder, void (*)(FakeTextureDecoder*)> decoder(FakeTextureDecoder::make(node, stats),
                                                                             [](FakeTextureDecoder* d) { d->destroy(); });
    // The library's last reason, as a failed read of a real decoder leaves it.
    orv::decoding::v1_9::orvClearLastError();
    EXPECT_EQ(orv::decoding::v1_9::TextureDecoder::create(nullptr, "sRGB,E", 1, 0, nullptr, nullptr), nullptr);
    const std::string reason = orv::decoding::v1_9::orvGetLastErrorText();
    ASSERT_FALSE(reason.empty());
    TextureSet set;
    try {
        readDecoderTextures(set, textureNameMapForClass("SVBRDF"), *decoder);
        ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
        // The message is the fixed prefix followed by the library's own reason, word for word.
        EXPECT_EQ(std::string(e.what()), "Cannot read texture data from Orv file: " + reason);
    }
}

// The root sets no representationClass, which is the class-query failure in this test's name.
// Nothing is read, not even the root's own texture, and no layer decoder is requested.
TEST(LoadFromDecoder, ClassQueryFailureSkipsDecoderAndLayers) {
    FakeNode layer;
    layer.representationClass = "SVBRDF";
    layer.textures = {fakeTexture("Height", 1.0f)};
    FakeNode root;
    root.textures = {fakeTexture("DiffuseColor", 1.0f)};
    root.layers = {layer, layer};
    FakeStats stats;
    auto* decoder = FakeTextureDecoder::make(root, stats);
    TextureSet set;
    loadFromDecoder(set, decoder, nullptr);
    decoder->destroy();
    EXPECT_FALSE(set[DiffuseColor].hasData());
    EXPECT_FALSE(set[Height].hasData());
    EXPECT_EQ(stats.layerRequests, 0);
}

// The caller's firstLayer serves as layer 0, so only layer 1 is requested and only that one is
// destroyed; the caller destroys the other two afterwards. The root's TransmissiveLayered table
// takes Alpha but has no DiffuseColor.
TEST(LoadFromDecoder, GivenFirstLayerIsUsedAndLeftToTheCaller) {
    FakeNode base;
    base.representationClass = "SVBSDF";
    base.textures = {fakeTexture("Normal", 0.5f)};
    FakeNode top;
    top.representationClass = "SVBRDF";
    top.textures = {fakeTexture("SpecularLobe", 0.7f)};
    FakeNode root;
    root.representationClass = "TransmissiveLayered";
    root.textures = {fakeTexture("Alpha", 0.9f), fakeTexture("DiffuseColor", 0.1f)};
    root.layers = {base, top};
    FakeStats stats;
    auto* decoder = FakeTextureDecoder::make(root, stats);
    auto* firstLayer = FakeTextureDecoder::make(base, stats);
    TextureSet set;
    loadFromDecoder(set, decoder, firstLayer);
    EXPECT_EQ(stats.layerRequests, 1) << "only layer 1 is made";
    EXPECT_EQ(stats.destroyed, 1) << "the made layer is destroyed, the given one is not";
    firstLayer->destroy();
    decoder->destroy();
    EXPECT_FLOAT_EQ(firstSample(set[Alpha]), 0.9f);
    EXPECT_FALSE(set[DiffuseColor].hasData()) << "not a TransmissiveLayered texture";
    EXPECT_FLOAT_EQ(firstSample(set[ClearcoatNormal]), 0.5f) << "SVBSDF layer fills the coat slots";
    EXPECT_FLOAT_EQ(firstSample(set[SpecularLobe]), 0.7f);
}

// The failure is two levels deep: layer 1 of the root's second layer cannot be made. On the way
// out, every layer decoder that was created is destroyed.
TEST(LoadFromDecoder, BrokenLayerThrowsAndReleasesEveryLayerDecoder) {
    FakeNode broken;
    broken.representationClass = "SVBRDF";
    broken.layers = {FakeNode{}, FakeNode{}};
    broken.brokenLayers = {1};
    FakeNode fine;
    fine.representationClass = "SVBRDF";
    FakeNode root;
    root.representationClass = "SVBRDF";
    root.layers = {fine, broken};
    FakeStats stats;
    auto* decoder = FakeTextureDecoder::make(root, stats);
    TextureSet set;
    try {
        loadFromDecoder(set, decoder, nullptr);
        ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create decoder for layer");
    }
    decoder->destroy();
    EXPECT_EQ(stats.created, stats.destroyed) << "nested layer decoders are destroyed on the way out";
}

// The root's lowercase "height" 0.25 loads first, and the third layer's TransmissiveLayered
// "Height" 0.75 then replaces it. The two "Unrelated" layers carry no textures, so they change
// nothing, and the fixture's diffuse texture stays.
TEST(LoadFromDecoder, LaterLayerReplacesEarlierTextureOfTheSameSlot) {
    TempDir dir;
    w::Representation r = svbrdf();
    r.root.textures.push_back(constantTexture("height", 1, {0.25f}));  // name in another case
    w::Node layered;
    layered.representationClass = "TransmissiveLayered";
    layered.textures.push_back(constantTexture("Height", 1, {0.75f}));
    w::Node plain;
    plain.representationClass = "Unrelated";
    r.root.layers = {plain, plain, layered};
    MaterialKey key;
    key.path = dir.write(singleMaterial(r), "layers.orv");
    DecodedMaterial record(key);
    record.decode(false, {});
    ASSERT_TRUE(record.textures[Height].hasData());
    EXPECT_FLOAT_EQ(firstSample(record.textures[Height]), 0.75f);
    EXPECT_TRUE(record.textures[DiffuseColor].hasData());
}

// A 3 by 2 texture with 2 channels holds 12 samples, 0.1 * i. Sizes, millimetre extents and every
// sample must match what was written, and the slot must own the image.
TEST(LoadFromDecoder, TextureValuesAndSizesArriveUnchanged) {
    TempDir dir;
    w::Representation r = svbrdf();
    r.root.textures.push_back(texture("AnisoRotation", 3, 2, 2, [](std::size_t i) { return 0.1f * float(i); }, 7.0f, 3.0f));
    MaterialKey key;
    key.path = dir.write(singleMaterial(r), "t.orv");
    DecodedMaterial record(key);
    record.decode(false, {});
    const TextureSlot& slot = record.textures[AnisoRotation];
    ASSERT_TRUE(slot.hasData());
    EXPECT_EQ(slot.image->width(), 3u);
    EXPECT_EQ(slot.image->height(), 2u);
    EXPECT_EQ(slot.image->channels(), 2u);
    EXPECT_FLOAT_EQ(slot.widthMm, 7.0f);
    EXPECT_FLOAT_EQ(slot.heightMm, 3.0f);
    EXPECT_TRUE(slot.ownsImage);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(slot.image->data()[i], 0.1f * float(i));
}

} // namespace
