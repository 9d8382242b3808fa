// The material record: loading through the module's pool, log lines, the UV transform and
// the lookups.
#include "EnvironmentGuard.h"
#include "OrvFixtures.h"

#include "materialdata/DecoderPool.h"
#include "materialdata/OrvData.h"
#include "materialdata/SpectralToRgb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace fixtures;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using VUtils::LogLevel;
using VUtils::RecordingLogSink;
using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;
using Texture = MARVESK::utils::Texture<float>;

// Paths of the fixtures are ASCII.
std::string utf8(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Writes two single-material files for each test: an SVBRDF named "Fixture" and a car paint named
// "Paint". TearDown requires the pool's entry count and live() to match their values from SetUp,
// so every test must unload or release whatever it loads, and must not leave entries cached.
class Record : public ::testing::Test {
protected:
    void SetUp() override {
        // The snapshot is taken before the fixture files are written and is compared in TearDown.
        baseline = live();
        entriesBefore = DecoderPool::instance().entryCount();
        path = dir.write(singleMaterial(svbrdf(), L"Fixture"), "m.orv");
        carPaintPath = dir.write(singleMaterial(carPaint(), L"Paint"), "paint.orv");
    }
    void TearDown() override {
        EXPECT_EQ(DecoderPool::instance().entryCount(), entriesBefore);
        EXPECT_EQ(live(), baseline);
    }

    Live baseline;
    std::size_t entriesBefore = 0;
    TempDir dir;
    std::wstring path, carPaintPath;
    // Keeps log lines with their levels, so tests can compare exact texts and their order.
    RecordingLogSink log;
};

TEST_F(Record, LoadingTheSameKeyTwiceDecodesOnce) {
    OrvData record;
    record.key.path = path;
    // filesOpened() only grows, so the difference across the test counts the decodes it caused.
    const auto opened = filesOpened();
    EXPECT_TRUE(record.load(&log));
    // A second load with an unchanged key reuses the held material: one file open, one Info line,
    // and the reference count stays at 1.
    EXPECT_TRUE(record.load(&log));
    EXPECT_EQ(filesOpened() - opened, 1);
    EXPECT_THAT(log.texts(LogLevel::Info), ElementsAre("[Orv] Open file: \"" + utf8(path) + "\""));
    ASSERT_NE(record.material, nullptr);
    EXPECT_EQ(record.material->refCount, 1);
    EXPECT_EQ(record.textures, &record.material->textures);
    EXPECT_EQ(record.cpuDecoder, nullptr) << "SVBRDF records do not keep the CPU decoder";
    EXPECT_NE(record.sampler, nullptr);
    // A null sink is accepted. Unloading clears the material, texture and sampler pointers
    // together.
    record.unload(nullptr);
    EXPECT_EQ(record.material, nullptr);
    EXPECT_EQ(record.textures, nullptr);
    EXPECT_EQ(record.sampler, nullptr);
}

TEST_F(Record, ANewKeyUnloadsFirstThenLoads) {
    OrvData record;
    record.key.path = path;
    ASSERT_TRUE(record.load(&log));
    log.clear();
    record.key.path = carPaintPath;
    // Loading after a key change first unloads the old material. The log therefore reads: the
    // Unloaded line with the old display name, the Open line, then two Detail lines with the car
    // paint's pixel and millimetre size.
    ASSERT_TRUE(record.load(&log));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, "[Orv] Unloaded material 'Fixture'\n");
    EXPECT_EQ(entries[1].text, "[Orv] Open file: \"" + utf8(carPaintPath) + "\"");
    EXPECT_EQ(entries[2].level, LogLevel::Detail);
    EXPECT_EQ(entries[2].text, "[Orv] Size: 64x32 pix");
    EXPECT_EQ(entries[3].text, "[Orv] Size: 20.0x10.0 mm");
    EXPECT_NE(record.cpuDecoder, nullptr) << "car paint keeps its CPU decoder";
    // A car-paint record's decoder pointer is the one held by its pool entry.
    EXPECT_EQ(record.cpuDecoder, record.material->cpuDecoder);
}

TEST_F(Record, MissingFileLogsAnErrorAndStaysUnloaded) {
    // With ORV_FILE_PATH removed for this scope, there is no search path, so the error text is the
    // fixed "Can't find" message.
    EnvironmentGuard env("ORV_FILE_PATH", std::nullopt);
    OrvData record;
    record.key.path = L"/nowhere/x.orv";
    EXPECT_FALSE(record.load(&log));
    EXPECT_EQ(record.material, nullptr);
    EXPECT_THAT(log.texts(LogLevel::Error),
                ElementsAre("[Orv] Cannot load /nowhere/x.orv: DecoderPool::load: Can't find '/nowhere/x.orv'! "
                            "Environment variable ORV_FILE_PATH set?"));
    // Without a sink, the failure shows only in the return value.
    EXPECT_FALSE(record.load(nullptr)) << "no log sink: nothing logged, still false";
}

TEST_F(Record, UnconvertiblePathFailsWithTheConversionMessage) {
    OrvData record;
    // A lone UTF-16 surrogate cannot be converted to UTF-8, so load fails and only the conversion
    // message is logged.
    record.key.path = std::wstring(L"/tmp/") + wchar_t(0xD800) + L".orv";
    EXPECT_FALSE(record.load(&log));
    EXPECT_EQ(record.material, nullptr);
    EXPECT_THAT(log.texts(LogLevel::Error), ElementsAre("[Orv] bad conversion"));
}

// The relative name is found only through ORV_FILE_PATH. Per the test's message, the entry's
// resolved path never equals the key, so each load counts as a new key: two opens and three Info
// lines (open, unload, open).
TEST_F(Record, FoundOnlyThroughTheSearchPathReloadsEveryTime) {
    EnvironmentGuard env("ORV_FILE_PATH", dir.path());
    OrvData record;
    record.key.path = L"m.orv";
    const auto opened = filesOpened();
    ASSERT_TRUE(record.load(&log));
    ASSERT_TRUE(record.load(&log));
    EXPECT_EQ(filesOpened() - opened, 2) << "the entry's resolved path never equals the record's";
    EXPECT_EQ(log.count(LogLevel::Info), 3u) << "open, unload, open";

    // With cacheDecoder set, the released entry stays in the pool and the next load revives it, so
    // no file is opened. Switching the flag off before the last unload drops the entry, so
    // TearDown's count matches.
    record.cacheDecoder = true;
    ASSERT_TRUE(record.load(&log));
    ASSERT_TRUE(record.load(&log));
    EXPECT_EQ(filesOpened() - opened, 2) << "with the cache switch the released entry is revived, not decoded";
    record.cacheDecoder = false;
    record.unload(&log);
}

TEST_F(Record, UnloadWithoutMaterialLogsNothing) {
    OrvData record;
    record.unload(&log);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(Record, CacheSwitchKeepsTheEntryForTheNextRecord) {
    const auto opened = filesOpened();
    {
        OrvData record;
        record.key.path = path;
        record.cacheDecoder = true;
        ASSERT_TRUE(record.load(nullptr));
    }  // the destructor releases, keeping the entry
    // The kept entry leaves the pool one above the baseline. The next record's load revives it,
    // and its unload without the switch removes it.
    EXPECT_EQ(DecoderPool::instance().entryCount(), entriesBefore + 1);
    OrvData next;
    next.key.path = path;
    ASSERT_TRUE(next.load(nullptr));
    EXPECT_EQ(filesOpened() - opened, 1);
    next.unload(nullptr);
}

TEST_F(Record, DisplayNamesInTheUnloadLine) {
    const struct {
        std::wstring name;
        std::string logged;
        const char* why;
    } cases[] = {
        {L"Caf\u00E9", "Caf\xC3\xA9", "UTF-8"},
        {std::wstring(L"bad") + wchar_t(0xDC00) + L"!", "bad!", "a name UTF-8 cannot carry is still released"},
    };
    const std::wstring p = dir.write(singleMaterial(svbrdf()), "named.orv");
    // A fresh record per row keeps the pool entry private to that row, which is why its
    // displayName can be overwritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        OrvData record;
        record.key.path = p;
        ASSERT_TRUE(record.load(nullptr));
        // The library refuses such names in files; the entry is ours alone here, so set it.
        record.material->displayName = c.name;
        log.clear();
        // The unload must not throw even when the name cannot be converted. The lone low surrogate
        // is dropped from the logged text, giving "bad!".
        EXPECT_NO_THROW(record.unload(&log));
        EXPECT_EQ(record.material, nullptr);
        EXPECT_THAT(log.texts(LogLevel::Info), ElementsAre("[Orv] Unloaded material '" + c.logged + "'\n"));
    }
}

// ---- UV transform

struct UvCase {
    // These mirror OrvData's placement fields. expectedU and expectedV are the millimetre
    // coordinates that transformUVW must return for uvw.
    float unit;
    bool flip;
    float rotation;
    Vector3f offset;
    Vector3f uvw;
    float expectedU, expectedV;
    const char* why;
};

// The rows fix the mapping. Offset is added in UV units and then scaled by uvUnitSize (offset 0.5,
// unit 2 gives u = 1). Rotation is counter-clockwise (90 degrees at unit 10 takes (1,0) to (0,10)
// and (0,1) to (-10,0)). flipV negates v after the turn, so (1,0) becomes (0,-10) while u is
// untouched. Offset is only checked without rotation.
TEST(UvTransform, MapsHostCoordinatesToMillimetres) {
    const UvCase cases[] = {
        {1.0f, false, 0.0f, Vector3f(0, 0, 0, 0), Vector3f(0.25f, 0.5f, 0), 0.25f, 0.5f, "identity"},
        {10.0f, false, 90.0f, Vector3f(0, 0, 0, 0), Vector3f(1, 0, 0), 0.0f, 10.0f, "90 degrees turns u into v"},
        {10.0f, false, 90.0f, Vector3f(0, 0, 0, 0), Vector3f(0, 1, 0), -10.0f, 0.0f, "and v into -u"},
        {10.0f, true, 90.0f, Vector3f(0, 0, 0, 0), Vector3f(1, 0, 0), 0.0f, -10.0f, "flip mirrors v"},
        {10.0f, true, 90.0f, Vector3f(0, 0, 0, 0), Vector3f(0, 1, 0), -10.0f, 0.0f, "flip leaves u"},
        {2.0f, false, 0.0f, Vector3f(0.5f, 0, 0, 0), Vector3f(0, 0, 0), 1.0f, 0.0f, "offset in UV units"},
        {2.0f, true, 0.0f, Vector3f(0, 0.25f, 0, 0), Vector3f(0, 1, 0), 0.0f, -2.5f, "offset is mirrored too"},
        {1.0f, false, 30.0f, Vector3f(0, 0, 0, 0), Vector3f(1, 0, 0), std::cos(0.5235988f), std::sin(0.5235988f),
         "counter-clockwise rotation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        OrvData record;
        record.uvUnitSize = c.unit;
        record.flipV = c.flip ? 1 : 0;
        record.rotationDeg = c.rotation;
        record.offset = c.offset;
        record.updateUVTransform();
        const Vector3f mm = record.transformUVW(c.uvw);
        EXPECT_NEAR(mm.x, c.expectedU, 1e-5f);
        EXPECT_NEAR(mm.y, c.expectedV, 1e-5f);
    }
}

// For 90 degrees, uvRotation's first row is (0,-1) and its second row starts with 1, a
// counter-clockwise matrix. uvCounterRotation has the opposite sign. Row 2 must carry 1 in z and w
// in both matrices.
TEST(UvTransform, RotationRows) {
    OrvData record;
    record.rotationDeg = 90.0f;
    record.updateUVTransform();
    EXPECT_NEAR(record.uvRotation[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(record.uvRotation[0].y, -1.0f, 1e-6f);
    EXPECT_NEAR(record.uvRotation[1].x, 1.0f, 1e-6f);
    EXPECT_NEAR(record.uvCounterRotation[0].y, 1.0f, 1e-6f) << "the counter-rotation turns the other way";
    EXPECT_EQ(record.uvRotation[2].z, 1.0f);
    EXPECT_EQ(record.uvRotation[2].w, 1.0f);
    EXPECT_EQ(record.uvTransform[2].z, 1.0f);
    EXPECT_EQ(record.uvTransform[2].w, 1.0f);
}

// ---- lookups

void fillSlot(TextureSlot& slot, std::uint64_t channels, const std::vector<float>& texel) {
    // Builds a 1x1 single-layer image with the given channel count and copies texel.size() floats
    // into it, so the vector must not be longer than the channel count. ownsImage marks the image
    // as the slot's own.
    auto* t = new Texture(qv::ImageSize{1, 1, 1, channels});
    std::copy(texel.begin(), texel.end(), t->data());
    slot.image = t;
    slot.ownsImage = true;
}

// The channel count decides the colour: 1 channel is grey, 3 are used as they are, 2 or 4 give
// black. A spectral texel with 30 bands against the 31-row weights also gives black. Every row
// still returns true, and the 9s prefilled in color show that the output is overwritten.
TEST(Lookups, ColourByChannelCount) {
    const struct {
        std::vector<float> texel;
        bool spectral;
        Color3f expected;
        const char* why;
    } cases[] = {
        {{0.4f}, false, Color3f(0.4f, 0.4f, 0.4f), "one channel is grey"},
        {{0.1f, 0.2f}, false, Color3f(0, 0, 0), "two channels are black"},
        {{0.1f, 0.2f, 0.3f}, false, Color3f(0.1f, 0.2f, 0.3f), "three channels as they are"},
        {{0.1f, 0.2f, 0.3f, 0.4f}, false, Color3f(0, 0, 0), "four channels are black"},
        {std::vector<float>(30, 1.0f), true, Color3f(0, 0, 0), "bands that do not match the matrix give black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        OrvData record;
        record.isSpectral = c.spectral;
        record.spectralToRgb = spectralBandWeights();
        TextureSlot slot;
        fillSlot(slot, c.texel.size(), c.texel);
        Color3f color(9, 9, 9);
        EXPECT_TRUE(record.sampleColor(slot, 0.5f, 0.5f, color));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(color[k], c.expected[k], 1e-6f);
        // The unused fourth float must mirror blue.
        EXPECT_EQ(color[3], color[2]) << "the fourth float repeats the third";
    }
}

TEST(Lookups, SpectralColourIsBandsTimesMatrix) {
    OrvData record;
    record.isSpectral = true;
    record.spectralToRgb = spectralBandWeights();
    std::vector<float> bands(31);
    for (int b = 0; b < 31; ++b) bands[b] = 0.02f * float(b);
    TextureSlot slot;
    fillSlot(slot, 31, bands);
    Color3f color;
    ASSERT_TRUE(record.sampleColor(slot, 0.0f, 0.0f, color));
    for (int k = 0; k < 3; ++k) {
        double expected = 0.0;
        // The reference sums band value times weight over all 31 bands in double; the 1e-5
        // tolerance covers the float accumulation in sampleColor.
        for (int b = 0; b < 31; ++b) expected += double(bands[b]) * double(spectralBandWeights()(b, k));
        EXPECT_NEAR(color[k], expected, 1e-5);
    }
}

// Each sampler returns false on an empty slot and leaves its output exactly as it was. slot()
// gives null while no material is loaded.
TEST(Lookups, EmptySlotsAnswerFalseAndLeaveOutputs) {
    OrvData record;
    TextureSlot empty;
    float scalar = 3.0f;
    Vector3f vector(1, 2, 3);
    Color3f color(1, 2, 3);
    std::uint32_t bits = 5;
    float channels[2] = {7, 7};
    EXPECT_FALSE(record.sampleScalar(empty, 0, 0, scalar));
    EXPECT_FALSE(record.sampleVector3(empty, 0, 0, vector));
    EXPECT_FALSE(record.sampleColor(empty, 0, 0, color));
    EXPECT_FALSE(record.sampleNearest(empty, 0, 0, bits));
    EXPECT_FALSE(record.sampleChannels(empty, 0, 0, channels, 2));
    EXPECT_EQ(scalar, 3.0f);
    EXPECT_EQ(vector.y, 2.0f);
    EXPECT_EQ(color.g, 2.0f);
    EXPECT_EQ(bits, 5u);
    EXPECT_EQ(channels[0], 7.0f);
    EXPECT_EQ(record.slot(DiffuseColor), nullptr) << "nothing loaded";
}

TEST(Lookups, VectorAndNearest) {
    OrvData record;
    TextureSlot slot;
    fillSlot(slot, 2, {0.5f, -1.25f});
    Vector3f v;
    // Two channels fill x and y. z is zero and w copies z.
    ASSERT_TRUE(record.sampleVector3(slot, 0, 0, v));
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, -1.25f);
    EXPECT_FLOAT_EQ(v.z, 0.0f) << "missing channels are 0";
    EXPECT_FLOAT_EQ(v.w, v.z);
    std::uint32_t bits = 0;
    ASSERT_TRUE(record.sampleNearest(slot, 0, 0, bits));
    float value;
    // sampleNearest returns the first channel's raw float bits; memcpy reads them back as 0.5.
    std::memcpy(&value, &bits, sizeof(value));
    EXPECT_EQ(value, 0.5f);
}

} // namespace
