// A scene saved and loaded through max-host gives back every parameter, the host's data and, after
// evaluation, the record's key; loading and cloning send no parameter change (which would reset
// material_index).
#include "MaxFixtures.h"
#include "SavedSceneBytes.h"

#include <maxsdk/ioapi.h>

#include <limits>

namespace {

using namespace maxfixtures;

// Formats the value at time 0 of every parameter in block index order. Two objects of one class
// then give vectors that line up entry by entry, and they compare equal only if each parameter
// formats the same.
std::vector<std::wstring> allValues(MtlBase* object) {
    std::vector<std::wstring> values;
    IParamBlock2* b = blockOf(object);
    for (int i = 0; i < b->NumParams(); ++i) values.push_back(maxhost::formatParam(b, b->GetDesc()->ParamAt(i), 0));
    return values;
}

// Compares what evaluation derived, not the block, so both records must have been evaluated first.
// The key is checked both with == and field by field.
void expectSameRecord(const OrvData& a, const OrvData& b) {
    EXPECT_TRUE(a.key == b.key);
    EXPECT_EQ(a.key.path, b.key.path) << "exactly, not only equal ignoring case";
    EXPECT_EQ(a.key.colorSpace, b.key.colorSpace);
    EXPECT_EQ(a.uvUnitSize, b.uvUnitSize);
    EXPECT_EQ(a.flipV, b.flipV);
    EXPECT_EQ(a.cacheDecoder, b.cacheDecoder);
    EXPECT_EQ(a.rotationDeg, b.rotationDeg);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a.offset[c], b.offset[c]);
}

// Builds a material and a texture map with the same shared parameters and some values only the
// material has. It adds one animation key, then evaluates both, saves the scene to bytes and loads
// it into a new scene that knows only testModule's classes.
TEST(MaxOrvScenes, SaveThenLoadGivesBackEveryParameterAndTheKey) {
    TempDir dir;
    const std::wstring file = dir.writeMaterials("scene.orv", {L"A", L"B", L"C"});
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    TestOrvTexture* t = o.newTexture();
    m->SetName(L"Car paint");
    m->SetGBufID(3);
    // Both objects are walked as MtlBase, so the parameters their blocks share are set through one
    // path.
    for (MtlBase* object : {static_cast<MtlBase*>(m), static_cast<MtlBase*>(t)}) {
        set(object, L"filename", file);
        set(object, L"material_index", L"2");
        set(object, L"representation_index", L"0");
        set(object, L"texunitsize", L"2.5");
        set(object, L"flip", L"true");
        set(object, L"texrotation", L"33.25");
        set(object, L"texoffset", L"1.5,-2,0.125");
        set(object, L"CacheDecoder", L"true");
    }
    set(m, L"displacement", L"true");
    set(m, L"displacement_scale_by", L"false");
    set(m, L"displacement_scale_factor", L"3.5");
    set(m, L"worldunitsize", L"10");
    set(m, L"reflect_subdivs", L"7");
    set(m, L"GBufferID", L"5");
    set(m, L"DeactivateAlpha", L"true");
    set(m, L"color_space", L"35");
    set(t, L"texture_id", L"8");
    // With animate mode on, the set at time 160 creates a key instead of replacing the constant
    // value.
    SetAnimateMode(TRUE);
    set(m, L"texunitsize", L"4", 160);
    // Animate mode is global state, so it is switched off again before any other parameter is
    // touched.
    SetAnimateMode(FALSE);
    // Evaluation fills the record fields (key, unit size, flip, rotation, offset) that the loaded
    // copies are compared with.
    evaluate(m);
    evaluate(t);

    // Starts as IO_ERROR so that a save which never reports a result fails the assertion.
    IOResult saved = IO_ERROR;
    const std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
    // The material was created first, so the assertions below expect it as root 0 and the texture
    // map as root 1.
    maxhost::Scene loaded({&testModule()});
    std::string error;
    ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
    ASSERT_EQ(loaded.rootCount(), 2);
    auto* m2 = static_cast<TestOrvMaterial*>(maxhost::asMtl(loaded.root(0)));
    auto* t2 = static_cast<TestOrvTexture*>(maxhost::asTexmap(loaded.root(1)));
    ASSERT_NE(m2, nullptr);
    ASSERT_NE(t2, nullptr);

    EXPECT_EQ(allValues(m2), allValues(m)) << "material_index survives: loading sent no change";
    EXPECT_EQ(allValues(t2), allValues(t));
    // Time 80 is halfway from 0 to 160, so the expected value is the midpoint of 2.5 and 4: (2.5 +
    // 4) / 2 = 3.25.
    EXPECT_EQ(get(m2, L"texunitsize", 80), L"3.25") << "animation keys too";
    EXPECT_EQ(m2->GetName().str(), L"Car paint");
    EXPECT_EQ(m2->GetGBufID(), 3);
    // An empty validity means nothing has been built from the loaded block yet, so the record is
    // rebuilt by evaluate before it is compared.
    EXPECT_TRUE(m2->validity.Empty());
    evaluate(m2);
    evaluate(t2);
    expectSameRecord(*m2, *m);
    expectSameRecord(*t2, *t);
    // Index 2 is the third of the materials A, B and C written to the file. A change message
    // during load would have reset it.
    EXPECT_EQ(m2->key.materialIndex, 2);
    EXPECT_EQ(m2->key.colorSpace, "AdobeRGB,E");
    EXPECT_EQ(m2->worldUnitSize, 10.0f);
    EXPECT_EQ(m2->reflectSubdivs, 7);
    EXPECT_EQ(m2->gbufferOverride, 5);
    EXPECT_FALSE(m2->displacementScaleBy);
    EXPECT_EQ(t2->textureId, 8);
    // Both objects name the same file, so the lists read from it must match.
    EXPECT_EQ(m2->materialNames, m->materialNames);
}

// Clone must copy the block rather than share it, and it must send no change message. The copy
// therefore stays unevaluated.
TEST(MaxOrvScenes, CloneKeepsEveryParameterWithoutMessages) {
    TempDir dir;
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    set(m, L"filename", dir.writeMaterials("m.orv", {L"A", L"B"}));
    set(m, L"material_index", L"1");
    set(m, L"representation_index", L"0");
    RemapDir remap;
    auto* copy = static_cast<TestOrvMaterial*>(static_cast<Mtl*>(m->Clone(remap)));
    ASSERT_NE(copy, nullptr);
    o.scene.add(copy);
    EXPECT_EQ(allValues(copy), allValues(m));
    // Different block pointers show the block was cloned. A shared block would make a set on one
    // object change the other.
    EXPECT_NE(blockOf(copy), blockOf(m));
    EXPECT_TRUE(copy->validity.Empty());
    // Nothing has been built for the copy, since neither evaluation nor a change message reached
    // it.
    EXPECT_EQ(copy->material, nullptr);
}

TEST(MaxOrvScenes, AZeroUnitSizeFromAnOlderSceneIsReadAsTheSmallestSize) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    IOResult saved = IO_ERROR;
    std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
    // Rewrites the saved number in the bytes directly, bypassing set(), as a scene from an older
    // release could hold it.
    savedscene::patchNumber(bytes, kTexUnitSize, 0.0);
    savedscene::patchNumber(bytes, kWorldUnitSize, 0.0);
    maxhost::Scene loaded({&testModule()});
    std::string error;
    ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
    auto* m2 = static_cast<TestOrvMaterial*>(maxhost::asMtl(loaded.root(0)));
    EXPECT_EQ(get(m2, L"texunitsize"), L"0") << "the block keeps what the scene holds";
    evaluate(m2);
    EXPECT_EQ(m2->uvUnitSize, kMinUnitSize);
    EXPECT_EQ(m2->worldUnitSize, kMinUnitSize);
    (void)m;
}

// What evaluation made of a parameter: the field it lands in.
double readValue(TestOrvMaterial* m, ParamID id) {
    // Widens each field to double so that one table can hold float and int expectations. The int
    // fields convert exactly.
    switch (id) {
    case kTexUnitSize: return m->uvUnitSize;
    case kTexRotation: return m->rotationDeg;
    case kWorldUnitSize: return m->worldUnitSize;
    case kDisplacementScaleFactor: return m->displacementScaleFactor;
    case kReflectSubdivs: return m->reflectSubdivs;
    case kGBufferId: return m->gbufferOverride;
    // An id with no field here is a mistake in the case table, so the test fails instead of
    // comparing with 0.
    default: ADD_FAILURE() << "no field for parameter " << id; return 0.0;
    }
}

// A scene may hold values outside the ranges of the block: one saved by an older release, by a
// script, or damaged. The block keeps what the scene holds; evaluation reads each ranged value at
// the nearest end of its range, so the renderer never sees it. The ends are those of the table
// the block is made from, in single precision for floats.
TEST(MaxOrvScenes, RangedValuesFromASceneAreReadWithinTheirRange) {
    // Only float parameters can hold NaN, so the third scene lists just the four float parameters.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ParamID id;
        double stored;
        // Float lower ends are written as double(1e-6f), because the float field holds 1e-6
        // rounded to single precision, which differs from the double 1e-6.
        double read;
        const char* why;
    };
    // One scene per list: every ranged parameter above its range, below it, not a number.
    const std::vector<std::vector<Case>> scenes = {
        {{kReflectSubdivs, 65536, 100, "squared, 2^31-1 glossy samples per shading point"},
         {kGBufferId, 131073, 131072, "past the largest G-buffer id"},
         {kTexUnitSize, 1e6, 1000, "a metre per UV unit"},
         {kWorldUnitSize, 5000, 1000, "five metres per scene unit"},
         {kDisplacementScaleFactor, 1e9, 1000, "a relief a billion times its height"},
         {kTexRotation, 720, 360, "two turns"}},
        {{kReflectSubdivs, 0, 1, "no glossy sample at all"},
         {kGBufferId, -5, -1, "negative ids other than -1 mean nothing"},
         {kTexUnitSize, -2, double(1e-6f), "a negative size mirrors and divides"},
         {kWorldUnitSize, 0, double(1e-6f), "zero divides"},
         {kDisplacementScaleFactor, -3, 0, "an inverted relief"},
         {kTexRotation, -90, 0, "a negative angle"}},
        {{kTexUnitSize, nan, double(1e-6f), "not a size"},
         {kWorldUnitSize, nan, double(1e-6f), "not a size"},
         {kDisplacementScaleFactor, nan, 0, "would displace every point by NaN"},
         {kTexRotation, nan, 0, "would turn every UV into NaN"}},
    };
    // A scene holds one value per parameter, so above, below and NaN each need their own freshly
    // saved scene.
    for (const std::vector<Case>& cases : scenes) {
        Objects o;
        o.newMaterial();
        o.newTexture();
        IOResult saved = IO_ERROR;
        std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
        ASSERT_EQ(saved, IO_OK);
        // Every case of the list is patched into the same bytes before a single load.
        for (const Case& c : cases) savedscene::patchNumber(bytes, c.id, c.stored);
        maxhost::Scene loaded({&testModule()});
        std::string error;
        ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
        auto* m = static_cast<TestOrvMaterial*>(maxhost::asMtl(loaded.root(0)));
        auto* t = static_cast<TestOrvTexture*>(maxhost::asTexmap(loaded.root(1)));
        ASSERT_NE(m, nullptr);
        ASSERT_NE(t, nullptr);
        evaluate(m);
        evaluate(t);
        for (const Case& c : cases) {
            EXPECT_EQ(readValue(m, c.id), c.read) << "parameter " << c.id << " stored as " << c.stored << ": " << c.why;
            // The texture map reads the parameters both blocks share in the same way.
            if (c.id == kTexUnitSize || c.id == kTexRotation) {
                // The texture fields are float. float(c.read) turns double(1e-6f) back into
                // exactly 1e-6f, so EXPECT_EQ can be exact.
                const float read = c.id == kTexUnitSize ? t->uvUnitSize : t->rotationDeg;
                EXPECT_EQ(read, float(c.read)) << "texture map, parameter " << c.id << ": " << c.why;
            }
        }
    }
}

} // namespace
