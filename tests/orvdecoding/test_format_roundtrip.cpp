// What the writer puts into a file comes back through the reading API, with
// the size and handle conventions the callers rely on.
#include "Crc32.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace orvtest;
using namespace orv::decoding::v1_9;

namespace {

// Each test writes richFile to its own temporary file and opens it with data read at open (second
// argument false); members are destroyed in reverse order, so handle_ closes the file before file_
// itself goes.
class RoundTrip : public ::testing::Test {
protected:
    // A fatal ASSERT here stops SetUp, and gtest then skips the test body, so no test runs against
    // a null file handle.
    void SetUp() override {
        file_.write(richFile());
        handle_.file = orvOpenFileW(file_.widePath().c_str(), false, true);
        ASSERT_NE(handle_.file, nullptr) << orvGetLastErrorText();
    }
    OrvFileHandle file() const { return handle_.file; }
    // Shorthand for representation r of material m; each test names its target as a (material,
    // representation) pair.
    OrvRepresentationHandle rep(int m, int r) const { return orvGetRepresentation(orvGetMaterial(file(), m), r); }

    TempFile file_{"roundtrip.orv"};
    FileCloser handle_;
};

std::string text(bool (TextureDecoder::*query)(char*, int) const, const TextureDecoder& d) {
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    return (d.*query)(buf, 255) ? std::string(buf) : std::string("<none>");
}

// Decoders are released through destroy(), so the unique_ptr needs this deleter rather than
// delete.
struct DecoderDeleter {
    void operator()(TextureDecoder* d) const { d->destroy(); }
};
using DecoderPtr = std::unique_ptr<TextureDecoder, DecoderDeleter>;

}  // namespace

// In richFile, material 1 is the default. Name sizes are counted in bytes including the
// terminator.
TEST_F(RoundTrip, MaterialsNamesAndDefault) {
    ASSERT_EQ(orvGetNumberOfMaterials(file()), 2);
    EXPECT_EQ(orvGetDefaultMaterial(file()), orvGetMaterial(file(), 1));

    OrvMaterialHandle m = orvGetMaterial(file(), 0);
    const std::wstring expected = L"Plain \u00e9 \U0001F600";
    const int needed = orvGetMaterialDisplayName(m, nullptr, 0);
    // expected.size() counts wchar_t units, so the emoji costs two units where wchar_t is 16 bits
    // and one where it is 32, and the byte count follows either way.
    EXPECT_EQ(needed, int((expected.size() + 1) * sizeof(wchar_t)));
    std::vector<wchar_t> buf(std::size_t(needed) / sizeof(wchar_t), L'?');
    EXPECT_EQ(orvGetMaterialDisplayName(m, buf.data(), needed), needed);
    EXPECT_EQ(std::wstring(buf.data()), expected);

    // A short buffer gets a truncated, terminated name, never an overrun.
    wchar_t small[4] = {L'a', L'a', L'a', L'a'};
    // The buffer holds three whole characters plus one odd byte. The call writes "Pl" and a
    // terminator, three units in all, reports 3 * sizeof(wchar_t) bytes, and leaves small[3]
    // untouched, so the odd byte is never written.
    EXPECT_EQ(orvGetMaterialDisplayName(m, small, 3 * int(sizeof(wchar_t)) + 1), 3 * int(sizeof(wchar_t)));
    EXPECT_EQ(std::wstring(small), L"Pl");
    EXPECT_EQ(small[3], L'a');
}

TEST_F(RoundTrip, RepresentationsHandlesAndCompatibility) {
    OrvMaterialHandle m = orvGetMaterial(file(), 0);
    // Indices past the end, or negative, give null rather than a handle.
    ASSERT_EQ(orvGetNumberOfRepresentations(m), 2);
    // Stable handles: the best one is the very handle of its index.
    EXPECT_EQ(orvGetBestSDKSupportedRepresentation(m), orvGetRepresentation(m, 1));
    EXPECT_EQ(orvGetRepresentation(m, 1), orvGetRepresentation(m, 1));
    EXPECT_EQ(orvGetRepresentation(m, 2), nullptr);
    EXPECT_EQ(orvGetRepresentation(m, -1), nullptr);

    // Traced through the cases: ggx3 passes and ggx2 fails, so the representation declares version
    // 3 of OrvSvbrdfGGX. Dropping the second extra profile fails, so CCNoRefract is required. A
    // negative count is refused like an empty list.
    const VersionedCompatibilityProfile ggx3[] = {{"OrvSvbrdfGGX", 3}};
    const VersionedCompatibilityProfile ggx2[] = {{"OrvSvbrdfGGX", 2}};
    const VersionedCompatibilityProfile extras[] = {{"CCRefract", 1}, {"CCNoRefract", 1}};
    OrvRepresentationHandle r = orvGetRepresentation(m, 1);
    struct Case {
        const char* why;
        const VersionedCompatibilityProfile* profiles;
        int count;
        const VersionedCompatibilityProfile* extra;
        int extraCount;
        bool expected;
    } cases[] = {
        {"class, version and required feature all offered", ggx3, 1, extras, 2, true},
        {"required feature missing", ggx3, 1, extras, 1, false},
        {"profile version below the representation's", ggx2, 1, extras, 2, false},
        {"no profiles at all", nullptr, 0, extras, 2, false},
        {"negative count is refused", ggx3, -1, extras, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvCheckRepresentationCompatibility(r, c.profiles, c.count, c.extra, c.extraCount), c.expected) << c.why;

    // Representation 1 of material 1 is the spectral one; the SVBRDF under test is not.
    EXPECT_FALSE(orvGetRepresentationIsSpectral(r));
    EXPECT_TRUE(orvGetRepresentationIsSpectral(rep(1, 1)));

    // Size query first, with a null buffer and zero length, then a fill into a buffer of needed /
    // sizeof(wchar_t) units.
    const int needed = orvGetRepresentationDescriptionText(r, nullptr, 0);
    std::vector<wchar_t> buf(std::size_t(needed) / sizeof(wchar_t));
    ASSERT_GT(orvGetRepresentationDescriptionText(r, buf.data(), needed), 0);
    EXPECT_EQ(std::wstring(buf.data()), L"GGX with everything");
}

TEST_F(RoundTrip, ModelStringsFlagsAndProperties) {
    // "sRGB,E" differs from the textures' stored space, but only strings, flags and properties are
    // read here.
    DecoderPtr d(TextureDecoder::create(rep(0, 1), "sRGB,E", 1, 0, nullptr, nullptr));
    ASSERT_TRUE(d) << orvGetLastErrorText();
    EXPECT_EQ(text(&TextureDecoder::getRepresentationClass, *d), "SVBRDF");
    EXPECT_EQ(text(&TextureDecoder::getBrdfSpecularModelType, *d), "com.lumeq.GGXSpecularModel");
    EXPECT_EQ(text(&TextureDecoder::getBrdfSheenModelType, *d), "com.lumeq.CharlieSheenModel");
    EXPECT_EQ(text(&TextureDecoder::getBrdfSpecularFresnelVariant, *d), "SimpleFresnel");
    EXPECT_EQ(text(&TextureDecoder::getBrdfEnergyCompensationVariant, *d), "TabulatedAlbedos");
    EXPECT_EQ(text(&TextureDecoder::getTransmissionModelType, *d), "com.lumeq.NonRefractiveDiracTransmissionModel");
    EXPECT_EQ(text(&TextureDecoder::getClearCoatTransmissionModelType, *d), "com.lumeq.NonRefractiveDiracTransmissionModel");
    EXPECT_EQ(text(&TextureDecoder::getClearCoatTransmissionModelVariant, *d), "DSPBR2020x");
    char buf[256];
    bool hasVariant = false, hasFresnel = false;
    // This query also reports whether a variant exists and whether a Fresnel term goes with it.
    ASSERT_TRUE(d->getBrdfSpecularModelVariant(buf, 255, &hasVariant, &hasFresnel));
    EXPECT_STREQ(buf, "Walter2007");
    EXPECT_TRUE(hasVariant);
    EXPECT_TRUE(hasFresnel);
    EXPECT_TRUE(d->hasSheen());
    EXPECT_TRUE(d->hasTransmissionModel());
    EXPECT_TRUE(d->hasClearCoat());
    // Text that does not fit is refused whole rather than cut into another name.
    EXPECT_FALSE(d->getBrdfSpecularModelType(buf, 8));
    EXPECT_STREQ(buf, "");

    // The destination size is checked before the type: four bytes for a FLOAT3 fail, and twelve
    // bytes fail too when FLOAT is asked of a FLOAT3 property. "hello" needs six bytes with its
    // terminator, exactly note's size. Index 5 is one past the last property.
    ASSERT_EQ(d->getNumProperties(), 5);
    ASSERT_TRUE(d->getPropertyName(0, buf, 256));
    EXPECT_STREQ(buf, "ClearcoatIOR");
    EXPECT_EQ(d->getPropertyType(0), ORV_PROPERTY_FLOAT);
    float ior = 0;
    ASSERT_TRUE(d->getProperty(0, &ior, 4, 4));
    EXPECT_FLOAT_EQ(ior, 1.33f);
    float tint[3] = {};
    EXPECT_FALSE(d->getProperty(1, tint, 4, ORV_PROPERTY_FLOAT3)) << "destination too small";
    ASSERT_TRUE(d->getProperty(1, tint, 12, ORV_PROPERTY_FLOAT3));
    EXPECT_FLOAT_EQ(tint[2], 0.3f);
    EXPECT_FALSE(d->getProperty(1, tint, 12, ORV_PROPERTY_FLOAT)) << "type mismatch";
    std::int32_t count = 0;
    ASSERT_TRUE(d->getProperty(2, &count, 4, ORV_PROPERTY_INT32));
    EXPECT_EQ(count, -7);
    char note[6];
    ASSERT_TRUE(d->getProperty(4, note, 6, ORV_PROPERTY_STRING));
    EXPECT_STREQ(note, "hello");
    EXPECT_EQ(d->getPropertyType(5), ORV_PROPERTY_INVALID);
}

TEST_F(RoundTrip, TexturesComeBackExactly) {
    // "Rec709,E" is the file's own space, so the samples must match bit for bit; vector equality
    // compares the floats exactly.
    DecoderPtr d(TextureDecoder::create(rep(0, 1), "Rec709,E", 1, 0, nullptr, nullptr));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->getNumTextures(), 3);
    const orv::writer::File source = richFile();
    const auto& textures = source.materials[0].representations[1].root.textures;
    for (int i = 0; i < 3; ++i) {
        char name[256];
        ASSERT_TRUE(d->getTextureName(i, name, 255));
        EXPECT_EQ(name, textures[std::size_t(i)].name);
        int w = 0, h = 0, depth = 0, c = 0, bpc = 0;
        ASSERT_TRUE(d->getTextureSize(i, 0, &w, &h, &depth, &c, &bpc));
        EXPECT_EQ(std::uint32_t(w), textures[std::size_t(i)].width);
        EXPECT_EQ(std::uint32_t(depth), textures[std::size_t(i)].depth);
        EXPECT_EQ(bpc, 4);
        // The element count is w * h * depth * c, the size getTextureData fills for one texture at
        // four bytes per channel.
        std::vector<float> data(std::size_t(w * h * depth * c));
        ASSERT_TRUE(d->getTextureData(i, 0, 4, data.data()));
        // The file's own colour space is requested: nothing may be converted.
        EXPECT_EQ(data, textures[std::size_t(i)].samples) << name;
        float wmm = 0, hmm = 0;
        ASSERT_TRUE(d->getTextureSizeMM(i, &wmm, &hmm));
        // Every texture of this representation is 30 by 20 mm.
        EXPECT_FLOAT_EQ(wmm, 30.0f);
        EXPECT_FLOAT_EQ(hmm, 20.0f);
    }
    // Only mip level 0, four-byte channels and indices below getNumTextures are accepted.
    EXPECT_FALSE(d->getTextureSize(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr)) << "only level 0";
    EXPECT_FALSE(d->getTextureData(0, 0, 2, nullptr)) << "only float32";
    EXPECT_FALSE(d->getTextureName(3, nullptr, 0));
}

// A layer decoder answers the same queries as its parent: layer 0 is an SVBSDF with its own
// transmission model, no specular model and no further layers.
TEST_F(RoundTrip, LayersAreDecodersOfTheirOwn) {
    DecoderPtr d(TextureDecoder::create(rep(0, 1), "sRGB,E", 1, 0, nullptr, nullptr));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->getNumLayers(), 2);
    DecoderPtr layer0(d->createLayerDecoder(0, nullptr, nullptr));
    ASSERT_TRUE(layer0);
    EXPECT_EQ(text(&TextureDecoder::getRepresentationClass, *layer0), "SVBSDF");
    EXPECT_EQ(text(&TextureDecoder::getTransmissionModelType, *layer0), "com.lumeq.GGXTransmissionModel");
    EXPECT_EQ(text(&TextureDecoder::getBrdfSpecularModelType, *layer0), "<none>");
    EXPECT_EQ(layer0->getNumLayers(), 0);
    // A layer marked undecodable fails with a reason; so does a missing one.
    EXPECT_EQ(d->createLayerDecoder(1, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("cannot be decoded"), std::string::npos);
    EXPECT_EQ(d->createLayerDecoder(2, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("out of range"), std::string::npos);
}

TEST_F(RoundTrip, CountsParentsDestroyedBeforeTheirLayers) {
    // The counter is compared with its value on entry, so earlier tests that left it nonzero do
    // not matter.
    const auto early = [] { return orvGetCounters().decodersDestroyedBeforeTheirLayers; };
    const std::int64_t before = early();
    {
        TextureDecoder* parent = TextureDecoder::create(rep(0, 1), "sRGB,E", 1, 0, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        TextureDecoder* layer = parent->createLayerDecoder(0, nullptr, nullptr);
        ASSERT_NE(layer, nullptr);
        layer->destroy();  // the right order
        parent->destroy();
    }
    EXPECT_EQ(early(), before);
    {
        TextureDecoder* parent = TextureDecoder::create(rep(0, 1), "sRGB,E", 1, 0, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        TextureDecoder* layer = parent->createLayerDecoder(0, nullptr, nullptr);
        ASSERT_NE(layer, nullptr);
        // After its parent is destroyed, the layer still answers getNumLayers and is then
        // destroyed normally; only this order adds one to the counter.
        parent->destroy();  // the wrong order is still safe, and counted
        EXPECT_EQ(layer->getNumLayers(), 0);
        layer->destroy();
    }
    EXPECT_EQ(early(), before + 1);
}

TEST_F(RoundTrip, DecodersOutliveTheirFileAndCountersTrackThem) {
    // The fixture's own file was opened before this reset, so the counters below cover only the
    // file opened here.
    orvResetCounters();
    TempFile other("outlive.orv");
    other.write(richFile());
    // Opened deferred (true), so the samples are fetched from disk after the handle is closed.
    OrvFileHandle f = orvOpenFileW(other.widePath().c_str(), true, true);  // deferred: data stays on disk
    ASSERT_NE(f, nullptr);
    OrvRepresentationHandle r = orvGetRepresentation(orvGetMaterial(f, 0), 1);
    TextureDecoder* d = TextureDecoder::create(r, "sRGB,E", 1, 0, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // orvCloseFile nulls the caller's handle, which makes the second call a no-op.
    orvCloseFile(&f);
    EXPECT_EQ(f, nullptr);
    orvCloseFile(&f);  // closing twice through the nulled handle is harmless

    std::vector<float> lobe(12);
    ASSERT_TRUE(d->getTextureData(1, 0, 4, lobe.data()));
    // Texture 1 holds twelve samples of -1.5 + 0.25 * i, so the last is 1.25.
    EXPECT_FLOAT_EQ(lobe[11], -1.5f + 0.25f * 11);
    d->destroy();

    const OrvCounters c = orvGetCounters();
    EXPECT_EQ(c.filesOpened, 1);
    EXPECT_EQ(c.filesClosed, 1);
    EXPECT_EQ(c.textureDecodersCreated, 1);
    EXPECT_EQ(c.textureDecodersDestroyed, 1);
}

// Each query on a null handle returns zero, null or false, and the failed creations leave a
// non-empty error text.
TEST_F(RoundTrip, NullArgumentsFailWithAReason) {
    EXPECT_EQ(orvGetNumberOfMaterials(nullptr), 0);
    EXPECT_EQ(orvGetMaterial(nullptr, 0), nullptr);
    EXPECT_EQ(orvGetDefaultMaterial(nullptr), nullptr);
    EXPECT_EQ(orvGetNumberOfRepresentations(nullptr), 0);
    EXPECT_EQ(orvGetBestSDKSupportedRepresentation(nullptr), nullptr);
    EXPECT_EQ(orvGetMaterialDisplayName(nullptr, nullptr, 0), 0);
    EXPECT_FALSE(orvGetRepresentationIsSpectral(nullptr));
    EXPECT_EQ(TextureDecoder::create(nullptr, "sRGB,E", 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(CPUDecoder::create(nullptr, "sRGB,E", 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Sampler::create(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_STRNE(orvGetLastErrorText(), "");
    OrvFileHandle none = nullptr;
    // Closing accepts both a pointer to a null handle and a null pointer.
    orvCloseFile(&none);
    orvCloseFile(nullptr);
}

TEST(RoundTripFile, NoDefaultMaterialAndNoMaterials) {
    TempFile f("empty.orv");
    // A default-constructed File has no materials, so no default material can be named.
    f.write(orv::writer::File{});
    FileCloser h;
    h.file = orvOpenFileW(f.widePath().c_str(), false, true);
    ASSERT_NE(h.file, nullptr);
    EXPECT_EQ(orvGetNumberOfMaterials(h.file), 0);
    EXPECT_EQ(orvGetDefaultMaterial(h.file), nullptr);
    EXPECT_EQ(orvGetMaterial(h.file, 0), nullptr);
}

TEST(Checksum, IsCrc32cOnKnownVectors) {
    // Published check values of CRC-32C; the hardware and table paths must agree.
    EXPECT_EQ(orv::crc32("123456789", 9), 0xE3069283u);
    EXPECT_EQ(orv::crc32("", 0), 0u);
    std::vector<std::uint8_t> zeros(32, 0);
    EXPECT_EQ(orv::crc32(zeros.data(), zeros.size()), 0x8A9136AAu);
    // Chained calls equal one call over the concatenation (deferred files verify in chunks).
    const char* text = "The quick brown fox jumps over the lazy dog";
    // The third argument continues an earlier CRC, here that of the first ten bytes.
    EXPECT_EQ(orv::crc32(text + 10, std::strlen(text) - 10, orv::crc32(text, 10)), orv::crc32(text, std::strlen(text)));
}

// Long buffers are folded by carry-less multiplication where the machine has
// it, else run through three interleaved streams joined afterwards; pieces of
// 7 bytes take neither path, so chaining them is an independent computation
// of the same value.
TEST(Checksum, LongBuffersAgreeWithByteWiseChaining) {
    // Sixteen spare bytes let the largest offset, 8, read 100003 bytes and still stay in the
    // buffer (8 + 100003 < 100019).
    std::vector<std::uint8_t> bytes(100003 + 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(((i * 31 + 7) * ((i >> 8) ^ 0x5A)) & 0xFF);
    // From a bit-at-a-time CRC-32C (reflected 0x82F63B78) over the first 100003 bytes.
    EXPECT_EQ(orv::crc32(bytes.data(), 100003), 0x1C858798u);
    EXPECT_EQ(orv::crc32WithoutVectors(bytes.data(), 100003), 0x1C858798u);

    // The sizes sit just below, at and just above each named size (768, 1024, 1024 + 255, 24576),
    // and the offsets shift the start off alignment.
    const std::size_t threeLong = 3 * 8192, threeShort = 3 * 256;
    const std::size_t vectorMinimum = 1024, vectorRound = 256;
    for (std::size_t size : {threeShort - 1, threeShort, threeShort + 9, vectorMinimum - 1, vectorMinimum,
                             vectorMinimum + vectorRound - 1, threeLong - 8, threeLong, threeLong + 1,
                             2 * threeLong + threeShort + 13, std::size_t(100003)})
        for (std::size_t offset : {0, 1, 3, 8}) {
            std::uint32_t chained = 0;
            // Seven-byte pieces, with a shorter last one: 767 bytes are 109 pieces of 7 and one of
            // 4.
            for (std::size_t done = 0; done < size; done += 7)
                chained = orv::crc32(bytes.data() + offset + done, std::min<std::size_t>(7, size - done), chained);
            EXPECT_EQ(orv::crc32(bytes.data() + offset, size), chained) << size << " bytes from offset " << offset;
            EXPECT_EQ(orv::crc32WithoutVectors(bytes.data() + offset, size), chained)
                << size << " bytes from offset " << offset << ", three streams";
            // Starting from a nonzero value and splitting after five bytes must give the same
            // result as one call from that value.
            EXPECT_EQ(orv::crc32(bytes.data() + offset, size, 0x12345678u),
                      orv::crc32(bytes.data() + offset + 5, size - 5, orv::crc32(bytes.data() + offset, 5, 0x12345678u)))
                << "continuing a CRC, " << size << " bytes";
        }
}

// The writer starts large blobs on a 4096-byte boundary and packs small ones;
// both decode to what was written.
TEST(RoundTripFile, LargeBlobsStartOnAPageBoundary) {
    orv::writer::Representation r;
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 3;
    r.root.representationClass = "SVBRDF";
    auto small = orv::writer::Texture::make("Small", orv::writer::TextureKind::Data, 5, 3, 1, 1, 1);
    // 129 * 129 floats are 66564 bytes, over 64 KiB; the small texture's 15 floats are 60 bytes.
    auto large = orv::writer::Texture::make("Large", orv::writer::TextureKind::Data, 129, 129, 1, 1, 1);  // 65 KiB
    for (std::size_t i = 0; i < small.samples.size(); ++i) small.samples[i] = 1.0f + float(i);
    for (std::size_t i = 0; i < large.samples.size(); ++i) large.samples[i] = -2.0f - float(i);
    r.root.textures = {small, large};
    orv::writer::Material m;
    m.representations = {r};
    const std::vector<std::uint8_t> bytes = orv::writer::serialize(orv::writer::File{{m}, 0});
    // Finds where a texture's sample bytes first appear in the serialized file.
    auto offsetOf = [&](const std::vector<float>& samples) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(samples.data());
        return std::size_t(std::search(bytes.begin(), bytes.end(), first, first + samples.size() * 4) - bytes.begin());
    };
    // The small blob starts at byte 40, right after the header, and ends at byte 100. The large
    // one must start on a multiple of 4096 below 4196, which leaves only 4096, the first page
    // boundary after the small blob.
    EXPECT_EQ(offsetOf(small.samples), 40u) << "right after the header";
    EXPECT_EQ(offsetOf(large.samples) % 4096, 0u);
    EXPECT_LT(offsetOf(large.samples), 4096u + 40 + small.samples.size() * 4);

    TempFile f("aligned.orv");
    f.write(bytes);
    FileCloser h;
    // Deferred, so both blobs are read from disk when their data is asked for, the large one from
    // its page-aligned offset.
    h.file = orvOpenFileW(f.widePath().c_str(), true, true);
    ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
    TextureDecoder* d = TextureDecoder::create(orvGetRepresentation(orvGetMaterial(h.file, 0), 0), "Rec709,E", 1, 0,
                                               nullptr, nullptr);
    ASSERT_NE(d, nullptr) << orvGetLastErrorText();
    std::vector<float> outSmall(small.samples.size()), outLarge(large.samples.size());
    EXPECT_TRUE(d->getTextureData(0, 0, 4, outSmall.data())) << orvGetLastErrorText();
    EXPECT_TRUE(d->getTextureData(1, 0, 4, outLarge.data())) << orvGetLastErrorText();
    EXPECT_EQ(outSmall, small.samples);
    EXPECT_EQ(outLarge, large.samples);
    d->destroy();
}
