// A scene saved and loaded through max-host gives back every parameter, the host's data and, after
// evaluation, the record's key; loading and cloning send no parameter change (which would reset
// material_index).
#include "MaxFixtures.h"

#include <maxsdk/ioapi.h>

#include <cstring>

namespace {

using namespace maxfixtures;

std::vector<std::wstring> allValues(MtlBase* object) {
    std::vector<std::wstring> values;
    IParamBlock2* b = blockOf(object);
    for (int i = 0; i < b->NumParams(); ++i) values.push_back(maxhost::formatParam(b, b->GetDesc()->ParamAt(i), 0));
    return values;
}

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

// Sets the stored number of parameter `id` in every block of a saved scene (as an older scene
// may hold a value the range no longer allows).
void patchNumber(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, ParamID id, double value) {
    for (std::size_t at = begin; at + 6 <= end;) {
        const unsigned chunk = bytes[at] | (bytes[at + 1] << 8);
        std::uint32_t length = 0;
        std::memcpy(&length, &bytes[at + 2], 4);
        const std::size_t payload = at + 6;
        if (chunk == 0x0110) {
            std::int16_t stored = 0;
            std::memcpy(&stored, &bytes[payload], 2);
            if (stored == id) std::memcpy(&bytes[payload + 6], &value, sizeof(value));
        } else if (chunk == 0x1000 || chunk == 0x1001 || chunk == 0x1003) {
            patchNumber(bytes, payload, payload + length, id, value);
        }
        at = payload + length;
    }
}

TEST(MaxOrvScenes, SaveThenLoadGivesBackEveryParameterAndTheKey) {
    TempDir dir;
    const std::wstring file = dir.writeMaterials("scene.orv", {L"A", L"B", L"C"});
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    TestOrvTexture* t = o.newTexture();
    m->SetName(L"Car paint");
    m->SetGBufID(3);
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
    SetAnimateMode(TRUE);
    set(m, L"texunitsize", L"4", 160);
    SetAnimateMode(FALSE);
    evaluate(m);
    evaluate(t);

    IOResult saved = IO_ERROR;
    const std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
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
    EXPECT_EQ(get(m2, L"texunitsize", 80), L"3.25") << "animation keys too";
    EXPECT_EQ(m2->GetName().str(), L"Car paint");
    EXPECT_EQ(m2->GetGBufID(), 3);
    EXPECT_TRUE(m2->validity.Empty());
    evaluate(m2);
    evaluate(t2);
    expectSameRecord(*m2, *m);
    expectSameRecord(*t2, *t);
    EXPECT_EQ(m2->key.materialIndex, 2);
    EXPECT_EQ(m2->key.colorSpace, "AdobeRGB,E");
    EXPECT_EQ(m2->worldUnitSize, 10.0f);
    EXPECT_EQ(m2->reflectSubdivs, 7);
    EXPECT_EQ(m2->gbufferOverride, 5);
    EXPECT_FALSE(m2->displacementScaleBy);
    EXPECT_EQ(t2->textureId, 8);
    EXPECT_EQ(m2->materialNames, m->materialNames);
}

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
    EXPECT_NE(blockOf(copy), blockOf(m));
    EXPECT_TRUE(copy->validity.Empty());
    EXPECT_EQ(copy->material, nullptr);
}

TEST(MaxOrvScenes, AZeroUnitSizeFromAnOlderSceneIsReadAsTheSmallestSize) {
    Objects o;
    TestOrvMaterial* m = o.newMaterial();
    IOResult saved = IO_ERROR;
    std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
    patchNumber(bytes, 0, bytes.size(), kTexUnitSize, 0.0);
    patchNumber(bytes, 0, bytes.size(), kWorldUnitSize, 0.0);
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

} // namespace
