// Damaged and hostile files: each is refused with its own reason, at open or,
// for texture data, when the data is read (a decoder is made without reading
// it). Nothing crashes or over-allocates, and a refused read hands out no
// partial data (ASan and UBSan watch the same cases).
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvtest;
using namespace orv::decoding::v1_9;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Payload start of the first TEXR record ("DiffuseColor", 12 characters).
std::size_t firstTexturePayload(const Bytes& b) { return std::size_t(findRecord(b, "TEXR")) + 8; }
// Offsets within the first TEXR payload, after a 4-byte field and the 12 characters of its name:
// width at 20, blob offset at 48, blob size at 56.
constexpr std::size_t kTexNameEnd = 4 + 12;
constexpr std::size_t kTexWidth = kTexNameEnd + 4;
constexpr std::size_t kTexBlobOffset = kTexNameEnd + 32;
constexpr std::size_t kTexBlobSize = kTexBlobOffset + 8;

// Open means the open call itself must fail; Read means the open succeeds and only reading the
// texture data fails.
enum class Stage { Open, Read };

struct Corruption {
    const char* why;
    std::function<void(Bytes&)> mutate;
    const char* reason;
    Stage stage = Stage::Open;
};

// The 64-bit blob offset is stored as two 32-bit words, low word first: words 0x10 and 0x1 give
// 0x100000010.
std::uint64_t blobOffsetOf(const Bytes& b, std::size_t payload) {
    return std::uint64_t(readU32(b, payload + kTexBlobOffset)) |
           (std::uint64_t(readU32(b, payload + kTexBlobOffset + 4)) << 32);
}

// One bit of the first texture's (DiffuseColor's) data flipped: the file opens, the data fails its
// checksum when it is read.
void damageDiffuseData(Bytes& b) { b[std::size_t(blobOffsetOf(b, firstTexturePayload(b))) + 5] ^= 0x10; }

const Corruption kCorruptions[] = {
    {"empty file", [](Bytes& b) { b.clear(); }, "shorter than its header"},
    {"cut inside the header", [](Bytes& b) { b.resize(20); }, "shorter than its header"},
    {"not an Orv file", [](Bytes& b) { b[0] = 'P'; }, "wrong magic"},
    {"header damaged in transit", [](Bytes& b) { b[17] ^= 0x40; }, "header checksum mismatch"},
    {"written by a future major version",
     [](Bytes& b) {
         // Byte 8 is set to 2 and the checksums are rebuilt, so only the version check can refuse
         // the file, not the header checksum.
         b[8] = 2;
         repairChecksums(b);
     },
     "unsupported format version 2.0"},
    {"file cut short: the index at its end is missing", [](Bytes& b) { b.resize(b.size() - 100); },
     "truncated file: index ends"},
    {"index points into the header",
     [](Bytes& b) {
         // The index offset at byte 16 is set to 8, which lies inside the header. As in the rows
         // below, rebuilding the checksums leaves only the intended check to fail.
         writeU64(b, 16, 8);
         repairChecksums(b);
     },
     "index overlaps the header"},
    {"index damaged", [](Bytes& b) { b[std::size_t(indexOffset(b)) + 30] ^= 1; }, "index checksum mismatch"},
    {"record claims more bytes than its container",
     [](Bytes& b) {
         // A record size near 4 GiB must be compared with its container without the sum wrapping.
         writeU32(b, std::size_t(findRecord(b, "MATL")) + 4, 0xFFFFFFF0u);
         repairChecksums(b);
     },
     "exceeds its container"},
    {"name claims two billion characters",
     [](Bytes& b) {
         // A claimed length of 0x7FFFFFFF is checked against the bytes actually present and fails
         // as too short, before any buffer of that size is made.
         writeU32(b, std::size_t(findRecord(b, "NAME")) + 8, 0x7FFFFFFFu);
         repairChecksums(b);
     },
     "record payload too short"},
    {"name holds a lone surrogate",
     [](Bytes& b) {
         writeU32(b, std::size_t(findRecord(b, "NAME")) + 12, 0xD800u);
         repairChecksums(b);
     },
     "invalid character"},
    {"default material beyond the material count",
     [](Bytes& b) {
         writeU32(b, std::size_t(findRecord(b, "DEFM")) + 8, 5);
         repairChecksums(b);
     },
     "default material index 5 out of range"},
    {"texture extents absurd",
     [](Bytes& b) {
         // A width of 0xFFFFFFFF is rejected as an extent before any size is computed from it.
         writeU32(b, firstTexturePayload(b) + kTexWidth, 0xFFFFFFFFu);
         repairChecksums(b);
     },
     "invalid extents"},
    {"texture data size disagrees with extents",
     [](Bytes& b) {
         // Four bytes of data cannot hold the texture's extents, so the size check fails.
         writeU64(b, firstTexturePayload(b) + kTexBlobSize, 4);
         repairChecksums(b);
     },
     "data size does not match its extents"},
    {"texture data beyond the end of the file",
     [](Bytes& b) {
         // An offset 8 bytes before the end of the file leaves too little room for the blob.
         writeU64(b, firstTexturePayload(b) + kTexBlobOffset, b.size() - 8);
         repairChecksums(b);
     },
     "data lies outside the file"},
    {"texture data offset that wraps around",
     [](Bytes& b) {
         // 2^64 - 4 plus any blob size wraps past zero, so a check that only adds offset and size
         // would let it through.
         writeU64(b, firstTexturePayload(b) + kTexBlobOffset, ~std::uint64_t(0) - 3);
         repairChecksums(b);
     },
     "data lies outside the file"},
    {"texture data inside the index",
     [](Bytes& b) {
         const std::size_t p = firstTexturePayload(b);
         writeU64(b, p + kTexBlobOffset, indexOffset(b));
         // 4 × 18 = 72 bytes keeps the size check passing, so only the overlap with the index is
         // left to refuse.
         writeU64(b, p + kTexBlobSize, 4 * 18);  // keep the size consistent with the extents
         repairChecksums(b);
     },
     "overlaps the index"},
    {"two textures share their data (decoding would multiply allocations)",
     [](Bytes& b) {
         // Only the offset moves, so the size stays valid and the blob's last 4 bytes run into the
         // next one.
         const std::size_t first = firstTexturePayload(b);
         // Shift the first blob by 4 bytes so it overlaps its neighbour.
         writeU64(b, first + kTexBlobOffset, blobOffsetOf(b, first) + 4);
         repairChecksums(b);
     },
     "overlap"},
    {"texture data damaged", damageDiffuseData, "texture 'DiffuseColor': data checksum mismatch", Stage::Read},
};

// Lets the test output name each case by its description instead of dumping its bytes.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.why; }

class CorruptFile : public ::testing::TestWithParam<Corruption> {};

}  // namespace

TEST_P(CorruptFile, IsRefusedWithItsReason) {
    const Corruption& c = GetParam();
    // Each case starts from a freshly serialized file, so one case's mutation never reaches
    // another.
    Bytes bytes = orv::writer::serialize(richFile());
    c.mutate(bytes);
    TempFile f("corrupt.orv");
    f.write(bytes);
    // Each case is tried with deferred loading off and on; both paths must refuse it with the same
    // reason.
    for (bool defer : {false, true}) {
        SCOPED_TRACE(std::string(c.why) + (defer ? " (deferred)" : " (read ahead)"));
        orvClearLastError();
        FileCloser h;
        // The third argument true turns checksum verification on;
        // DamagedDataPassesWhenVerificationIsOff passes false.
        h.file = orvOpenFileW(f.widePath().c_str(), defer, true);
        if (c.stage == Stage::Open) {
            EXPECT_EQ(h.file, nullptr);
        } else {
            ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
            OrvRepresentationHandle r = orvGetRepresentation(orvGetMaterial(h.file, 0), 1);
            // The custom deleter calls destroy, so the decoder is released even when a later
            // ASSERT returns early.
            std::unique_ptr<TextureDecoder, void (*)(TextureDecoder*)> d(
                TextureDecoder::create(r, "sRGB,E", 1, 0, nullptr, nullptr), [](TextureDecoder* p) { p->destroy(); });
            ASSERT_NE(d, nullptr) << orvGetLastErrorText();
            // The damaged texture is found by name, so the test does not depend on the decoder's
            // texture order.
            int damaged = -1;
            char name[64];
            for (int i = 0; i < d->getNumTextures(); ++i)
                if (d->getTextureName(i, name, sizeof name) && std::string(name) == "DiffuseColor") damaged = i;
            ASSERT_GE(damaged, 0);
            int w = 0, ht = 0, depth = 0, channels = 0;
            ASSERT_TRUE(d->getTextureSize(damaged, 0, &w, &ht, &depth, &channels, nullptr));
            // A destination the caller filled before: nothing of the damaged blob may show in it.
            std::vector<float> out(std::size_t(w) * std::size_t(ht) * std::size_t(depth) * std::size_t(channels), 7.0f);
            EXPECT_FALSE(d->getTextureData(damaged, 0, 4, out.data()));
            // Every element must be 0 after the refusal; a single leftover 7.0 or decoded value
            // fails the check.
            EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), long(out.size())) << "cleared, not half-decoded";
            // The reason is taken right after the failing read, before the reads of the intact
            // textures run.
            const std::string reason = orvGetLastErrorText();
            // The failure must stay confined to the damaged texture: every other texture of the
            // same decoder still reads.
            for (int i = 0; i < d->getNumTextures(); ++i) {
                if (i == damaged) continue;
                ASSERT_TRUE(d->getTextureSize(i, 0, &w, &ht, &depth, &channels, nullptr));
                std::vector<float> other(std::size_t(w) * std::size_t(ht) * std::size_t(depth) * std::size_t(channels));
                EXPECT_TRUE(d->getTextureData(i, 0, 4, other.data())) << "intact textures still decode";
            }
            EXPECT_NE(reason.find(c.reason), std::string::npos) << "reason was: " << reason;
            continue;
        }
        // For open-stage cases the reason comes from the failed open itself.
        EXPECT_NE(std::string(orvGetLastErrorText()).find(c.reason), std::string::npos)
            << "reason was: " << orvGetLastErrorText();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptFile, ::testing::ValuesIn(kCorruptions));

// With verification off (third argument false), the flipped bit goes unnoticed and the read
// succeeds.
TEST(CorruptFileExtra, DamagedDataPassesWhenVerificationIsOff) {
    Bytes bytes = orv::writer::serialize(richFile());
    damageDiffuseData(bytes);
    TempFile f("noverify.orv");
    f.write(bytes);
    FileCloser h;
    h.file = orvOpenFileW(f.widePath().c_str(), false, false);
    ASSERT_NE(h.file, nullptr);
    TextureDecoder* d = TextureDecoder::create(orvGetRepresentation(orvGetMaterial(h.file, 0), 1), "sRGB,E", 1, 0,
                                               nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // 3 × 2 × 3 = 18 floats.
    std::vector<float> out(3 * 2 * 3);  // DiffuseColor: 3 x 2 texels of RGB
    EXPECT_TRUE(d->getTextureData(0, 0, 4, out.data())) << orvGetLastErrorText();
    d->destroy();
}

// The reflectance evaluator reads its parameter textures when it is made: a damaged one fails
// the creation, and the reason names the texture and its checksum (callers show it to users).
TEST(CorruptFileExtra, ADamagedTextureFailsTheCpuDecoderWithItsName) {
    Bytes bytes = orv::writer::serialize(richFile());
    damageDiffuseData(bytes);
    TempFile f("cpu-damaged.orv");
    f.write(bytes);
    FileCloser h;
    h.file = orvOpenFileW(f.widePath().c_str(), false, true);
    ASSERT_NE(h.file, nullptr) << orvGetLastErrorText();
    // The error is cleared after the open, so the text checked below can only come from the
    // decoder's creation.
    orvClearLastError();
    EXPECT_EQ(CPUDecoder::create(orvGetRepresentation(orvGetMaterial(h.file, 0), 1), "sRGB,E", 1, nullptr, nullptr),
              nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("texture 'DiffuseColor': data checksum mismatch"),
              std::string::npos)
        << orvGetLastErrorText();
}

TEST(CorruptFileExtra, MissingPathsAndDirectories) {
    struct {
        const wchar_t* path;
        const char* reason;
    } cases[] = {
        {L"/nonexistent/dir/file.orv", "No such file"},
        {L"/tmp", "not a regular file"},
        {L"", "empty path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvOpenFileW(c.path, false, true), nullptr);
        EXPECT_NE(std::string(orvGetLastErrorText()).find(c.reason), std::string::npos) << orvGetLastErrorText();
    }
    // A null path must be refused rather than dereferenced; its reason is not checked.
    EXPECT_EQ(orvOpenFileW(nullptr, true, true), nullptr);
}

// Opening a FIFO for reading waits for a writer; the library must see what the path is without
// waiting. The FIFO lives in a directory of this test's own.
TEST(CorruptFileExtra, FifoIsRefusedWithoutWaitingForAWriter) {
    // TMPDIR is honoured if it is set and not empty; otherwise the directory is made under /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvdec-fifo-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    ASSERT_NE(::mkdtemp(&dir[0]), nullptr);
    const std::string fifo = dir + "/material.orv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring wide(fifo.begin(), fifo.end());
    // The open runs on its own thread, so an open that blocks cannot hang the test thread.
    auto opened = std::async(std::launch::async, [&] {
        const bool refused = orvOpenFileW(wide.c_str(), false, true) == nullptr;
        return std::make_pair(refused, std::string(orvGetLastErrorText()));
    });
    // The library has 5 seconds to answer before the open counts as waiting.
    const bool answered = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Opening the write end with O_NONBLOCK succeeds only while a reader is waiting, and doing so
    // releases that reader; the loop retries every 10 ms for up to 500 × 10 ms = 5 s.
    if (!answered) {
        // Let a blocked open return, so that the test ends.
        for (int i = 0; i < 500 && opened.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
    }
    // get runs only after any blocked open has been released; otherwise it would wait forever.
    const auto result = opened.get();
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
    EXPECT_TRUE(answered) << "opening a FIFO waited for a writer";
    EXPECT_TRUE(result.first);
    EXPECT_NE(result.second.find("not a regular file"), std::string::npos) << result.second;
}

TEST(CorruptFileExtra, LayersNestedTooDeeplyAreRefused) {
    orv::writer::File file;
    orv::writer::Material m;
    orv::writer::Representation r;
    r.compatibilityClass = "OrvSvbrdfGGX";
    orv::writer::Node node;
    node.representationClass = "SVBRDF";
    // Twelve layer nodes are wrapped around one SVBRDF node, giving thirteen nested levels, which
    // must be more than the library allows.
    for (int i = 0; i < 12; ++i) {
        orv::writer::Node parent;
        parent.representationClass = "layer";
        parent.layers.push_back(node);
        node = parent;
    }
    r.root = node;
    m.representations.push_back(r);
    file.materials.push_back(m);
    TempFile f("deep.orv");
    f.write(file);
    EXPECT_EQ(orvOpenFileW(f.widePath().c_str(), false, true), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("nested too deeply"), std::string::npos);
}

TEST(CorruptFileExtra, EveryTruncationIsRefusedCleanly) {
    // Cutting the file at any point must never crash, whether the file is
    // read ahead or not.
    const Bytes full = orv::writer::serialize(richFile());
    TempFile f("cut.orv");
    // Cuts are taken every 97 bytes, from the empty file up to the last cut below the full size,
    // so no cut yields a complete file.
    for (std::size_t n = 0; n < full.size(); n += 97) {
        f.write(Bytes(full.begin(), full.begin() + long(n)));
        // Even cuts open deferred and odd cuts read ahead: n = 0 is deferred, n = 97 is not.
        EXPECT_EQ(orvOpenFileW(f.widePath().c_str(), n % 2 == 0, true), nullptr) << n;
    }
}

TEST(CorruptFileExtra, FloodOfEmptyRecordsIsRefusedBeforeItExhaustsMemory) {
    // FILE { MATL { REPR { NODE { 200000 empty NODEs } } } }: 8 bytes of file
    // per layer, several hundred bytes of memory each if taken at face value.
    constexpr std::uint32_t kLayers = 200000;
    // A record is a 4-byte tag, a 4-byte payload size at offset 4, then the payload, so an empty
    // one is 8 bytes.
    auto record = [](const char tag[4], const Bytes& payload) {
        Bytes r(tag, tag + 4);
        r.resize(8);
        writeU32(r, 4, std::uint32_t(payload.size()));
        r.insert(r.end(), payload.begin(), payload.end());
        return r;
    };
    Bytes layers;
    // 200000 empty NODEs × 8 bytes = 1,600,000 bytes of index.
    for (std::uint32_t i = 0; i < kLayers; ++i) {
        const Bytes empty = record("NODE", {});
        layers.insert(layers.end(), empty.begin(), empty.end());
    }
    const Bytes index = record("FILE", record("MATL", record("REPR", record("NODE", layers))));
    // An empty file is serialized only to get a valid 40-byte header.
    Bytes bytes = orv::writer::serialize(orv::writer::File{});
    bytes.resize(40);  // keep the header, replace the index
    bytes.insert(bytes.end(), index.begin(), index.end());
    // Bytes 16 and 24 hold the index offset and size; the index now starts right after the header.
    writeU64(bytes, 16, 40);
    writeU64(bytes, 24, index.size());
    // Checksums are rebuilt, so the open must refuse the file by comparing the object count with
    // the index size, not by a checksum.
    repairChecksums(bytes);
    TempFile f("flood.orv");
    f.write(bytes);
    EXPECT_EQ(orvOpenFileW(f.widePath().c_str(), false, true), nullptr);
    EXPECT_NE(std::string(orvGetLastErrorText()).find("more objects than its size can hold"), std::string::npos)
        << orvGetLastErrorText();
}
