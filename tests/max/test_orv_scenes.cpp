// The shipped "Orv Material" and "Orv Texture" as a scene holds them: saved to bytes and loaded
// back by another scene, a damaged chunk of their own, copies, the viewport handle's end, and
// their dialogs in max-host's material editor.
#include "OrvPluginFixtures.h"
#include "SavedSceneBytes.h"

#include <OrvDecoding/OrvDecoding.h>
#include <maxhost/materialeditor.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/texdisplay.h>
#include <vraymax/shadecontext.h>
#include <vrayhost/renderhost.h>
#include <winapi/dialogs.h>
#include <winapi/userinput.h>
#include <winapi/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orvplugin;

std::vector<std::wstring> allValues(MtlBase* object) {
    std::vector<std::wstring> values;
    IParamBlock2* b = object->ParamBlockAt(0);
    for (int i = 0; i < b->NumParams(); ++i) values.push_back(maxhost::formatParam(b, b->GetDesc()->ParamAt(i), 0));
    return values;
}

void expectSameKey(const OrvData& a, const OrvData& b, const char* what) {
    EXPECT_TRUE(a.key == b.key) << what;
    EXPECT_EQ(a.key.path, b.key.path) << what;
    EXPECT_EQ(a.key.colorSpace, b.key.colorSpace) << what;
    EXPECT_EQ(a.uvUnitSize, b.uvUnitSize) << what;
    EXPECT_EQ(a.flipV, b.flipV) << what;
    EXPECT_EQ(a.rotationDeg, b.rotationDeg) << what;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a.offset[c], b.offset[c]) << what;
}

// Chunks of a saved stream: id, where the header starts, payload size. Walks into the scene,
// its entries and their data, where the objects' own chunks are.
struct Chunk {
    unsigned id;
    std::size_t at;
    std::uint32_t length;
};

void listChunks(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, std::vector<Chunk>& out) {
    for (std::size_t at = begin; at + 6 <= end;) {
        const unsigned id = bytes[at] | (bytes[at + 1] << 8);
        std::uint32_t length = 0;
        std::memcpy(&length, &bytes[at + 2], 4);
        out.push_back({id, at, length});
        if (id == 0x1000 || id == 0x1001 || id == 0x1003 || id == 0x4000) listChunks(bytes, at + 6, at + 6 + length, out);
        at += 6 + length;
    }
}

// Every parameter of both classes away from its default, saved and loaded by a scene of the
// same module: the blocks, names and G-buffer ids come back, and evaluation gives the same key.
TEST(OrvPluginScenes, SaveThenLoadGivesBackEveryParameter) {
    const std::wstring path = writeMaterial("scene.orv", {});
    Objects o;
    MaxOrvMaterial* m = o.newMaterial();
    MaxOrvTexture* t = o.newTexture();
    m->SetName(L"Car paint");
    m->SetGBufID(3);
    t->SetName(L"Paint colour");
    for (MtlBase* object : {static_cast<MtlBase*>(m), static_cast<MtlBase*>(t)}) {
        set(object, L"filename", path);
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
    evaluate(m);
    evaluate(t);

    IOResult saved = IO_ERROR;
    const std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
    maxhost::Scene loaded({&module()});
    std::string error;
    ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
    ASSERT_EQ(loaded.rootCount(), 2);
    auto* m2 = static_cast<MaxOrvMaterial*>(maxhost::asMtl(loaded.root(0)));
    auto* t2 = static_cast<MaxOrvTexture*>(maxhost::asTexmap(loaded.root(1)));
    ASSERT_NE(m2, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(allValues(m2), allValues(m));
    EXPECT_EQ(allValues(t2), allValues(t));
    EXPECT_EQ(m2->GetName().str(), L"Car paint");
    EXPECT_EQ(t2->GetName().str(), L"Paint colour");
    EXPECT_EQ(m2->GetGBufID(), 3);
    evaluate(m2);
    evaluate(t2);
    expectSameKey(*m2, *m, "material");
    expectSameKey(*t2, *t, "texture");
    EXPECT_EQ(m2->reflectSubdivs, 7);
    EXPECT_EQ(m2->worldUnitSize, 10.0f);
    EXPECT_EQ(m2->key.colorSpace, "AdobeRGB,E");
    EXPECT_EQ(t2->textureId, 8);
}

// A scene saved with `reflect_subdivs` 65536, outside the block's range of 1 to 100: the block
// keeps it, the material reads 100, and its render asks for 100 squared glossy samples per
// shading point instead of 65536 squared (held at 2^31 - 1), which no render finishes.
TEST(OrvPluginScenes, SubdivisionsOutsideTheRangeFromASceneRenderAtTheLimit) {
    Objects o;
    set(o.newMaterial(), L"filename", writeMaterial("subdivs.orv", {}));
    IOResult saved = IO_ERROR;
    std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
    ASSERT_EQ(saved, IO_OK);
    savedscene::patchNumber(bytes, kReflectSubdivs, 65536);
    maxhost::Scene loaded({&module()});
    std::string error;
    ASSERT_EQ(loaded.loadFromBytes(bytes, error), IO_OK) << error;
    auto* m = static_cast<MaxOrvMaterial*>(maxhost::asMtl(loaded.root(0)));
    ASSERT_NE(m, nullptr);
    IParamBlock2* block = m->ParamBlockAt(0);
    EXPECT_EQ(maxhost::formatParam(block, *maxhost::findParam(block, L"reflect_subdivs"), 0), L"65536");
    evaluate(m);
    EXPECT_EQ(m->reflectSubdivs, 100);

    vrayhost::RenderHost core{vrayhost::Scene{}, vrayhost::RenderOptions{}};
    m->renderStart(0, &core);
    VUtils::VRayContext rc = contextFromAbove(&core);
    VRayShadeContext sc(rc);
    VUtils::BSDFSampler* bsdf = m->acquireBSDF(rc);
    ASSERT_NE(bsdf, nullptr);
    ASSERT_NE(bsdf->getBRDF(0), nullptr);
    EXPECT_EQ(bsdf->getBRDF(0)->getNumSamples(rc), 100 * 100);
    m->returnBSDF(rc, bsdf);
    m->renderFinish(&core);
}

// The objects' own chunk holds the host's data (name, G-buffer id); a read inside it that fails
// fails the load of the scene, and the scene keeps what it had.
TEST(OrvPluginScenes, AFailedReadInTheirOwnChunkFailsTheLoad) {
    for (int which = 0; which < 2; ++which) {
        Objects o;
        MtlBase* object = which == 0 ? static_cast<MtlBase*>(o.newMaterial()) : static_cast<MtlBase*>(o.newTexture());
        object->SetGBufID(9);
        IOResult saved = IO_ERROR;
        std::vector<std::uint8_t> bytes = o.scene.saveToBytes(saved);
        ASSERT_EQ(saved, IO_OK);
        // The G-buffer id (chunk 0x0210, four bytes) inside the objects' own chunk 0x4000 is cut
        // to two bytes: its read fails though every chunk around it is whole.
        std::vector<Chunk> chunks;
        listChunks(bytes, 0, bytes.size(), chunks);
        const auto own = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.id == 0x4000; });
        ASSERT_NE(own, chunks.end());
        const auto gbuffer = std::find_if(own, chunks.end(), [](const Chunk& c) { return c.id == 0x0210; });
        ASSERT_NE(gbuffer, chunks.end());
        ASSERT_EQ(gbuffer->length, 4u);
        const std::uint32_t cut = 2;
        std::memcpy(&bytes[gbuffer->at + 2], &cut, 4);
        bytes.erase(bytes.begin() + std::ptrdiff_t(gbuffer->at + 6 + cut), bytes.begin() + std::ptrdiff_t(gbuffer->at + 6 + 4));
        // The chunks that hold it shrink by the two bytes.
        for (const Chunk& c : chunks) {
            if (c.at < gbuffer->at && gbuffer->at < c.at + 6 + c.length) {
                const std::uint32_t shorter = c.length - 2;
                std::memcpy(&bytes[c.at + 2], &shorter, 4);
            }
        }
        maxhost::Scene target({&module()});
        MtlBase* kept = target.create(which == 0 ? static_cast<ClassDesc*>(materialDesc()) : textureDesc());
        std::string error;
        EXPECT_EQ(target.loadFromBytes(bytes, error), IO_ERROR) << (which == 0 ? "material" : "texture");
        ASSERT_EQ(target.rootCount(), 1);
        EXPECT_EQ(target.rootMtlBase(0), kept);
    }
}

// A copy of the texture map keeps its output amount with its parameters.
TEST(OrvPluginScenes, ACopiedTextureMapKeepsItsOutputAmount) {
    Objects o;
    MaxOrvTexture* t = o.newTexture();
    set(t, L"texture_id", L"3");
    t->outputAmount = 0.375f;
    RemapDir remap;
    auto* copy = static_cast<MaxOrvTexture*>(static_cast<Texmap*>(t->Clone(remap)));
    ASSERT_NE(copy, nullptr);
    o.scene.add(copy);
    EXPECT_EQ(copy->outputAmount, 0.375f);
    EXPECT_EQ(allValues(copy), allValues(t));
    EXPECT_NE(copy->ParamBlockAt(0), t->ParamBlockAt(0));
}

// The handle of the viewport texture goes with the material.
TEST(OrvPluginScenes, TheViewportHandleIsDeletedWithTheMaterial) {
    struct CountedHandle : TexHandle {
        explicit CountedHandle(int& deleted) : deleted(deleted) {}
        DWORD_PTR GetHandle() override { return 0x77; }
        void DeleteThis() override {
            ++deleted;
            delete this;
        }
        int& deleted;
    };
    struct Maker : TexHandleMaker {
        TexHandle* CreateHandle(BITMAPINFO* bitmap, int, int) override {
            std::free(bitmap);
            ++made;
            return new CountedHandle(deleted);
        }
        int Size() override { return 4; }
        int made = 0, deleted = 0;
    } maker;
    {
        Objects o;
        MaxOrvMaterial* m = o.newMaterial();
        set(m, L"filename", writeMaterial("handle.orv", {}));
        evaluate(m);
        ASSERT_NE(m->ActiveViewportTexture(0, maker), DWORD_PTR(0));
        ASSERT_EQ(maker.made, 1);
        EXPECT_EQ(maker.deleted, 0);
    }   // the scene goes, and the material with it
    EXPECT_EQ(maker.deleted, 1);
}

std::int64_t decodersCreated() { return orv::decoding::v1_9::orvGetCounters().textureDecodersCreated; }

// Choosing another file starts over at its first material and best representation: on the way
// nothing decodes the material or representation the previous file had selected. The decoders
// made while choosing are counted against the same choice on a fresh material.
TEST(OrvPluginScenes, ChoosingAFileDecodesOnlyWhatItSelects) {
    const std::wstring first = writeMaterials("choose-a.orv", 2, 2);
    const std::wstring second = writeMaterials("choose-b.orv", 2, 2);
    Objects o;
    MaxOrvMaterial* fresh = o.newMaterial();
    std::int64_t before = decodersCreated();
    set(fresh, L"filename", second);
    const std::int64_t decodesOfTheChoice = decodersCreated() - before;
    ASSERT_GT(decodesOfTheChoice, 0) << "the material shows the chosen file at once";

    MaxOrvMaterial* m = o.newMaterial();
    set(m, L"filename", first);
    set(m, L"material_index", L"1");
    set(m, L"representation_index", L"1");
    evaluate(m);
    before = decodersCreated();
    set(m, L"filename", second);
    EXPECT_EQ(decodersCreated() - before, decodesOfTheChoice);
    EXPECT_EQ(m->key.materialIndex, 0);
    EXPECT_EQ(m->key.representationIndex, -1);
}

// Choosing a file with the file rollout's button, as the user does, while the previous file had
// its second material and representation 0 selected: the material decodes the new file's best
// representation once, there and then, and nothing else (not the representation 0 the block
// held, not the best one a second time at the next evaluation). The map decodes once at its
// next evaluation. Each of these SVBRDF representations decodes with one texture decoder.
TEST(OrvPluginScenes, ChoosingAFileWithTheButtonDecodesTheBestRepresentationOnce) {
    const std::wstring first = writeMaterials("button-a.orv", 2, 2);
    const std::wstring second = writeMaterials("button-b.orv", 2, 2);
    Objects o;
    MaxOrvMaterial* material = o.newMaterial();
    MaxOrvTexture* texture = o.newTexture();
    const struct {
        MtlBase* object;
        const OrvData* record;
        std::int64_t decodesWhenChosen;
        const char* why;
    } cases[] = {{material, material, 1, "the material shows the chosen file at once"},
                 {texture, texture, 0, "the map loads at its evaluation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        maxhost::MaterialEditor editor;
        ASSERT_NE(editor.open(c.object), nullptr);
        win::answerNextOpenFileDialog(first);
        win::user::clickButton(editor.control(L"Orv File", 1001));
        editor.refresh();
        ASSERT_TRUE(win::user::selectComboItem(editor.control(L"Orv File", 1002), 1));
        set(c.object, L"representation_index", L"0");
        evaluate(c.object);
        editor.refresh();

        const std::int64_t before = decodersCreated();
        win::answerNextOpenFileDialog(second);
        win::user::clickButton(editor.control(L"Orv File", 1001));
        EXPECT_EQ(decodersCreated() - before, c.decodesWhenChosen);
        editor.refresh();
        evaluate(c.object);
        EXPECT_EQ(decodersCreated() - before, 1);
        EXPECT_EQ(c.record->key.path, second);
        EXPECT_EQ(c.record->key.materialIndex, 0);
        EXPECT_EQ(c.record->key.representationIndex, -1);
    }
}

// Both classes' dialogs in the material editor: the rollouts open from the module's resources,
// the file chosen with the dialog's button reaches the block, and the lists follow the file.
TEST(OrvPluginScenes, DialogsOpenAndChooseAFile) {
    const std::wstring path = writeMaterial("dialog.orv", {});
    Objects o;
    MaxOrvMaterial* m = o.newMaterial();
    MaxOrvTexture* t = o.newTexture();
    for (MtlBase* object : {static_cast<MtlBase*>(m), static_cast<MtlBase*>(t)}) {
        maxhost::MaterialEditor editor;
        ASSERT_NE(editor.open(object), nullptr);
        const auto& rollups = editor.rollups();
        ASSERT_FALSE(rollups.empty());
        EXPECT_EQ(rollups[0].title, L"Orv File");
        EXPECT_NE(editor.rollup(L"UV Coordinates"), nullptr);
        HWND shown = editor.control(L"Orv File", 1000);
        ASSERT_NE(shown, nullptr);
        win::answerNextOpenFileDialog(path);
        win::user::clickButton(editor.control(L"Orv File", 1001));
        EXPECT_EQ(maxhost::formatParam(object->ParamBlockAt(0), *maxhost::findParam(object->ParamBlockAt(0), L"filename"), 0),
                  path);
        editor.refresh();
        EXPECT_EQ(shown->text, L"dialog.orv");
        HWND materials = editor.control(L"Orv File", 1002);
        ASSERT_NE(materials, nullptr);
        ASSERT_EQ(materials->items.size(), 1u);
        EXPECT_EQ(materials->items[0].text, L"Test");
    }
}

} // namespace
