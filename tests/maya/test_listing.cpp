// The representation listing of the decoder pool, with the texts it leaves as last error.
#include <OrvFixtures.h>

#include <materialdata/DecoderPool.h>

#include <OrvDecoding/OrvDecoding.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace w = orv::writer;

// Same helper as in the command tests: a fixture svbrdf representation with the given text and
// compatibility class.
w::Representation described(const std::wstring& text, const char* compatibilityClass) {
    w::Representation r = fixtures::svbrdf();
    r.description = text;
    r.compatibilityClass = compatibilityClass;
    return r;
}

class Listing : public ::testing::Test {
protected:
    // The single material's third representation has the only supported class. The best index
    // should therefore be 2, while the first text is empty.
    void SetUp() override {
        w::File file;
        w::Material m;
        m.displayName = L"First";
        m.representations = {described(L"", "OrvFuture"), described(L"future kind", "OrvFuture"),
                             described(L"GGX \u00e9", "OrvSvbrdfGGX")};
        file.materials = {m};
        path_ = dir_.write(file, "listing.orv");
    }
    fixtures::TempDir dir_;
    std::wstring path_;
    DecoderPool pool_;
};

TEST_F(Listing, TextsInOrderAndTheBestRepresentationIndex) {
    // Preset to a value no answer uses, to show that the call overwrites it.
    int best = 7;
    const auto texts = pool_.getContainedRepresentations(path_, 0, best);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"", L"future kind", L"GGX \u00e9"}))
        << "an empty text is listed: positions in the list are representation indices";
    EXPECT_EQ(best, 2) << "an index of the material, not of the list";
    // live() counts what the library still has open; zero files means the listing closed what it
    // opened.
    const fixtures::Live after = fixtures::live();
    EXPECT_EQ(after.files, 0) << "the file is closed";
    EXPECT_EQ(pool_.entryCount(), 0u) << "nothing decoded or cached";
}

TEST_F(Listing, MissingMaterialIsNeverHandedToTheLibrary) {
    // One past the last material, a negative index, and one far out of range.
    for (int index : {1, -1, 1000}) {
        // Cleared first, so the check below sees only the error this iteration leaves.
        orv::decoding::v1_9::orvClearLastError();
        int best = 7;
        EXPECT_TRUE(pool_.getContainedRepresentations(path_, index, best).empty()) << index;
        EXPECT_EQ(best, -1) << index;
        EXPECT_EQ(pool_.lastError(),
                  "DecoderPool::getContainedRepresentations: No material " + std::to_string(index) + " in the file");
        // The library's own last failure is the out-of-range lookup, not a call on a null material.
        EXPECT_EQ(std::string(orv::decoding::v1_9::orvGetLastErrorText()).rfind("orvGetMaterial:", 0), 0u)
            << orv::decoding::v1_9::orvGetLastErrorText();
        EXPECT_EQ(fixtures::live().files, 0) << "closed";
    }
}

TEST_F(Listing, FailuresLeaveTheirReasonAsLastError) {
    struct Case {
        std::wstring file;
        std::string lastError;
        const char* why;
    };
    // The file exists but its bytes are not an Orv file, so it is found but cannot be opened as
    // one.
    const std::wstring notOrv = dir_.writeBytes("not an orv file", "broken.orv");
    const Case cases[] = {
        {L"/no/where/gr\u00fcn.orv",
         "DecoderPool::getContainedRepresentations: Can't find '/no/where/gr?n.orv'! Environment variable "
         "ORV_FILE_PATH set?",
         "a missing name, its non-ASCII character as ?"},
        {notOrv, "DecoderPool::getContainedRepresentations: Cannot open Orv file", "unreadable file"},
    };
    for (const Case& c : cases) {
        int best = 7;
        EXPECT_TRUE(pool_.getContainedRepresentations(c.file, 0, best).empty()) << c.why;
        // On these failures best keeps 7, whereas a missing material sets it to -1.
        EXPECT_EQ(best, 7) << c.why << ": the best index is left alone";
        EXPECT_EQ(pool_.lastError(), c.lastError) << c.why;
    }
}

} // namespace
