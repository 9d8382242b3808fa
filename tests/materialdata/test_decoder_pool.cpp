// The decoder pool: sharing by key, reference counts, keeping cached entries, the search
// path, failures, and listing a file's materials.
#include "EnvironmentGuard.h"
#include "OrvFixtures.h"

#include "materialdata/DecoderPool.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using namespace fixtures;
using RT = RepresentationType;

// The representation types for which load must also create a sampler, passed as its third
// argument; only car paint is listed.
const std::vector<RT> kCarPaintNeedsSampler{RT::CarPaint};

// SetUp takes a snapshot of live library objects and writes an SVBRDF file m.orv; TearDown runs
// before the directory is removed and fails the test if any file or decoder object opened during
// it is still alive.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = live();
        path = dir.write(singleMaterial(svbrdf()), "m.orv");
    }
    void TearDown() override { EXPECT_EQ(live(), baseline) << "every decoder object and file released"; }

    // sRGB,E matches the colour space that svbrdf writes; the material and representation indices
    // keep their defaults.
    MaterialKey keyFor(const std::wstring& p) const {
        MaterialKey k;
        k.path = p;
        k.setColorSpace("sRGB,E");
        return k;
    }

    Live baseline;
    TempDir dir;
    std::wstring path;
};

TEST_F(Pool, BareNameThroughSearchPathAndFullPathShareOneEntry) {
    // The search path points at the fixture directory, so the bare name resolves to the same file
    // as the full path.
    EnvironmentGuard env("ORV_FILE_PATH", dir.path());
    DecoderPool pool;
    const auto opened = filesOpened();
    DecodedMaterial* byName = pool.load(keyFor(L"m.orv"), false, kCarPaintNeedsSampler);
    DecodedMaterial* byPath = pool.load(keyFor(path), false, kCarPaintNeedsSampler);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byPath);
    EXPECT_EQ(byName->refCount, 2);
    EXPECT_EQ(byName->key.path, path) << "entries are keyed by the resolved path";
    // filesOpened is cumulative, so the difference counts only the opens made by these two loads.
    EXPECT_EQ(filesOpened() - opened, 1) << "decoded once";
    EXPECT_EQ(pool.entryCount(), 1u);
    // Each release lowers refCount by one; with keepCached false the entry leaves the pool when
    // its count reaches zero.
    pool.release(byName, false);
    EXPECT_EQ(byPath->refCount, 1);
    pool.release(byPath, false);
    EXPECT_EQ(pool.entryCount(), 0u);
}

TEST_F(Pool, KeysThatDifferGiveTheirOwnEntries) {
    // The copy under an upper-case name gives the letter-case case a real file to load.
    const std::string upper = dir.path() + "/M.orv";
    boost::filesystem::copy_file(dir.path() + "/m.orv", upper);
    const struct {
        std::function<void(MaterialKey&)> edit;
        const char* why;
    } cases[] = {
        {[](MaterialKey& k) { k.colorSpace.clear(); }, "empty colour space differs from sRGB,E, same data"},
        {[&](MaterialKey& k) { k.path = widen(dir.path() + "/./m.orv"); }, "another spelling of the same file"},
        {[&](MaterialKey& k) { k.path = widen(upper); }, "another letter case is another file here"},
        {[](MaterialKey& k) { k.representationIndex = 0; }, "-1 and the index it resolves to differ"},
        {[](MaterialKey& k) { k.setColorSpace("ACEScg,E"); }, "another colour space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh pool for each case, so entryCount of 2 means exactly the two loads made separate
        // entries.
        DecoderPool pool;
        DecodedMaterial* first = pool.load(keyFor(path), false, {});
        MaterialKey other = keyFor(path);
        c.edit(other);
        DecodedMaterial* second = pool.load(other, false, {});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(pool.entryCount(), 2u);
        pool.release(first, false);
        pool.release(second, false);
    }
    // Colour-space names are compared without regard to case, so SRGB,e shares the entry; refCount
    // becomes 2, hence two releases.
    MaterialKey sameButCase = keyFor(path);
    sameButCase.colorSpace = "SRGB,e";
    DecoderPool pool;
    DecodedMaterial* first = pool.load(keyFor(path), false, {});
    EXPECT_EQ(pool.load(sameButCase, false, {}), first) << "colour-space names ignore case";
    pool.release(first, false);
    pool.release(first, false);
}

TEST_F(Pool, KeepCachedLeavesTheEntryForTheNextLoad) {
    DecoderPool pool;
    DecodedMaterial* entry = pool.load(keyFor(path), false, {});
    ASSERT_NE(entry, nullptr);
    // keepCached true leaves the entry in the pool at refCount 0; the next load revives it without
    // opening the file, and a release with false then removes it.
    pool.release(entry, true);
    EXPECT_EQ(entry->refCount, 0);
    EXPECT_EQ(pool.entryCount(), 1u);
    const auto opened = filesOpened();
    DecodedMaterial* again = pool.load(keyFor(path), false, {});
    EXPECT_EQ(again, entry);
    EXPECT_EQ(again->refCount, 1);
    EXPECT_EQ(filesOpened(), opened) << "revived without decoding";
    pool.release(again, false);
    EXPECT_EQ(pool.entryCount(), 0u);
}

TEST_F(Pool, ASharedEntryKeepsTheDecoderObjectsOfTheLoadThatMadeIt) {
    // A car paint with samplerAvailable false, for the case whose later load lists car paint in
    // its needs.
    const std::wstring noSampler = dir.write(
        [] {
            w::File f = singleMaterial(carPaint());
            f.materials[0].representations[0].samplerAvailable = false;
            return f;
        }(),
        "nosampler.orv");
    // In each case the second load uses the opposite keepCpuDecoder flag and other needs, yet
    // shares the entry, so the expected decoder objects are those made by the first load.
    const struct {
        std::wstring file;
        bool firstKeepsCpu;
        std::vector<RT> firstNeeds, laterNeeds;
        bool cpuDecoder, sampler;
        const char* why;
    } cases[] = {
        {path, true, {}, {}, true, true, "an SVBRDF decoded with keepCpuDecoder keeps it for later loads without"},
        {path, false, {}, {}, false, true, "and one decoded without does not get it back"},
        {noSampler, false, {}, kCarPaintNeedsSampler, true, false,
         "a later load that needs a sampler still shares the entry made without one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DecoderPool pool;
        DecodedMaterial* first = pool.load(keyFor(c.file), c.firstKeepsCpu, c.firstNeeds);
        ASSERT_NE(first, nullptr);
        DecodedMaterial* later = pool.load(keyFor(c.file), !c.firstKeepsCpu, c.laterNeeds);
        EXPECT_EQ(later, first);
        EXPECT_EQ(first->refCount, 2);
        EXPECT_EQ(first->cpuDecoder != nullptr, c.cpuDecoder);
        EXPECT_EQ(first->sampler != nullptr, c.sampler);
        pool.release(first, false);
        pool.release(later, false);
    }
}

TEST_F(Pool, DestroyingThePoolDestroysCachedEntries) {
    {
        DecoderPool pool;
        // One entry stays held at refCount 1 and another is cached at refCount 0; leaving the
        // scope must destroy both, and TearDown's live check shows it.
        DecodedMaterial* held = pool.load(keyFor(path), false, {});
        ASSERT_NE(held, nullptr);
        MaterialKey other = keyFor(path);
        other.setColorSpace("XYZ");
        pool.release(pool.load(other, false, {}), true);
        EXPECT_EQ(pool.entryCount(), 2u);
    }  // TearDown checks that both are gone
}

TEST_F(Pool, ReleasingUnknownEntriesChangesNothing) {
    DecoderPool pool;
    DecodedMaterial* entry = pool.load(keyFor(path), false, {});
    // stranger was never made by this pool; releasing it, or nullptr, must not change its count or
    // the pool's entries.
    DecodedMaterial stranger(keyFor(path));
    pool.release(nullptr, false);
    pool.release(&stranger, false);
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(stranger.refCount, 1);
    EXPECT_EQ(pool.entryCount(), 1u);
    pool.release(entry, false);
}

TEST_F(Pool, FailuresLeaveNoEntryAndKeepTheirText) {
    // ORV_FILE_PATH is unset, so a missing name cannot be found through a search path.
    EnvironmentGuard env("ORV_FILE_PATH", std::nullopt);
    DecoderPool pool;
    EXPECT_EQ(pool.lastError(), "");

    EXPECT_EQ(pool.load(keyFor(L"/nowhere/\u00C4rger.orv"), false, {}), nullptr);
    // The Ä in the requested name appears as '?' in the error text: non-ASCII characters are
    // replaced in the message.
    EXPECT_EQ(pool.lastError(),
              "DecoderPool::load: Can't find '/nowhere/?rger.orv'! Environment variable ORV_FILE_PATH set?");
    EXPECT_EQ(pool.entryCount(), 0u);

    const auto openFailures = orv::decoding::v1_9::orvGetCounters().openFailures;
    EXPECT_EQ(pool.load(keyFor(dir.writeBytes("ORV? not really", "garbage.orv")), false, {}), nullptr);
    EXPECT_EQ(pool.lastError(), "DecoderPool::load: Cannot open Orv file");
    // openFailures goes up by 2 because load tries to open the file with two flag pairs before
    // giving up.
    EXPECT_EQ(orv::decoding::v1_9::orvGetCounters().openFailures - openFailures, 2) << "tried with both flag pairs";

    MaterialKey badIndex = keyFor(path);
    // The file holds one material, so index 3 has nothing to load.
    badIndex.materialIndex = 3;
    EXPECT_EQ(pool.load(badIndex, false, {}), nullptr);
    EXPECT_EQ(pool.lastError(), "DecoderPool::load: Cannot find suitable material in Orv file");
    EXPECT_EQ(pool.entryCount(), 0u);

    const std::wstring carPaintPath = dir.write(
        [] {
            w::File f = singleMaterial(carPaint());
            f.materials[0].representations[0].samplerAvailable = false;
            return f;
        }(),
        "nosampler.orv");
    // The car paint has no sampler but car paint is in the needs list, so sampler creation fails
    // after a CPU decoder was made; that decoder must be destroyed with the failed record.
    EXPECT_EQ(pool.load(keyFor(carPaintPath), false, kCarPaintNeedsSampler), nullptr);
    EXPECT_EQ(pool.lastError(), "DecoderPool::load: Cannot create sampler for Orv content");
    EXPECT_EQ(live().cpuDecoders, baseline.cpuDecoders) << "the failed record's CPU decoder is destroyed with it";

    DecodedMaterial* fine = pool.load(keyFor(path), false, {});
    ASSERT_NE(fine, nullptr);
    // lastError keeps the last failure's text until another failure replaces it.
    EXPECT_EQ(pool.lastError(), "DecoderPool::load: Cannot create sampler for Orv content")
        << "a success does not clear the text";
    pool.release(fine, false);
}

// The library reads texture data (and checks its checksum) only when it is decoded: a damaged
// blob must still fail the load, and leave loaded entries intact. A texture that only the
// texture slots read fails with the library's reason; one that the reflectance evaluator reads
// first fails its creation, and the library's reason follows that text.
TEST_F(Pool, DamagedTextureDataFailsTheLoad) {
    EnvironmentGuard env("ORV_FILE_PATH", std::nullopt);
    DecoderPool pool;
    DecodedMaterial* fine = pool.load(keyFor(path), false, {});
    ASSERT_NE(fine, nullptr);

    // The marker lets the test find this texture's samples among the serialized bytes.
    constexpr float kMarker = 0.8765432f;  // a sample value no other texture holds
    const struct {
        const char* texture;
        const char* reasonStart;
        const char* reasonPart;
    } cases[] = {
        {"Normal", "DecoderPool::load: Cannot read texture data from Orv file: ",
         "texture 'Normal': data checksum mismatch"},
        {"DiffuseColor", "DecoderPool::load: Cannot create decoder for Orv content: ",
         "texture 'DiffuseColor': data checksum mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        w::Representation r = svbrdf();
        // Any texture of that name is replaced by a constant marker texture; svbrdf has no Normal
        // texture, so that one is only added.
        r.root.textures.erase(std::remove_if(r.root.textures.begin(), r.root.textures.end(),
                                             [&](const w::Texture& t) { return t.name == c.texture; }),
                              r.root.textures.end());
        r.root.textures.push_back(constantTexture(c.texture, 3, {kMarker, kMarker, kMarker}));
        std::vector<std::uint8_t> bytes = w::serialize(singleMaterial(r));
        std::uint8_t marker[4];
        std::memcpy(marker, &kMarker, 4);
        // Finds the first copy of the marker's four bytes, in the byte order memcpy gives;
        // flipping one bit of the second byte changes the stored sample, so the data checksum
        // fails when it is decoded.
        const auto at = std::search(bytes.begin(), bytes.end(), marker, marker + 4);
        ASSERT_NE(at, bytes.end());
        at[1] ^= 0x10;
        const std::wstring damaged = dir.writeBytes(std::string(bytes.begin(), bytes.end()),
                                                      std::string("damaged-") + c.texture + ".orv");

        EXPECT_EQ(pool.load(keyFor(damaged), false, {}), nullptr);
        // rfind with position 0 answers 0 only when the text starts with the expected prefix.
        EXPECT_EQ(pool.lastError().rfind(c.reasonStart, 0), 0u) << pool.lastError();
        EXPECT_NE(pool.lastError().find(c.reasonPart), std::string::npos) << pool.lastError();
        EXPECT_EQ(pool.entryCount(), 1u);
        // The entry loaded before the damaged files still has its texture data after both failed
        // loads.
        EXPECT_TRUE(fine->textures[DiffuseColor].hasData()) << "the entry loaded before is untouched";
    }
    pool.release(fine, false);
}

TEST_F(Pool, ContainedMaterialsOnePerMaterialInFileOrder) {
    // Three copies of one material: one named, one with an empty name, one with a non-ASCII name.
    w::File file = singleMaterial(svbrdf(), L"First");
    file.materials.push_back(file.materials[0]);
    file.materials[1].displayName = L"";
    file.materials.push_back(file.materials[0]);
    file.materials[2].displayName = L"Dritte \u00DCbung";
    const std::wstring listed = dir.write(file, "three.orv");
    DecoderPool pool;
    const std::vector<std::wstring> names = pool.getContainedMaterials(listed);
    ASSERT_EQ(names.size(), 3u) << "a position is always the material index";
    EXPECT_EQ(names[0], L"First");
    // An empty display name is replaced by unnamedMaterialName of its index, here 1, so positions
    // still match material indices.
    EXPECT_EQ(names[1], unnamedMaterialName(1));
    EXPECT_EQ(names[2], L"Dritte \u00DCbung");
    EXPECT_EQ(pool.lastError(), "");

    w::File many;
    // 40 materials with a 1000-character name on the last one check both count and full name
    // length.
    many.materials.assign(40, file.materials[0]);
    many.materials[39].displayName = std::wstring(1000, L'n');
    const std::vector<std::wstring> long40 = pool.getContainedMaterials(dir.write(many, "many.orv"));
    ASSERT_EQ(long40.size(), 40u);
    EXPECT_EQ(long40[39], std::wstring(1000, L'n')) << "long names are fetched whole";
}

TEST_F(Pool, ContainedMaterialsFailures) {
    EnvironmentGuard env("ORV_FILE_PATH", std::nullopt);
    DecoderPool pool;
    EXPECT_TRUE(pool.getContainedMaterials(L"missing.orv").empty());
    EXPECT_EQ(pool.lastError(),
              "DecoderPool::getContainedMaterials: Can't find 'missing.orv'! Environment variable ORV_FILE_PATH set?");
    const std::wstring garbage = dir.writeBytes("not an orv file at all", "garbage.orv");
    EXPECT_TRUE(pool.getContainedMaterials(garbage).empty());
    EXPECT_EQ(pool.lastError(), "DecoderPool::getContainedMaterials: Cannot open Orv file");
    w::File empty;
    // A file with no materials gives an empty list; lastError is not checked here.
    EXPECT_TRUE(pool.getContainedMaterials(dir.write(empty, "empty.orv")).empty());
}

// The search finds regular files only; a name that is there as something else is named for what
// it is, not as missing (the search path would not help). The special files live in the test's
// own directory.
TEST_F(Pool, ANameThatIsNoRegularFileIsSaidToBeWhatItIs) {
    EnvironmentGuard env("ORV_FILE_PATH", std::nullopt);
    const std::string fifo = dir.path() + "/pipe.orv", folder = dir.path() + "/folder.orv";
    // A named pipe and a directory, both under the test directory, so TempDir removes them.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(boost::filesystem::create_directory(folder));
    const struct {
        std::string path;
        std::string expected;   // after "DecoderPool::<operation>: "
    } cases[] = {
        {fifo, "'" + fifo + "' is a FIFO, not a regular file"},
        {folder, "'" + folder + "' is a directory, not a regular file"},
        {dir.path() + "/missing.orv",
         "Can't find '" + dir.path() + "/missing.orv'! Environment variable ORV_FILE_PATH set?"},
    };
    DecoderPool pool;
    // One pool serves all cases; each message starts with the name of the operation that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(pool.load(keyFor(widen(c.path)), false, {}), nullptr);
        EXPECT_EQ(pool.lastError(), "DecoderPool::load: " + c.expected);
        EXPECT_TRUE(pool.getContainedMaterials(widen(c.path)).empty());
        EXPECT_EQ(pool.lastError(), "DecoderPool::getContainedMaterials: " + c.expected);
    }
}

TEST_F(Pool, SearchPathFindsBareNamesForListing) {
    // Pieces are separated by ';'; the first names a directory that does not exist and is passed
    // over.
    EnvironmentGuard env("ORV_FILE_PATH", "/does/not/exist;" + dir.path());
    DecoderPool pool;
    EXPECT_EQ(pool.getContainedMaterials(L"m.orv"), std::vector<std::wstring>{L"Fixture"});
}

// A search-path directory whose status cannot be read is "not here": the pool goes on to the
// next one, and listing reports failure by its empty list, never by an exception.
TEST_F(Pool, UnreadableSearchPathDirectoriesAreSkipped) {
    const std::string loop = dir.path() + "/loop";
    // A symlink to itself makes any status query on it fail; the 300-character name is longer than
    // one path component may be.
    boost::filesystem::create_symlink(loop, loop);
    const std::string tooLong = dir.path() + "/" + std::string(300, 'x');
    DecoderPool pool;
    {
        // Both unreadable pieces come before the real directory, so the search must skip them to
        // find m.orv.
        EnvironmentGuard env("ORV_FILE_PATH", loop + ";" + tooLong + ";" + dir.path());
        DecodedMaterial* entry = nullptr;
        EXPECT_NO_THROW(entry = pool.load(keyFor(L"m.orv"), false, kCarPaintNeedsSampler));
        ASSERT_NE(entry, nullptr) << pool.lastError();
        EXPECT_EQ(entry->key.path, path);
        pool.release(entry, false);
        std::vector<std::wstring> names;
        EXPECT_NO_THROW(names = pool.getContainedMaterials(L"m.orv"));
        EXPECT_EQ(names, std::vector<std::wstring>{L"Fixture"});
    }
    {
        EnvironmentGuard env("ORV_FILE_PATH", loop + ";" + tooLong);
        std::vector<std::wstring> names{L"sentinel"};
        EXPECT_NO_THROW(names = pool.getContainedMaterials(L"m.orv"));
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(pool.lastError(),
                  "DecoderPool::getContainedMaterials: Can't find 'm.orv'! Environment variable ORV_FILE_PATH set?");
        // entry is set to a non-null value first, so the check below shows that load really
        // answered nullptr.
        DecodedMaterial* entry = reinterpret_cast<DecodedMaterial*>(1);
        EXPECT_NO_THROW(entry = pool.load(keyFor(L"m.orv"), false, {}));
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(pool.lastError(), "DecoderPool::load: Can't find 'm.orv'! Environment variable ORV_FILE_PATH set?");
    }
}

// instance answers the same object on every call.
TEST(PoolInstance, IsOnePerModule) { EXPECT_EQ(&DecoderPool::instance(), &DecoderPool::instance()); }

} // namespace
