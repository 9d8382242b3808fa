// The shipped module through max-host: exports, entry point, the two descriptors (compatibility,
// browser entry, icon, thumbnail) and the texture map's lookups.
#include "OrvPluginFixtures.h"

#include <maxhost/rendering.h>
#include <maxsdk/bitmap.h>
#include <maxsdk/shadecontext.h>
#include <winapi/commctrl.h>
#include <winapi/module.h>

#include <gtest/gtest.h>

#include <string>

// Declares each build's version export with C linkage, so the tests can call the nine functions
// directly by their unmangled names. The macro is undefined right after its last use.
#define ORV_BUILD(name) extern "C" unsigned long name();
ORV_BUILD(vray_Vray4OrvMtl_3dsmax2018)
ORV_BUILD(vray_Vray4OrvMtl_3dsmax2019)
ORV_BUILD(vray_Vray4OrvMtl_3dsmax2020)
ORV_BUILD(vray_Vray5OrvMtl_3dsmax2020)
ORV_BUILD(vray_Vray5OrvMtl_3dsmax2021)
ORV_BUILD(vray_Vray5OrvMtl_3dsmax2022)
ORV_BUILD(vray_Vray5OrvMtl_3dsmax2023)
ORV_BUILD(vray_Vray6OrvMtl_3dsmax2023)
ORV_BUILD(vray_Vray6OrvMtl_3dsmax2024)
#undef ORV_BUILD

namespace {

using namespace orvplugin;

// Turns a null string into "<null>", so a null answer fails a comparison with an expected empty
// string instead of matching it.
std::wstring text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<null>"); }

// Calls each build's exported version function in-process. Builds made for the same application
// year answer the same value whatever their renderer version: 4 and 5 for 2020, and 5 and 6 for
// 2023.
TEST(OrvPluginExports, LibVersionOfEveryBuild) {
    // Release in the upper 16 bits, API number in the next 8 (the application's published pairs).
    struct Case {
        const char* build;
        unsigned long (*version)();
        unsigned long expected;
    };
    const Case cases[] = {
        {"4 / 2018", vray_Vray4OrvMtl_3dsmax2018, 0x4E203200}, {"4 / 2019", vray_Vray4OrvMtl_3dsmax2019, 0x52083400},
        {"4 / 2020", vray_Vray4OrvMtl_3dsmax2020, 0x55F03700}, {"5 / 2020", vray_Vray5OrvMtl_3dsmax2020, 0x55F03700},
        {"5 / 2021", vray_Vray5OrvMtl_3dsmax2021, 0x59D83900}, {"5 / 2022", vray_Vray5OrvMtl_3dsmax2022, 0x5DC03C00},
        {"5 / 2023", vray_Vray5OrvMtl_3dsmax2023, 0x61A83E00}, {"6 / 2023", vray_Vray6OrvMtl_3dsmax2023, 0x61A83E00},
        {"6 / 2024", vray_Vray6OrvMtl_3dsmax2024, 0x65904000},
    };
    // The build label is streamed into each failure, so a mismatch names its build.
    for (const Case& c : cases) EXPECT_EQ(c.version(), c.expected) << c.build;
}

// Loads each shipped module from disk through the host loader and checks what the loaded module
// itself reports.
TEST(OrvPluginExports, BuiltModulesAnswerTheirVersion) {
    struct Case {
        const char* file;   // as the builds are published
        const char* path;
        ULONG expected;
        int renderer;       // the renderer version the build is made for
    };
    // Each of the nine builds, loaded as the application loads it.
    const Case cases[] = {
        {"vray_Vray4OrvMtl_3dsmax2018.so", ORV_MODULE_VRAY_VRAY4ORVMTL_3DSMAX2018, 0x4E203200, 4},
        {"vray_Vray4OrvMtl_3dsmax2019.so", ORV_MODULE_VRAY_VRAY4ORVMTL_3DSMAX2019, 0x52083400, 4},
        {"vray_Vray4OrvMtl_3dsmax2020.so", ORV_MODULE_VRAY_VRAY4ORVMTL_3DSMAX2020, 0x55F03700, 4},
        {"vray_Vray5OrvMtl_3dsmax2020.so", ORV_MODULE_VRAY_VRAY5ORVMTL_3DSMAX2020, 0x55F03700, 5},
        {"vray_Vray5OrvMtl_3dsmax2021.so", ORV_MODULE_VRAY_VRAY5ORVMTL_3DSMAX2021, 0x59D83900, 5},
        {"vray_Vray5OrvMtl_3dsmax2022.so", ORV_MODULE_VRAY_VRAY5ORVMTL_3DSMAX2022, 0x5DC03C00, 5},
        {"vray_Vray5OrvMtl_3dsmax2023.so", ORV_MODULE_VRAY_VRAY5ORVMTL_3DSMAX2023, 0x61A83E00, 5},
        {"vray_Vray6OrvMtl_3dsmax2023.so", ORV_MODULE_VRAY_VRAY6ORVMTL_3DSMAX2023, 0x61A83E00, 6},
        {"vray_Vray6OrvMtl_3dsmax2024.so", ORV_MODULE_VRAY_VRAY6ORVMTL_3DSMAX2024, 0x65904000, 6},
        {"vray_Vray4OrvMtl_3dsmax2018.so", ORV_PLUGIN_MODULE_V4_PATH, 0x4E203200, 4},
        {"vray_Vray5OrvMtl_3dsmax2022.so", ORV_PLUGIN_MODULE_V5_PATH, 0x5DC03C00, 5},
        {"vray_Vray6OrvMtl_3dsmax2024.so", ORV_PLUGIN_MODULE_PATH, 0x65904000, 6}};
    // The last three cases check which build each generic path macro resolves to. They compare the
    // file name and the loaded module's answers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = c.path, file = c.file;
        // The file name is the text after the last slash. With no slash, rfind gives npos and
        // adding one wraps to zero, so the whole path is compared.
        EXPECT_EQ(path.substr(path.rfind('/') + 1), file);
        std::string error;
        // The path is copied char by char into a wide string, each byte becoming one wide
        // character.
        auto loaded = maxhost::PluginModule::load(std::wstring(path.begin(), path.end()), error);
        // ASSERT ends the test at the first module that fails to load and prints the loader's
        // error text. Later cases are then not run.
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(loaded->version(), c.expected);
        EXPECT_EQ(loaded->rendererVersion(), c.renderer);
        EXPECT_EQ(loaded->description(), L"Orv Material");
        // Each build exposes exactly two class descriptors, matching the index test below.
        EXPECT_EQ(loaded->classCount(), 2);
    }
}

TEST(OrvPluginExports, ClassDescriptorsByIndex) {
    struct Case {
        int index;
        bool present;
        const char* why;
    };
    // Only indices 0 and 1 hold descriptors. One past the end, a negative index and a far-out
    // index must all yield null.
    const Case cases[] = {{0, true, "the material"}, {1, true, "the texture map"}, {2, false, "one past the end"},
                          {-1, false, "negative"}, {1000, false, "far out"}};
    for (const Case& c : cases) EXPECT_EQ(module().classDesc(c.index) != nullptr, c.present) << c.why;
    // Index 0 is the very object materialDesc() returns, compared by pointer.
    EXPECT_EQ(module().classDesc(0), static_cast<ClassDesc*>(materialDesc()));
}

TEST(OrvPluginExports, EntryPointIgnoresThreadsAndInitialisesCommonControlsOnce) {
    ClassDesc* material = module().classDesc(0);
    // Descriptor 0 was taken first, so the module is loaded by now and has already initialised
    // common controls at least once.
    const int before = win::commonControlsInitCount();
    EXPECT_GE(before, 1) << "loading the module initialised them";
    ClassDesc* texture = module().classDesc(1);
    // Thread notifications, including a repeated attach, must return TRUE. They must neither
    // rebuild the descriptors nor initialise common controls again.
    for (ULONG reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_THREAD_ATTACH}) {
        EXPECT_EQ(module().entryPoint()(module().handle(), reason, nullptr), TRUE);
    }
    // Pointer equality shows that both descriptors survive the notifications as the same objects.
    EXPECT_EQ(module().classDesc(0), material);
    EXPECT_EQ(module().classDesc(1), texture);
    EXPECT_EQ(win::commonControlsInitCount(), before);
}

TEST(OrvPluginDescriptors, NamesIdsAndCategories) {
    struct Case {
        MaxOrvClassDescBase* desc;
        const wchar_t* className;
        const wchar_t* entryName;
        SClass_ID superClass;
        Class_ID classId;
    };
    // The two class ids share their first word and differ by one in the second. The super class
    // codes also differ between material and map.
    const Case cases[] = {
        {materialDesc(), L"OrvMaterial", L"Orv Material", 0xC00, Class_ID(0x6b9c4727, 0x03a36b07)},
        {textureDesc(), L"OrvTexture", L"Orv Texture", 0xC10, Class_ID(0x6b9c4727, 0x03a36b08)},
    };
    for (const Case& c : cases) {
        // The class name is narrowed char by char to label the trace.
        SCOPED_TRACE(std::string(c.className, c.className + std::wcslen(c.className)));
        EXPECT_EQ(text(c.desc->InternalClassName()), c.className);
        EXPECT_EQ(text(c.desc->ClassName()), c.className);
        EXPECT_EQ(text(c.desc->EntryName()), c.entryName);
        EXPECT_EQ(c.desc->SuperClassCode(), c.superClass);
        EXPECT_TRUE(c.desc->InstanceClassID() == c.classId);
        // The category must be an empty string rather than null, since text() would turn null into
        // "<null>".
        EXPECT_EQ(text(c.desc->Category()), L"");
        EXPECT_EQ(c.desc->IsPublic(), TRUE);
        EXPECT_EQ(c.desc->HInstance(), module().handle());
        // Both interface parts and the descriptor answer the browser-entry id with the same part.
        BaseInterface* entry = c.desc->GetInterface(MATERIAL_BROWSER_ENTRY_INFO_INTERFACE_ID);
        EXPECT_EQ(entry, static_cast<IMaterialBrowserEntryInfo*>(c.desc));
        // The qualified call skips the descriptor's own override and asks the ClassDesc base. The
        // base must hand back the compatibility interface part of the same object.
        BaseInterface* compat = c.desc->ClassDesc::GetInterface(MTL_RENDER_COMPATIBILITY_INTERFACE_ID);
        EXPECT_EQ(compat, static_cast<FPInterfaceDesc*>(c.desc));
        // Asking the browser-entry part for the compatibility id must reach that same pointer, so
        // either part can find the other.
        EXPECT_EQ(static_cast<IMaterialBrowserEntryInfo*>(c.desc)->GetInterface(MTL_RENDER_COMPATIBILITY_INTERFACE_ID), compat);
        EXPECT_FALSE(static_cast<IMaterialBrowserEntryInfo*>(c.desc)->IsEntryHidden());
        // The thumbnail that this promises is read in the thumbnail test below.
        EXPECT_TRUE(static_cast<IMaterialBrowserEntryInfo*>(c.desc)->HasEntryThumbnail());
    }
}

// The material is accepted only by the V-Ray renderer, while the texture map is accepted by both
// V-Ray and scanline.
TEST(OrvPluginDescriptors, RendererCompatibility) {
    ClassDesc& vray = maxhost::vrayRendererClassDesc();
    ClassDesc& scanline = maxhost::scanlineRendererClassDesc();
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(*materialDesc(), vray));
    EXPECT_FALSE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(*materialDesc(), scanline));
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(*textureDesc(), vray));
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(*textureDesc(), scanline));
}

TEST(OrvPluginDescriptors, BrowserCategoryFixedAtFirstRequest) {
    // The map's category is asked for while the slate editor is absent, the material's while present.
    EXPECT_EQ(text(textureDesc()->EntryCategory()), L"Maps\\V-Ray");
    // Registering a module named sme.gup with these strings makes the slate editor present for the
    // material's first request.
    win::ResourceTable slateStrings;
    slateStrings.strings = {{432, L"Slate Materials"}, {433, L"Slate Maps"}};
    HMODULE slate = win::registerVirtualModule(L"sme.gup", slateStrings);
    EXPECT_EQ(text(materialDesc()->EntryCategory()), L"Slate Materials\\V-Ray");
    // The map's category was fixed before that module existed. It keeps "Maps\\V-Ray" even though
    // the table now also holds string 433.
    EXPECT_EQ(text(textureDesc()->EntryCategory()), L"Maps\\V-Ray");
    win::unregisterVirtualModule(slate);
    // Once the module is unregistered, the material still answers the slate string it fixed at its
    // first request.
    EXPECT_EQ(text(materialDesc()->EntryCategory()), L"Slate Materials\\V-Ray");
}

TEST(OrvPluginDescriptors, BrowserIconOnlyOnceImageZeroExists) {
    HIMAGELIST list = nullptr;
    int inactive = -1, active = -1, disabled = -1;
    // Makes the next image-list add fail once, so the first request gets no icon and returns
    // FALSE.
    win::failImageListAdds(1);
    EXPECT_FALSE(materialDesc()->BrowserIcon(list, inactive, active, disabled));
    // The next request appends the icon after all; an empty list is never an answer.
    ASSERT_TRUE(materialDesc()->BrowserIcon(list, inactive, active, disabled));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    // The icon is the list's only image, so the inactive, active and disabled indices all point at
    // image 0.
    EXPECT_EQ(inactive, 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(disabled, 0);
    // A second request hands back the same list without appending another image.
    HIMAGELIST again = nullptr;
    ASSERT_TRUE(materialDesc()->BrowserIcon(again, inactive, active, disabled));
    EXPECT_EQ(again, list);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
}

TEST(OrvPluginDescriptors, ThumbnailWidensWhiteToFullScale) {
    Bitmap* thumbnail = textureDesc()->EntryThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    // The thumbnail is a 100 by 100 true 32-bit image carrying alpha.
    EXPECT_EQ(thumbnail->Width(), 100);
    EXPECT_EQ(thumbnail->Height(), 100);
    EXPECT_EQ(thumbnail->Type(), BMM_TRUE_32);
    EXPECT_TRUE(thumbnail->Flags() & MAP_HAS_ALPHA);
    // The icon's corner is transparent, so the white fill shows there: 255 is 65535, not 65280.
    BMM_Color_64 corner;
    // Reads one pixel at (0, 0) in 16-bit channels. The call returns the number of pixels read.
    ASSERT_EQ(thumbnail->GetPixels(0, 0, 1, &corner), 1);
    EXPECT_EQ(corner.r, 65535);
    EXPECT_EQ(corner.g, 65535);
    EXPECT_EQ(corner.b, 65535);
    EXPECT_EQ(corner.a, 0);
    // The caller owns the returned bitmap and must release it with DeleteThis.
    thumbnail->DeleteThis();
    // Widening multiplies by 257, repeating the byte in both halves. So 128 × 257 = 32896 and 255
    // × 257 = 65535, and 8-bit white reaches full 16-bit scale.
    static_assert(widenChannel(0) == 0 && widenChannel(128) == 32896 && widenChannel(255) == 65535, "8 to 16 bits");
}

// Texture map lookups.

Point3 uvwPoint(float u, float v) { return Point3(u, v, 0.0f); }

// Holds the three answers of a map at one UV point: colour, scalar value and bump perturbation.
struct MapLookups {
    AColor color;
    float value;
    Point3 perturbation;
};

// Builds a default shade context and sets only UVW channel 0, to (u, v, 0). It then asks the map
// for all three lookups at that point.
MapLookups lookUp(MaxOrvTexture* map, float u, float v) {
    BasicShadeContext sc;
    sc.uvw[0] = uvwPoint(u, v);
    return {map->ColorAt(sc), map->ValueAt(sc), map->PerturbationAt(sc)};
}

TEST(OrvTextureMap, OneChannelTextureAnswersInItsFirstComponent) {
    // SpecularLobe has two channels; DiffuseColor stands in for a one-channel texture here.
    const std::wstring file = writeMaterial("onechannel.orv", {{"DiffuseColor", 2, 2, 1, 10.0f, 10.0f,
                                                                 [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.6f; }}});
    Objects objects;
    MaxOrvTexture* map = objects.newTexture();
    set(map, L"filename", file);
    set(map, L"texture_id", L"0");
    // The file holds a 2 by 2 one-channel texture, 10 mm square, with 0.6 in every pixel.
    evaluate(map);
    ASSERT_TRUE(map->texture.hasData());
    // After evaluation the map keeps only its texture, not the decoded material.
    EXPECT_EQ(map->material, nullptr) << "the decoded material goes back after every evaluation";
    const MapLookups out = lookUp(map, 0.3f, 0.4f);
    // A one-channel texture fills red only and leaves green and blue at zero, with alpha at 1. The
    // value and the perturbation's first component carry the same 0.6.
    EXPECT_EQ(out.color, AColor(0.6f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(out.value, 0.6f);
    EXPECT_EQ(out.perturbation, Point3(0.6f, 0.0f, 0.0f));
}

TEST(OrvTextureMap, WrapsAtZeroAndRepeatsWithTheUnitSize) {
    // Four columns 0, 1, 2, 3 over 50 mm.
    const std::wstring file = writeMaterial(
        "columns.orv", {{"DiffuseColor", 4, 1, 3, 50.0f, 50.0f, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return float(x); }}});
    Objects objects;
    MaxOrvTexture* map = objects.newTexture();
    set(map, L"filename", file);
    set(map, L"texunitsize", L"10");
    // With texunitsize 10, one UV unit is 10 mm. The 50 mm texture therefore repeats every 5
    // units, and each 12.5 mm column spans 1.25 units.
    evaluate(map);
    struct Case {
        const char* why;
        float u;
        float red;
    };
    // Sampling interpolates between column centres and wraps across the edge. At u = 0 the point
    // lies 6.25 mm from the centres of both column 3 and column 0, giving (3 + 0) / 2 = 1.5.
    const Case cases[] = {
        {"u = 0 is halfway between the last and the first column", 0.0f, 1.5f},
        {"10 mm units on 50 mm: u = 5 is u = 0 again", 5.0f, 1.5f},
        {"centre of column 0 at 6.25 mm", 0.625f, 0.0f},
        {"centre of column 2 at 31.25 mm", 3.125f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const MapLookups out = lookUp(map, c.u, 0.0f);
        EXPECT_NEAR(out.color.r, c.red, 1e-5f);
        // The scalar value follows the red channel.
        EXPECT_NEAR(out.value, c.red, 1e-5f);
    }
    Matrix3 m;
    map->UVTransformMatrix(m);
    // The map's UV transform scales u by the unit size, 10.
    EXPECT_EQ(m.GetRow(0), Point3(10.0f, 0.0f, 0.0f));
}

TEST(OrvTextureMap, WithoutTextureBlackZeroAndUp) {
    Objects objects;
    MaxOrvTexture* map = objects.newTexture();
    // No file name is set, so evaluation leaves the map without texture data.
    evaluate(map);
    const MapLookups out = lookUp(map, 0.5f, 0.5f);
    EXPECT_EQ(out.color, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(out.value, 0.0f);
    // Without a texture, the perturbation is the up vector (0, 0, 1) rather than zero.
    EXPECT_EQ(out.perturbation, Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(map->IsOutputMeaningful(), TRUE);
}

// A spectral medium whose base layer (of class "SVBRDF") has a DiffuseColor of 31 bands (400 to
// 700 nm): column 0 reflects 1.0 at every band, column 1 0.5, 10 mm per column.
std::wstring spectralDiffuseFile() {
    namespace w = orv::writer;
    // Thirty-one bands at 10 nm steps from 400 nm end at 400 + 10 × 30 = 700 nm.
    constexpr std::uint32_t kBands = 31;
    w::Representation r;
    r.description = L"spectral medium";
    r.compatibilityClass = "OrvVolumetric";
    r.compatibilityVersion = 1;
    r.colorSpace = "sRGB,E";
    r.spectral = true;
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.root.representationClass = "Volumetric";
    // Each spectral texture is 2 by 1 pixels over 20 mm, so each column is 10 mm wide. Every band
    // of a column gets the same value, which gives a flat spectrum.
    auto spectral = [&](const std::string& name, float column0, float column1) {
        w::Texture t = w::Texture::make(name, w::TextureKind::Spectral, 2, 1, kBands, 20.0f, 20.0f);
        for (std::uint32_t b = 0; b < kBands; ++b) {
            t.wavelengthsNm.push_back(400.0f + 10.0f * float(b));
            t.at(0, 0, b) = column0;
            t.at(1, 0, b) = column1;
        }
        return t;
    };
    r.root.textures.push_back(spectral("SigmaA", 0.1f, 0.1f));
    r.root.textures.push_back(spectral("SigmaS", 1.0f, 1.0f));
    // The diffuse texture sits on the SVBRDF base layer, beside a layer of another class that
    // carries no textures. The root holds only the SigmaA and SigmaS textures.
    w::Node base, other;
    base.representationClass = "SVBRDF";
    base.textures.push_back(spectral("DiffuseColor", 1.0f, 0.5f));
    other.representationClass = "Unrelated";
    r.root.layers = {base, other};
    w::Material m;
    m.displayName = L"Spectral";
    m.representations.push_back(r);
    w::File file;
    file.materials.push_back(m);
    // Writes the single-material file as spectral.orv and returns the path of the written file.
    return writeOrvFile(file, "spectral.orv");
}

// A spectral diffuse texture: the map shows its bands converted to RGB, while the material's
// viewport texture, which shows at most three channels, stays black. A flat spectrum is the white
// of the equal-energy point E, so flat 1.0 and 0.5 give (1, 1, 1) and (0.5, 0.5, 0.5) in
// "sRGB,E", up to the band quadrature of the colour-matching functions (1 %).
TEST(OrvTextureMap, SpectralTextureShowsInRgbAndBlackInTheViewport) {
    const std::wstring file = spectralDiffuseFile();
    Objects objects;
    MaxOrvTexture* map = objects.newTexture();
    set(map, L"filename", file);
    set(map, L"texture_id", L"0");
    evaluate(map);
    ASSERT_TRUE(map->texture.hasData());
    // The 31 bands are converted to RGB at evaluation, so the map's image holds three channels.
    EXPECT_EQ(map->texture.image->channels(), 3u);
    struct Case {
        const char* why;
        float u;  // millimetres, at 1 mm per UV unit
        float grey;
    };
    // At 1 mm per UV unit, the 10 mm columns have their centres at u = 5 and u = 15. v = 0.5 is
    // the centre of the single row.
    const Case cases[] = {{"centre of the flat 1.0 column", 5.0f, 1.0f}, {"centre of the flat 0.5 column", 15.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const MapLookups out = lookUp(map, c.u, 0.5f);
        // The tolerance is 1 % of the expected grey: 0.01 for the 1.0 column and 0.005 for the 0.5
        // column.
        EXPECT_NEAR(out.color.r, c.grey, 0.01f * c.grey);
        EXPECT_NEAR(out.color.g, c.grey, 0.01f * c.grey);
        EXPECT_NEAR(out.color.b, c.grey, 0.01f * c.grey);
        EXPECT_EQ(out.color.a, 1.0f);
        EXPECT_NEAR(out.value, out.color.r, 1e-6f) << "the first channel";
    }

    // The same file loaded as a material builds a viewport texture. Sampling it at u = 0.25 must
    // give opaque black.
    MaxOrvMaterial* material = objects.newMaterial();
    set(material, L"filename", file);
    evaluate(material);
    ASSERT_NE(material->viewportTexture, nullptr);
    BasicShadeContext sc;
    sc.uvw[0] = Point3(0.25f, 0.5f, 0.0f);
    EXPECT_EQ(material->viewportTexture->ColorAt(sc), AColor(0.0f, 0.0f, 0.0f, 1.0f));
}

// A diffuse texture without a physical size: the viewport texture's UV matrix is the identity,
// so the object's UVs cover the image once per unit.
TEST(OrvMaterialViewportTexture, ZeroSizedTextureGivesTheIdentityMatrix) {
    // Writes a 2 by 2 three-channel texture of 0.5 whose width and height are 0 mm.
    const std::wstring file = writeMaterial(
        "zerosize.orv", {{"DiffuseColor", 2, 2, 3, 0.0f, 0.0f, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0.5f; }}});
    Objects objects;
    MaxOrvMaterial* material = objects.newMaterial();
    set(material, L"filename", file);
    set(material, L"texunitsize", L"4");
    set(material, L"texoffset", L"0.5,0.25,0");
    evaluate(material);
    ASSERT_NE(material->viewportTexture, nullptr);
    // The zero width is kept as read from the file.
    EXPECT_EQ(material->viewportTexture->widthMm, 0.0f);
    const Matrix3& m = material->viewportTexture->uvMatrix;
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // Rows 0 to 2 must be the unit axes and row 3, the translation, must be zero. With a zero
        // width, neither texunitsize 4 nor the offset (0.5, 0.25) reaches the matrix.
        const Point3 expected = row < 3 ? Point3(row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f)
                                        : Point3(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(m.GetRow(row), expected);
    }
}

} // namespace
