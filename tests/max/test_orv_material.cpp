// The material "Orv Material" through max-host: preview values, viewport texture and handle,
// displacement, requirement flags, shading for other renderers, the G-buffer id around a render,
// key and parameter changes while rendering, and where the tangent frames of its BSDFs get their
// derivatives.
#include "OrvPluginFixtures.h"

#include <OrvDecoding/OrvDecoding.h>
#include <bsdf/OrvSvbrdfBSDF.h>
#include <maxsdk/shadecontext.h>
#include <maxsdk/texdisplay.h>
#include <vray/ids.h>
#include <vray/renderer.h>
#include <vraymax/shadecontext.h>
#include <vrayhost/hitsurface.h>
#include <vrayhost/renderhost.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace orvplugin;

// Returns a texel generator that gives v for any texel, so the written texture is uniform and its
// mean, which the preview reads, is exactly v.
auto constant(float v) {
    return [v](std::uint32_t, std::uint32_t, std::uint32_t) { return v; };
}

// Reads the decoder's running count of opened files; tests take it before and after an edit, and
// an unchanged count shows the edit reused the loaded material instead of reopening the file.
std::int64_t filesOpened() { return orv::decoding::v1_9::orvGetCounters().filesOpened; }

// A minimal renderer for calling renderStart and renderFinish without a scene: it reports four
// render threads and gives no log sink.
class TestRenderer : public VUtils::VRayRenderer {
public:
    int renderThreadCount() const override { return 4; }
    VUtils::LogSink* logSink() const override { return nullptr; }
};

// A viewport handle that carries a fixed value, so tests can compare what the material hands back;
// it is created with new by the makers below, so DeleteThis deletes itself.
class TestHandle : public TexHandle {
public:
    explicit TestHandle(DWORD_PTR value) : value_(value) {}
    DWORD_PTR GetHandle() override { return value_; }
    void DeleteThis() override { delete this; }

private:
    DWORD_PTR value_;
};

class TestHandleMaker : public TexHandleMaker {
public:
    // Frees the bitmap it is given, as the maker takes it over, and numbers handles from 0x1001
    // upward so each is distinct and non-zero; made counts how many handles the material asked
    // for.
    TexHandle* CreateHandle(BITMAPINFO* bitmap, int, int) override {
        std::free(bitmap);
        ++made;
        return new TestHandle(0x1000 + made);
    }
    int Size() override { return 8; }
    int made = 0;
};

// With no file name the material has nothing decoded: the preview shows pure red diffuse and fixed
// defaults, and with no viewport texture ActiveViewportTexture answers 0 as the handle.
TEST(OrvMaterialPreview, NothingLoadedShowsRed) {
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    evaluate(m);
    EXPECT_EQ(m->PreviewDiffuseColor(0, FALSE), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m->PreviewSpecularColor(0, FALSE), Color());
    EXPECT_EQ(m->PreviewAmbientColor(0, FALSE), Color());
    EXPECT_EQ(m->PreviewGlossiness(0, FALSE), 5.0f);
    EXPECT_EQ(m->PreviewSpecularLevel(0, FALSE), 100.0f);
    EXPECT_EQ(m->PreviewTransparency(0, FALSE), 0.0f);
    EXPECT_EQ(m->PreviewWireSize(0, FALSE), 0.0f);
    EXPECT_EQ(m->viewportTexture, nullptr);
    TestHandleMaker maker;
    EXPECT_EQ(m->ActiveViewportTexture(0, maker), DWORD_PTR(0));
}

// The preview glossiness is 5 divided by the roughness, with the roughness floored at 1e-3: a lobe
// of 0.25 gives 5 / 0.25 = 20, and a lobe of 0 is raised to 1e-3, giving 5000 instead of a
// division by zero.
TEST(OrvMaterialPreview, GlossinessFromRoughnessStaysFinite) {
    struct Case {
        const char* why;
        float lobe;  // the preview roughness is the lobe texture's mean
        float glossiness;
    };
    const Case cases[] = {
        {"5 / 0.25", 0.25f, 20.0f},
        {"a smooth lobe is floored at roughness 1e-3", 0.0f, 5000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The lobe value goes into the file name, so each case writes its own file.
        const std::wstring file = writeMaterial(std::string("lobe") + std::to_string(c.lobe) + ".orv",
                                                {{"SpecularLobe", 2, 2, 2, 10.0f, 10.0f, constant(c.lobe)}});
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        set(m, L"filename", file);
        evaluate(m);
        // The tolerance is relative, 1e-5 of the expected value, so 5000 is allowed 0.05 and 20 is
        // allowed 0.0002.
        EXPECT_NEAR(m->PreviewGlossiness(0, FALSE), c.glossiness, c.glossiness * 1e-5f);
        // A file with only a lobe texture still previews the 0.25 grey diffuse that the written
        // material carries without a diffuse texture.
        EXPECT_EQ(m->PreviewDiffuseColor(0, FALSE), Color(0.25f, 0.25f, 0.25f));
    }
}

// Transparency is 1 minus the alpha texture's mean, 1 - 0.4 = 0.6; DeactivateAlpha set to 1 makes
// the preview opaque again after re-evaluation.
TEST(OrvMaterialPreview, DeactivateAlphaHidesTransparency) {
    const std::wstring file = writeMaterial("alpha.orv", {{"Alpha", 2, 2, 1, 10.0f, 10.0f, constant(0.4f)}});
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", file);
    evaluate(m);
    EXPECT_NEAR(m->PreviewTransparency(0, FALSE), 0.6f, 1e-6f);
    set(m, L"DeactivateAlpha", L"1");
    evaluate(m);
    EXPECT_EQ(m->PreviewTransparency(0, FALSE), 0.0f);
}

// A texture-unit change moves the viewport texture only through its UV matrix: the file is not
// reopened, the same TextureColor object stays, and no second handle is made.
TEST(OrvMaterialViewport, UVChangesMoveTheTextureWithoutLoading) {
    const std::wstring file = writeMaterial("viewport.orv", {});
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", file);
    evaluate(m);
    ASSERT_NE(m->viewportTexture, nullptr);
    TestHandleMaker maker;
    const DWORD_PTR first = m->ActiveViewportTexture(0, maker);
    EXPECT_NE(first, DWORD_PTR(0));
    // A second request for the handle returns the cached one instead of asking the maker again.
    EXPECT_EQ(m->ActiveViewportTexture(0, maker), first) << "a fresh handle is kept";
    // 1 mm units on a 10 mm texture: u = 1 is a tenth of the image.
    EXPECT_NEAR((Point3(1, 0, 0) * m->viewportTexture->uvMatrix).x, 0.1f, 1e-6f);
    const TextureColor* texture = m->viewportTexture;
    // Snapshot of the open count, so the check after the unit change sees only opens caused by
    // that change.
    const std::int64_t opened = filesOpened();
    set(m, L"texunitsize", L"5");
    evaluate(m);
    EXPECT_EQ(filesOpened(), opened);
    EXPECT_EQ(m->viewportTexture, texture);
    // A unit size of 5 on the 10 mm texture puts u = 1 at half the image, 5 / 10 = 0.5.
    EXPECT_NEAR((Point3(1, 0, 0) * m->viewportTexture->uvMatrix).x, 0.5f, 1e-6f);
    EXPECT_EQ(maker.made, 1);
}

// Display records what the material writes to the viewport material, and Updater hands out handle
// 7 and records the map bound to stage 0; both are local, so the material is detached from Display
// at the end.
TEST(OrvMaterialViewport, PreparesTheDisplayMaterial) {
    struct Display : MaxSDK::Graphics::IDisplayMaterial {
        // A call for any other stage clears stage0, so a stray later call for another stage would
        // fail the stage-0 check.
        void SetTexture(int stage, TexHandle* h) override { stage0 = stage == 0 ? h : nullptr; }
        void SetDiffuseColor(const AColor& c) override { diffuse = c; }
        void SetSpecularColor(const AColor& c) override { specular = c; }
        void SetSpecularPower(float p) override { power = p; }
        void SetGlossiness(float g) override { glossiness = g; }
        TexHandle* stage0 = nullptr;
        AColor diffuse, specular;
        float power = 0.0f, glossiness = 0.0f;
    } display;
    struct Updater : MaxSDK::Graphics::DisplayTextureHelper {
        TexHandle* CreateHandle(BITMAPINFO* bitmap, int, int) override {
            std::free(bitmap);
            return new TestHandle(7);
        }
        int Size() override { return 4; }
        void UpdateTextureMapInfo(TimeValue, int stage, Texmap* map) override { mapped = stage == 0 ? map : nullptr; }
        Texmap* mapped = nullptr;
    } updater;
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", writeMaterial("display.orv", {}));
    evaluate(m);
    m->SetProperty(MaxSDK::Graphics::VIEWPORT_DISPLAY_PROPERTY, &display);
    // The texture display interface is fetched through GetInterface as the viewport would, so the
    // cast checks that lookup as well as PrepareViewportTexture.
    auto* textureDisplay = static_cast<MaxSDK::Graphics::ITextureDisplay*>(m->GetInterface(MaxSDK::Graphics::TEXTURE_DISPLAY_INTERFACE_ID));
    ASSERT_NE(textureDisplay, nullptr);
    textureDisplay->PrepareViewportTexture(0, updater);
    ASSERT_NE(display.stage0, nullptr);
    EXPECT_EQ(display.stage0->GetHandle(), DWORD_PTR(7));
    EXPECT_EQ(updater.mapped, static_cast<Texmap*>(m->viewportTexture));
    EXPECT_EQ(display.diffuse, AColor(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_EQ(display.power, 10.0f);
    EXPECT_EQ(display.glossiness, m->PreviewGlossiness(0, FALSE));
    // Clears the property so the material keeps no pointer to the local display after the test.
    m->SetProperty(MaxSDK::Graphics::VIEWPORT_DISPLAY_PROPERTY, nullptr);
}

// Height texture: column 0 at 0.2, column 1 at 0.6, over 10 mm; the height offset is 0.2.
std::wstring heightFile() {
    return writeMaterial("height.orv", {{"Height", 2, 2, 1, 10.0f, 10.0f,
                                         [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x == 0 ? 0.2f : 0.6f; }}});
}

// Only map channel 0's uvw is set, at v = 0.25, which lies in the first row of the 2x2 height
// texture; the u argument alone picks the column.
float displacementAt(MaxOrvMaterial* m, float u) {
    BasicShadeContext sc;
    sc.uvw[0] = Point3(u, 0.25f, 0.0f);
    return m->DisplacementAt(sc);
}

// Texture coordinate = u times the unit size over the 10 mm texture: u = 0.75 at unit size 10
// lands in column 1, height 0.6, so (0.6 - 0.2) * 1 * 0.07 = 0.028, and scaling by the unit size
// divides by 10; u = 3.75 at unit size 2 is again 0.75; an offset of half the texture moves u =
// 0.25 from column 0 into column 1.
TEST(OrvMaterialDisplacement, FollowsTheUVTransformAndTheScaleSettings) {
    struct Case {
        const char* why;
        const wchar_t* unitSize;
        const wchar_t* scaleBy;
        const wchar_t* offset;
        float u;
        float expected;  // (h - 0.2) * factor 1 * 0.07, over the unit size when scaled
    };
    const Case cases[] = {
        {"column 1 at 7.5 mm, unscaled", L"10", L"0", L"0,0,0", 0.75f, 0.4f * 0.07f},
        {"scaled by a unit size of 10", L"10", L"1", L"0,0,0", 0.75f, 0.4f * 0.07f / 10.0f},
        {"a texel at the height offset does not move", L"10", L"0", L"0,0,0", 0.25f, 0.0f},
        {"a unit size of 2 halves the scaled displacement", L"2", L"1", L"0,0,0", 3.75f, 0.4f * 0.07f / 2.0f},
        {"the offset moves the relief with the textures", L"10", L"0", L"0.5,0,0", 0.25f, 0.4f * 0.07f},
    };
    const std::wstring file = heightFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        set(m, L"CacheDecoder", L"1");
        set(m, L"filename", file);
        set(m, L"displacement", L"1");
        set(m, L"displacement_scale_factor", L"1");
        set(m, L"texunitsize", c.unitSize);
        set(m, L"displacement_scale_by", c.scaleBy);
        set(m, L"texoffset", c.offset);
        evaluate(m);
        ASSERT_NE(m->material, nullptr);
        // The height offset equals the lower of the two heights, so column 0 displaces by zero.
        EXPECT_NEAR(m->heightOffset, 0.2f, 1e-6f);
        EXPECT_NEAR(displacementAt(m, c.u), c.expected, 1e-6f);
        // With a height texture and the switch on, the material requests displacement and its
        // displacement never changes over time.
        EXPECT_TRUE(m->LocalRequirementFlags(0) & MTLREQ_DISPLACEMAP);
        EXPECT_EQ(m->DisplacementValidInterval(0), FOREVER);
    }
}

// No height texture or the switch off both give zero displacement and no displacement request, but
// the valid interval is FOREVER only when a height texture exists, even with the switch off.
TEST(OrvMaterialDisplacement, NothingWithoutHeightOrSwitch) {
    struct Case {
        const char* why;
        bool withHeight;
        const wchar_t* displacement;
    };
    const Case cases[] = {{"no height texture", false, L"1"}, {"switch off", true, L"0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        set(m, L"CacheDecoder", L"1");
        set(m, L"filename", c.withHeight ? heightFile() : writeMaterial("flat.orv", {}));
        set(m, L"displacement", c.displacement);
        set(m, L"texunitsize", L"10");
        evaluate(m);
        ASSERT_NE(m->material, nullptr);
        EXPECT_EQ(displacementAt(m, 0.75f), 0.0f);
        EXPECT_FALSE(m->LocalRequirementFlags(0) & MTLREQ_DISPLACEMAP);
        EXPECT_EQ(m->DisplacementValidInterval(0) == FOREVER, c.withHeight);
    }
}

// The flags are compared whole, so the opaque material must set only the opaque hint and the alpha
// material only the transparency flag.
TEST(OrvMaterialFlags, OpaqueOrTransparent) {
    struct Case {
        const char* why;
        std::vector<TextureSpec> extra;
        ULONG flags;
    };
    const Case cases[] = {
        {"no alpha: opaque hint", {}, MTLREQ_OPAQUE_HINT},
        {"alpha below one: transparent", {{"Alpha", 2, 2, 1, 10.0f, 10.0f, constant(0.4f)}}, MTLREQ_TRANSP},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        set(m, L"CacheDecoder", L"1");
        set(m, L"filename", writeMaterial("flags" + std::to_string(n++) + ".orv", c.extra));
        evaluate(m);
        ASSERT_NE(m->material, nullptr);
        EXPECT_EQ(m->LocalRequirementFlags(0), c.flags);
    }
}

// ShadeSample, used by renderers other than this module's, outputs black colour and transparency;
// the context's G-buffer id (preset to 9) is overwritten only when the material's own id is
// non-zero.
TEST(OrvMaterialShading, OtherRenderersGetBlack) {
    struct Case {
        const char* why;
        int materialId;
        int contextIdAfter;
    };
    const Case cases[] = {{"id 0 leaves the context's id", 0, 9}, {"id 3 is written", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        m->SetGBufID(c.materialId);
        BasicShadeContext sc;
        sc.gbufId = 9;
        sc.out.c = Color(1, 1, 1);
        sc.out.t = Color(1, 1, 1);
        m->ShadeSample(sc);
        EXPECT_EQ(sc.out.c, Color());
        EXPECT_EQ(sc.out.t, Color());
        EXPECT_EQ(sc.gbufId, c.contextIdAfter);
    }
}

// A GBufferID of -1 keeps the material's id of 2 during the render; 5 replaces it between
// renderStart and renderFinish only, and renderFinish restores 2.
TEST(OrvMaterialRender, GBufferOverrideLastsOnlyForTheRender) {
    struct Case {
        const char* why;
        const wchar_t* gbuffer;
        int duringRender;
    };
    const Case cases[] = {{"-1 leaves the material-ID channel alone", L"-1", 2}, {"5 replaces it while rendering", L"5", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        m->SetGBufID(2);
        set(m, L"GBufferID", c.gbuffer);
        TestRenderer renderer;
        m->renderStart(0, &renderer);
        EXPECT_EQ(m->GetGBufID(), c.duringRender);
        m->renderFinish(&renderer);
        EXPECT_EQ(m->GetGBufID(), 2) << "the scene keeps the material's own id";
    }
}

// A file change evaluated during a render keeps the render's decoded material and sets
// reloadDeferred; renderFinish releases it, and the next evaluation loads the second file, whose
// 0.5 diffuse shows in the preview.
TEST(OrvMaterialRender, KeyChangeWhileRenderingWaitsForTheRender) {
    const std::wstring first = writeMaterial("first.orv", {});
    const std::wstring second = writeMaterial("second.orv", {{"DiffuseColor", 2, 2, 3, 10.0f, 10.0f, constant(0.5f)}});
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", first);
    evaluate(m);
    TestRenderer renderer;
    m->renderStart(0, &renderer);
    ASSERT_NE(m->material, nullptr);
    const DecodedMaterial* rendered = m->material;
    set(m, L"filename", second);
    evaluate(m);
    EXPECT_EQ(m->material, rendered) << "the render's models stay";
    EXPECT_TRUE(m->reloadDeferred);
    m->renderFinish(&renderer);
    EXPECT_EQ(m->material, nullptr);
    evaluate(m);
    EXPECT_EQ(m->PreviewDiffuseColor(0, FALSE), Color(0.5f, 0.5f, 0.5f));
}

// A reset or a cleared file name while the render threads shade: the render keeps the models
// their BSDFs borrow and goes on shading the loaded material; renderFinish lets it go.
TEST(OrvMaterialRender, ResetOrNoFileWhileRenderingKeepsTheRendersModels) {
    // The edits are captureless lambdas, so they convert to plain function pointers.
    struct Case {
        const char* why;
        void (*edit)(MaxOrvMaterial*);
    };
    const Case cases[] = {
        {"reset to the defaults", [](MaxOrvMaterial* m) { m->ResetParameters(); }},
        {"file name cleared", [](MaxOrvMaterial* m) { set(m, L"filename", L""); }},
    };
    const std::wstring file = writeMaterial("reset.orv", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Objects objects;
        MaxOrvMaterial* m = objects.newMaterial();
        set(m, L"filename", file);
        evaluate(m);
        // A render host with an empty scene stands as the renderer, so contextFromAbove can build
        // a render context and acquireBSDF can run.
        vrayhost::RenderHost core{vrayhost::Scene{}, vrayhost::RenderOptions{}};
        m->renderStart(0, &core);
        const DecodedMaterial* rendered = m->material;
        ASSERT_NE(rendered, nullptr);
        c.edit(m);
        evaluate(m);
        EXPECT_EQ(m->material, rendered) << "the BSDFs of the render still borrow its models";
        VUtils::VRayContext rc = contextFromAbove(&core);
        VRayShadeContext sc(rc);
        VUtils::BSDFSampler* bsdf = m->acquireBSDF(rc);
        ASSERT_NE(bsdf, nullptr);
        VUtils::simd::Color3f white(1.0f);
        // Diffuse 0.25 is the loaded material's value, which tells it apart from the BSDF used
        // when nothing is loaded.
        const VUtils::simd::Color3f diffuse = bsdf->getBRDF(0)->getDiffuseColor(white);
        EXPECT_NEAR(diffuse.r, 0.25f, 1e-6f) << "shades with the loaded material, not the error BSDF";
        EXPECT_NEAR(diffuse.g, 0.25f, 1e-6f);
        // The BSDF is returned before renderFinish, so the render ends with none outstanding.
        m->returnBSDF(rc, bsdf);
        m->renderFinish(&core);
        EXPECT_EQ(m->material, nullptr);
    }
}

// Outside a render, a reset releases the decoded material at once, in contrast to the deferred
// release during a render.
TEST(OrvMaterialObject, ResetOutsideARenderLetsTheMaterialGo) {
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"CacheDecoder", L"1");
    set(m, L"filename", writeMaterial("reset_cached.orv", {}));
    evaluate(m);
    ASSERT_NE(m->material, nullptr);
    m->ResetParameters();
    EXPECT_EQ(m->material, nullptr);
}

TEST(OrvMaterialObject, InterfacesAndClone) {
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    // Each expected pointer is cast through the specific base class, since with multiple bases the
    // interface addresses differ from the object's own address.
    EXPECT_EQ(m->GetInterface(VUtils::VRENDER_MTL_INTERFACE_ID), static_cast<void*>(static_cast<VUtils::VRenderMtl*>(m)));
    EXPECT_EQ(m->GetInterface(MaxSDK::Graphics::TEXTURE_DISPLAY_INTERFACE_ID),
              static_cast<BaseInterface*>(static_cast<MaxSDK::Graphics::ITextureDisplay*>(m)));
    EXPECT_EQ(m->SupportsViewportTexture(), TRUE);
    EXPECT_EQ(m->SupportsViewportMultiMaps(), TRUE);
    set(m, L"filename", writeMaterial("clone.orv", {}));
    set(m, L"reflect_subdivs", L"7");
    evaluate(m);
    m->SetGBufID(4);
    RemapDir remap;
    // A clone copies the parameters and G-buffer id into a new parameter block but no viewport
    // texture or preview key; those are rebuilt when the copy is evaluated.
    auto* copy = static_cast<MaxOrvMaterial*>(static_cast<Mtl*>(m->Clone(remap)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewportTexture, nullptr);
    EXPECT_TRUE(copy->previewKey.path.empty());
    EXPECT_EQ(copy->GetGBufID(), 4);
    EXPECT_NE(copy->pblock, m->pblock);
    objects.scene.add(static_cast<Mtl*>(copy));
    evaluate(copy);
    EXPECT_EQ(copy->reflectSubdivs, 7);
    EXPECT_NE(copy->viewportTexture, nullptr);
}

// Parameters changed while the render threads shade: the record keeps the placement and the
// material's own values of render start (the threads read them without a lock); the next
// evaluation after the render takes the new ones.
TEST(OrvMaterialRender, ShadingValuesKeepTheirRenderStartValuesUntilTheRenderEnds) {
    // During the render, evaluation leaves the unit size, UV transform, rotation, reflection
    // subdivisions and world unit size at their render-start values; rotation 0, subdivisions 2
    // and world unit 1 are the defaults the material started with.
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", writeMaterial("frozen.orv", {}));
    set(m, L"texunitsize", L"2");
    evaluate(m);
    TestRenderer renderer;
    m->renderStart(0, &renderer);
    const float unitAtStart = m->uvUnitSize;
    const float xAtStart = m->uvTransform[0].x;
    set(m, L"texunitsize", L"8");
    set(m, L"texrotation", L"30");
    set(m, L"reflect_subdivs", L"9");
    set(m, L"worldunitsize", L"3");
    evaluate(m);
    EXPECT_EQ(m->uvUnitSize, unitAtStart);
    EXPECT_EQ(m->uvTransform[0].x, xAtStart);
    EXPECT_EQ(m->rotationDeg, 0.0f);
    EXPECT_EQ(m->reflectSubdivs, 2);
    EXPECT_EQ(m->worldUnitSize, 1.0f);
    m->renderFinish(&renderer);
    evaluate(m);
    EXPECT_EQ(m->uvUnitSize, 8.0f);
    EXPECT_EQ(m->rotationDeg, 30.0f);
    EXPECT_EQ(m->reflectSubdivs, 9);
    EXPECT_EQ(m->worldUnitSize, 3.0f);
}

// A 3ds Max shade context that records the derivative and state queries the module makes.
class RecordingShadeContext : public VRayShadeContext {
public:
    RecordingShadeContext(VUtils::VRayContext& rc, Point3 dPdU, bool declinesAxis)
        : VRayShadeContext(rc), dPdU_(dPdU), declinesAxis_(declinesAxis) {}
    // Logs each axis query; when told to decline it returns FALSE without filling dP, which should
    // lead the module to the plain query.
    BOOL DPdUVWAxis(Point3 dP[3], int axis, int channel) override {
        calls.push_back("axis " + std::to_string(axis) + " channel " + std::to_string(channel));
        if (declinesAxis_) return FALSE;
        fill(dP);
        return TRUE;
    }
    void DPdUVW(Point3 dP[3], int channel) override {
        calls.push_back("plain channel " + std::to_string(channel));
        fill(dP);
    }
    // Logs the state change and forwards it, so StateValue later reads what the module left.
    void SetStateValue(int which, int value) override {
        calls.push_back("state " + std::to_string(which) + "=" + std::to_string(value));
        VRayShadeContext::SetStateValue(which, value);
    }
    std::vector<std::string> calls;

private:
    // dP/dU is the case's answer, dP/dV is zero and dP/dW is +z; only dP/dU feeds the tangent.
    void fill(Point3 dP[3]) const {
        dP[0] = dPdU_;
        dP[1] = Point3(0.0f, 0.0f, 0.0f);
        dP[2] = Point3(0.0f, 0.0f, 1.0f);
    }
    Point3 dPdU_;
    bool declinesAxis_;
};

// The 3ds Max build of the core: a hit without a surface object that offers derivatives gets its
// tangent from the 3ds Max shade context's dP/dU of map channel 1, axis query first, with state 4
// set to 1 around the queries and restored; a hit whose surface object answers never asks it.
// Normal (0, 0, 1) viewed straight on, no texture rotation: B = n x dP/dU and T = B x n,
// normalised (hand-computed below).
TEST(OrvMaterialRender, TangentFramesFromTheShadeContextWithoutASurfaceObject) {
    // 1/sqrt(10) normalises the fallback frame: n x (1, 3, 5.5) = (-3, 1, 0) and (-3, 1, 0) x n =
    // (1, 3, 0), both of length sqrt(10).
    const float r10 = 1.0f / std::sqrt(10.0f);
    struct Case {
        const char* why;
        bool surfaceObject;
        Point3 dPdU;  // what the shade context answers
        bool declinesAxis;
        std::vector<std::string> calls;
        VUtils::simd::Vector3f tangent, bitangent;
    };
    // The module sets state 4 to 1, queries, then restores it to the 7 preset by the test; the
    // plain query appears only after the axis query declines.
    const std::vector<std::string> axisOnly = {"state 4=1", "axis 0 channel 1", "state 4=7"};
    const std::vector<std::string> axisThenPlain = {"state 4=1", "axis 0 channel 1", "plain channel 1", "state 4=7"};
    // With n = (0, 0, 1): (0, 2, 0.3) gives B = n x dP/dU = (-2, 0, 0), normalised (-1, 0, 0), and
    // T = B x n = (0, 1, 0), the z part dropping out; (2, 0, 0) gives B = (0, 1, 0) and T = (1, 0,
    // 0). The surface-object case gives T = (0, 1, 0) from dPdu = (0, 3, 0), not (1, 0, 0) from
    // the shade context's answer.
    const Case cases[] = {
        {"axis query answers", false, Point3(0.0f, 2.0f, 0.3f), false, axisOnly, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"axis query declines: the plain query", false, Point3(2.0f, 0.0f, 0.0f), true, axisThenPlain,
         {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"zero dP/dU: the fixed direction (1, 3, 5.5) stands in", false, Point3(0.0f, 0.0f, 0.0f), false, axisOnly,
         {r10, 3.0f * r10, 0.0f}, {-3.0f * r10, r10, 0.0f}},
        // The surface's u grows along +y (dP/du = (0, 3, 0), dP/dv = (-2, 0, 0)).
        {"the hit's surface object answers", true, Point3(1.0f, 0.0f, 0.0f), false, {}, {0.0f, 1.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f}},
    };
    Objects objects;
    MaxOrvMaterial* m = objects.newMaterial();
    set(m, L"filename", writeMaterial("frames.orv", {}));
    evaluate(m);
    vrayhost::RenderHost core{vrayhost::Scene{}, vrayhost::RenderOptions{}};
    vrayhost::HitSurface surface;
    // One renderStart serves all cases; each case acquires and returns its own BSDF.
    m->renderStart(0, &core);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        VUtils::VRayContext rc;
        rc.vray = &core;
        rc.ray.setDirection(VUtils::simd::Vector3f(0.0f, 0.0f, -1.0f));
        rc.normal = rc.gnormal = VUtils::simd::Vector3f(0.0f, 0.0f, 1.0f);
        rc.isect.hit = true;
        rc.isect.faceNormal = rc.normal;
        rc.isect.uvw = VUtils::simd::Vector3f(0.3f, 0.6f, 0.0f);
        rc.isect.dPdu = VUtils::simd::Vector3f(0.0f, 3.0f, 0.0f);
        rc.isect.dPdv = VUtils::simd::Vector3f(-2.0f, 0.0f, 0.0f);
        // Only a non-null surface object lets the module take dPdu and dPdv from the hit instead
        // of from the shade context.
        rc.isect.surface = c.surfaceObject ? &surface : nullptr;
        RecordingShadeContext sc(rc, c.dPdU, c.declinesAxis);
        // The preset goes to the base class directly, so it is not logged and gives a known value,
        // 7, for the restore check.
        sc.VRayShadeContext::SetStateValue(4, 7);
        VUtils::BSDFSampler* bsdf = m->acquireBSDF(rc);
        ASSERT_NE(bsdf, nullptr);
        // The default material written here yields the SVBRDF BSDF, whose baseFrame rows are T, B
        // and N.
        const auto* svbrdf = static_cast<const VUtils::OrvSvbrdfBSDF*>(bsdf);
        EXPECT_EQ(sc.calls, c.calls);
        EXPECT_EQ(sc.StateValue(4), 7) << "restored";
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(svbrdf->baseFrame[0].f[i], c.tangent.f[i], 1e-6f) << "T[" << i << "]";
            EXPECT_NEAR(svbrdf->baseFrame[1].f[i], c.bitangent.f[i], 1e-6f) << "B[" << i << "]";
            // The frame's third row is the shading normal itself.
            EXPECT_NEAR(svbrdf->baseFrame[2].f[i], rc.normal.f[i], 1e-6f) << "N[" << i << "]";
        }
        // Each BSDF is returned within its case, so none is outstanding at renderFinish.
        m->returnBSDF(rc, bsdf);
    }
    m->renderFinish(&core);
}

} // namespace
