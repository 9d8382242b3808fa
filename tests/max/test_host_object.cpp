// The host object base through max-host: parameters copied into the record, the material listing,
// reactions to parameter changes, validity, the cache switch, saving and loading of its chunk.
#include "MaxFixtures.h"

#include <materialdata/DecoderPool.h>
#include <maxsdk/assets.h>
#include <maxsdk/ioapi.h>

#include <cmath>

namespace {

using namespace maxfixtures;

// Restores the asset manager's global state when the guard leaves scope: resolution stops failing
// and the search paths are cleared. A test stopped early by a failed ASSERT therefore still leaves
// later tests unaffected.
struct AssetGuard {
    ~AssetGuard() {
        auto* assets = MaxSDK::AssetManagement::IAssetManager::GetInstance();
        assets->SetResolutionFails(false);
        assets->ClearSearchPaths();
    }
};

// Loading is switched on, yet with no filename an evaluation must leave the path and the names
// empty, load nothing, and open no file. Files are counted before and after to show this.
TEST(MaxOrvBase, EvaluatingWithoutAFileListsNothingAndLoadsNothing) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    m->loadsOnRefresh = true;
    const std::int64_t opened = filesOpened();
    evaluate(m);
    EXPECT_TRUE(m->key.path.empty());
    EXPECT_TRUE(m->materialNames.empty());
    EXPECT_EQ(m->material, nullptr);
    EXPECT_EQ(filesOpened(), opened) << "no listing is asked for";
}

// Every parameter is set in the block, and one evaluation must copy each of them into the key or
// the record. color_space 34 arrives as the string ACEScg,E.
TEST(MaxOrvBase, EvaluationCopiesTheBlockIntoTheRecord) {
    TempDir dir;
    const std::wstring file = dir.writeMaterials("m.orv", {L"A", L"B"});
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", file);
    set(m, L"material_index", L"1");
    set(m, L"representation_index", L"0");
    set(m, L"texunitsize", L"2.5");
    set(m, L"flip", L"true");
    set(m, L"texrotation", L"90");
    set(m, L"texoffset", L"0.5,0,0");
    set(m, L"CacheDecoder", L"true");
    set(m, L"color_space", L"34");
    evaluate(m);
    EXPECT_EQ(m->key.path, file);
    EXPECT_EQ(m->key.materialIndex, 1);
    EXPECT_EQ(m->key.representationIndex, 0);
    EXPECT_EQ(m->key.colorSpace, "ACEScg,E");
    EXPECT_EQ(m->uvUnitSize, 2.5f);
    EXPECT_NE(m->flipV, 0);
    EXPECT_TRUE(m->cacheDecoder);
    EXPECT_EQ(m->rotationDeg, 90.0f);
    // The UV transform was rebuilt: (1, 0, 0) turns by 90 degrees, shifted by 0.5 units, into
    // millimetres, mirrored in v: first axis u * 0.5 = 1.25, second u * f * sin = -2.5.
    const VUtils::simd::Vector3f mm = m->transformUVW(VUtils::simd::Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(mm.x, 1.25f, 1e-5f);
    EXPECT_NEAR(mm.y, -2.5f, 1e-5f);
    EXPECT_EQ(m->materialNames, (std::vector<std::wstring>{L"A", L"B"}));
}

// The key takes the string of the chosen id when that string names a colour space. An id without a
// string, or with a string that is not a colour space, gives sRGB,E. The texture is evaluated
// without setting color_space.
TEST(MaxOrvBase, ColourSpaceComesFromTheStringOfTheChosenId) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    TestOrvTexture* t = o.newTexture();
    struct Case {
        const wchar_t* value;
        const char* colorSpace;
        const char* why;
    };
    const Case cases[] = {
        {L"33", "sRGB,E", "the default"},
        {L"36", "WideGamutRGB,E", "an item of the list"},
        {L"38", "P3,E", "the last item"},
        {L"99", "sRGB,E", "an id without a string"},
        {L"13", "sRGB,E", "a string that names no colour space"},
    };
    for (const Case& c : cases) {
        set(m, L"color_space", c.value);
        evaluate(m);
        EXPECT_EQ(m->key.colorSpace, c.colorSpace) << c.why;
    }
    evaluate(t);
    EXPECT_EQ(t->key.colorSpace, "sRGB,E") << "maps always decode in sRGB";
}

// Setting filename, with no evaluate in between, resets material_index to 0 and
// representation_index to -1 in both the block and the key. It also reads and lists the new file
// at once.
TEST(MaxOrvBase, ANewFileResetsTheIndicesInTheBlockAndTheKey) {
    TempDir dir;
    const std::wstring first = dir.writeMaterials("first.orv", {L"A", L"B", L"C"});
    const std::wstring second = dir.writeMaterials("second.orv", {L"D"});
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", first);
    set(m, L"material_index", L"2");
    set(m, L"representation_index", L"1");
    evaluate(m);
    // Asserted so that the resets below are measured against a key that really held index 2.
    ASSERT_EQ(m->key.materialIndex, 2);
    set(m, L"filename", second);
    EXPECT_EQ(get(m, L"material_index"), L"0");
    EXPECT_EQ(get(m, L"representation_index"), L"-1");
    EXPECT_EQ(m->key.materialIndex, 0);
    EXPECT_EQ(m->key.representationIndex, -1);
    EXPECT_EQ(m->key.path, second) << "the new file is read at once";
    EXPECT_EQ(m->materialNames, (std::vector<std::wstring>{L"D"})) << "and listed at once";
}

// Setting representation_index leaves material_index alone. Setting material_index resets
// representation_index to -1 in the block and in the key.
TEST(MaxOrvBase, AMaterialIndexResetsTheRepresentationOnly) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"representation_index", L"3");
    EXPECT_EQ(get(m, L"material_index"), L"0") << "a representation changes nothing else";
    EXPECT_EQ(get(m, L"representation_index"), L"3");
    set(m, L"material_index", L"1");
    EXPECT_EQ(get(m, L"representation_index"), L"-1");
    EXPECT_EQ(m->key.representationIndex, -1);
    EXPECT_EQ(get(m, L"material_index"), L"1");
}

// After the first listing the file is rewritten with three names, so a new listing would show up
// in the name count. Index and placement steps must keep the old two names and open nothing. A
// colour-space step lists again with exactly one open.
TEST(MaxOrvBase, TheFileIsListedAgainOnlyWhenItsPathOrColourSpaceChanges) {
    TempDir dir;
    const std::wstring file = dir.writeMaterials("m.orv", {L"A", L"B"});
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", file);
    evaluate(m);
    ASSERT_EQ(m->materialNames.size(), 2u);
    // The file changes on disk; a listing would show it.
    dir.writeMaterials("m.orv", {L"X", L"Y", L"Z"});
    struct Step {
        const wchar_t* param;
        const wchar_t* value;
        std::size_t names;
        std::int64_t opens;
        const char* why;
    };
    const Step steps[] = {
        {L"material_index", L"1", 2, 0, "a material index is no new listing"},
        {L"representation_index", L"2", 2, 0, "a representation index is no new listing"},
        {L"texunitsize", L"3", 2, 0, "placement is no new listing"},
        {L"color_space", L"35", 3, 1, "another colour space lists again"},
    };
    for (const Step& s : steps) {
        // Opens are counted as a per-step difference so that one step's opens never count toward
        // the next.
        const std::int64_t opened = filesOpened();
        set(m, s.param, s.value);
        evaluate(m);
        EXPECT_EQ(m->materialNames.size(), s.names) << s.why;
        EXPECT_EQ(filesOpened() - opened, s.opens) << s.why;
    }
    // Paths are compared exactly: on this file system a path in other letters is another file
    // (here one that does not exist), so the listing follows it.
    std::wstring upper = file;
    // Replaces the last four characters, .orv, with .ORV, leaving the rest of the path unchanged.
    upper.replace(upper.size() - 4, 4, L".ORV");
    set(m, L"filename", upper);
    evaluate(m);
    EXPECT_TRUE(m->materialNames.empty());
}

// The empty-named middle material gets unnamedMaterialName(1) instead of being skipped, so
// position 1 still stands for material index 1.
TEST(MaxOrvBase, UnnamedMaterialsAreListedUnderAPlaceholderSoPositionsStayIndices) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", dir.writeMaterials("m.orv", {L"A", L"", L"C"}));
    evaluate(m);
    EXPECT_EQ(m->materialNames, (std::vector<std::wstring>{L"A", unnamedMaterialName(1), L"C"}));
}

// A bare name resolves only through the host's search paths. The path is empty before the
// directory is added and full after it. When resolution is made to fail, both the path and the
// names are emptied again.
TEST(MaxOrvBase, AFileTheHostCannotResolveGivesAnEmptyPath) {
    AssetGuard guard;
    TempDir dir;
    const std::wstring file = dir.writeMaterials("m.orv", {L"A"});
    auto* assets = MaxSDK::AssetManagement::IAssetManager::GetInstance();
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", L"m.orv");
    evaluate(m);
    EXPECT_TRUE(m->key.path.empty()) << "a bare name that is nowhere";
    assets->AddSearchPath(dir.path());
    evaluate(m);
    EXPECT_EQ(m->key.path, file) << "found in the host's search directories";
    EXPECT_EQ(m->materialNames.size(), 1u);
    assets->SetResolutionFails(true);
    evaluate(m);
    EXPECT_TRUE(m->key.path.empty());
    EXPECT_TRUE(m->materialNames.empty());
}

// With neither the cache switch nor a render running, an evaluation ends unloaded. Either one
// keeps the material loaded. fileAsset is held exactly while the material is.
TEST(MaxOrvBase, TheRecordStaysLoadedOnlyWithTheCacheSwitchOrDuringARender) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    m->loadsOnRefresh = true;
    set(m, L"filename", dir.writeMaterials("m.orv", {L"A"}));
    struct Case {
        const wchar_t* cache;
        bool rendering;
        bool loaded;
        const char* why;
    };
    const Case cases[] = {
        {L"false", false, false, "every evaluation ends unloaded"},
        {L"true", false, true, "the cache switch keeps it"},
        {L"false", true, true, "a render shades with it"},
    };
    for (const Case& c : cases) {
        set(m, L"CacheDecoder", c.cache);
        m->renderRunning = c.rendering;
        evaluate(m);
        EXPECT_EQ(m->material != nullptr, c.loaded) << c.why;
        EXPECT_EQ(m->fileAsset.IsEmpty(), !c.loaded) << c.why << ": the asset goes with the decoded material";
    }
    // Clears the flag the last case set, so that m is not left marked as rendering.
    m->renderRunning = false;
}

// Validity is empty before the first reading and after any REFMSG_CHANGE, even from an unrelated
// target. Keys of 2 at 0 and 4 at 100 give 3 at time 50, valid only at 50. At 200, past the last
// key, the value 4 holds from 100, so the caller's [0, 1000] becomes [100, 1000].
TEST(MaxOrvBase, ValidityFollowsTheValuesReadAndEmptiesOnAnyChange) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    EXPECT_TRUE(m->validity.Empty()) << "never valid before the first reading";
    EXPECT_EQ(m->ValidityAt(0), FOREVER);
    // A change message from another target also empties it.
    Objects other;
    TestOrvMaterial* sender = other.newMaterial();
    PartID part = PART_ALL;
    m->OnReferenceChanged(FOREVER, sender, part, REFMSG_CHANGE);
    EXPECT_TRUE(m->validity.Empty());
    // Animate mode makes the two sets below create keys at times 0 and 100 instead of replacing
    // one value.
    SetAnimateMode(TRUE);
    set(m, L"texunitsize", L"2", 0);
    set(m, L"texunitsize", L"4", 100);
    SetAnimateMode(FALSE);
    EXPECT_EQ(m->ValidityAt(50), Interval(50, 50)) << "an animated value narrows it to the instant";
    EXPECT_EQ(m->uvUnitSize, 3.0f);
    Interval callers(0, 1000);
    m->UpdateAtTime(200, callers);
    EXPECT_EQ(callers, Interval(100, 1000)) << "the caller's interval is intersected";
    EXPECT_EQ(m->uvUnitSize, 4.0f);
}

// A colour space set before the first evaluation must survive a later set of another parameter and
// the evaluation itself. Setting an id outside the list stores 33 instead.
TEST(MaxOrvBase, AColourSpaceChosenBeforeTheFirstEvaluationIsKept) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"color_space", L"34");
    set(m, L"texunitsize", L"2");
    EXPECT_EQ(get(m, L"color_space"), L"34");
    evaluate(m);
    EXPECT_EQ(m->key.colorSpace, "ACEScg,E");
    // A block holding an id that is not in the list gets the first one.
    Objects fresh;
    TestOrvMaterial* n = fresh.newMaterial();
    set(n, L"color_space", L"99");
    EXPECT_EQ(get(n, L"color_space"), L"33");
}

// The cache switch is on, so the material is loaded before the reset. ResetParameters must unload
// it, empty validity, and return parameters to their defaults: reflect_subdivs 2 and an empty
// filename.
TEST(MaxOrvBase, ResetReturnsToTheDefaultsAndUnloads) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    m->loadsOnRefresh = true;
    set(m, L"filename", dir.writeMaterials("m.orv", {L"A"}));
    set(m, L"CacheDecoder", L"true");
    set(m, L"reflect_subdivs", L"9");
    evaluate(m);
    ASSERT_NE(m->material, nullptr);
    m->ResetParameters();
    EXPECT_EQ(m->material, nullptr);
    EXPECT_TRUE(m->validity.Empty());
    EXPECT_EQ(get(m, L"reflect_subdivs"), L"2");
    EXPECT_EQ(get(m, L"filename"), L"");
}

// Host queries are answered from the single block and the descriptor. Any block index gives the
// block, id 0 gives it and id 1 gives null, and reference 1 is empty.
TEST(MaxOrvBase, HostOperationsAnswerForTheBlockAndTheDescriptor) {
    Objects o;
    TestOrvTexture* t = o.newTexture();
    EXPECT_EQ(t->ClassID(), kTestTextureClassId);
    EXPECT_EQ(t->SuperClassFromDesc(), TEXMAP_SUPER_CLASS);
    EXPECT_EQ(t->NumParamBlocks(), 1);
    EXPECT_EQ(t->ParamBlockAt(5), t->pblock) << "the block whatever the index";
    EXPECT_EQ(t->ParamBlockById(0), t->pblock);
    EXPECT_EQ(t->ParamBlockById(1), nullptr);
    EXPECT_EQ(t->GetReference(1), nullptr);
    // A target that is not a block leaves reference 0 empty.
    Objects other;
    IParamBlock2* block = t->pblock;
    // Reference 0 set to a material, which is not a block, leaves pblock null. Setting it back to
    // the kept block restores it.
    t->SetReference(0, other.newMaterial());
    EXPECT_EQ(t->pblock, nullptr);
    t->SetReference(0, block);
    EXPECT_EQ(t->pblock, block);
}

TEST(MaxOrvBase, TheTextureIdLandsInTheRecord) {
    Objects o;
    TestOrvTexture* t = o.newTexture();
    set(t, L"texture_id", L"8");
    evaluate(t);
    EXPECT_EQ(t->textureId, 8);
}

// A stream whose only chunk has an unknown id, and an empty stream, both load with IO_OK. The name
// and the G-buffer id keep their defaults.
TEST(MaxOrvBase, LoadingAStreamWithoutItsChunkKeepsTheDefaults) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    MemorySave out;
    out.BeginChunk(0x1234);
    const int junk = 5;
    ULONG n = 0;
    out.Write(&junk, sizeof(junk), &n);
    out.EndChunk();
    MemoryLoad in(out.bytes());
    EXPECT_EQ(m->Load(&in), IO_OK);
    EXPECT_EQ(m->GetName().str(), L"");
    EXPECT_EQ(m->GetGBufID(), 0);
    MemoryLoad empty({});
    EXPECT_EQ(m->Load(&empty), IO_OK);
}

// Save must write exactly one kMaxOrvChunk. When writes fail from the first or from the second one
// on, Save returns IO_ERROR and still closes its own chunk, leaving only the host's outer chunk
// open, at depth 1.
TEST(MaxOrvBase, SavingWritesOneChunkAndClosesItAlsoAfterAFailedWrite) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    m->SetName(L"named");
    MemorySave out;
    ASSERT_EQ(m->Save(&out), IO_OK);
    MemoryLoad in(out.bytes());
    ASSERT_EQ(in.OpenChunk(), IO_OK);
    EXPECT_EQ(in.CurChunkID(), kMaxOrvChunk);
    in.CloseChunk();
    // IO_END after closing the first chunk shows that no second chunk follows it.
    EXPECT_EQ(in.OpenChunk(), IO_END) << "exactly one chunk of its own";

    for (int failing = 1; failing <= 2; ++failing) {
        MemorySave broken;
        broken.BeginChunk(0x1001);  // the host's chunk around the object
        broken.failWritesFrom(failing);
        EXPECT_EQ(m->Save(&broken), IO_ERROR) << "write " << failing;
        EXPECT_EQ(broken.openChunkDepth(), 1) << "write " << failing << ": the object closed its chunk";
    }
}

} // namespace
