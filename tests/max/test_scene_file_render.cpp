// The scene of `make render` (scenes/default.scene) rendered with every sample material twice:
// through the renderer plug-in library vray_Vray6OrvMtl_maya, as vray-render does, and through
// the 3ds Max module, as `max-host render --scene-file` does (the scene's "orv" plug-in replaced
// by the "Orv Material", its parameters and UVW generator carried over). The two feed one
// shading core, so they must show the same image within noise (ImageAgreement.h): 4x4-pixel
// blocks, K seeds per path, the module seeds 1..K, the library seeds K+1..2K; mean z^2 below 2.5
// and every |z| below 6. Renders of the same seed must agree pixel by pixel up to float rounding.
#include "ImageAgreement.h"
#include "MaxRenderFixtures.h"

#include <maxhost/materialrender.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/scenefile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace orvplugin;
using namespace imageagreement;

// A 24x24 image cut into 4x4 blocks gives 6x6 = 36 blocks. With kSeeds 4, the module renders seeds
// 1 to 4 and the library renders seeds 1 to 8.
constexpr int kSize = 24;
constexpr int kBlock = 4;
constexpr int kSeeds = 4;
constexpr int kSpp = 8;
constexpr int kThreads = 3;

// Copies each wide character into a char.
std::string narrowPath(const std::wstring& path) { return std::string(path.begin(), path.end()); }

// The shipped scene at the test's size; the seed is set per render.
vrayhost::SceneDescription defaultScene() {
    vrayhost::SceneDescription scene;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
    // void. A failed read still returns the partly filled scene.
    EXPECT_TRUE(vrayhost::readSceneFile(ORV_DEFAULT_SCENE_PATH, scene, error)) << error;
    scene.options.width = scene.options.height = kSize;
    scene.options.samplesPerPixel = kSpp;
    scene.options.threads = kThreads;
    return scene;
}

// file points into everySampleMaterial's static name list, so it lives for the whole run.
struct Case {
    const char* file;
    int materialIndex;
};

class LibraryAgainstModule : public ::testing::TestWithParam<Case> {};

TEST_P(LibraryAgainstModule, SameImageWithinNoise) {
    const Case c = GetParam();
    const std::wstring path = writeSample(c.file);
    ASSERT_FALSE(path.empty()) << c.file;

    // The library's scene, as vray-render builds it with --set orv.filename=... .
    vrayhost::SceneDescription libraryScene = defaultScene();
    // Added to the scene's parameters, the same way a --set assignment adds one.
    libraryScene.params.push_back({0, "orv", "filename", narrowPath(path)});
    libraryScene.params.push_back({0, "orv", "material_index", std::to_string(c.materialIndex)});
    vrayhost::PluginManager plugins;
    std::string error;
    ASSERT_TRUE(plugins.loadLibrary(ORV_LIBRARY_PATH, error)) << error;
    vrayhost::BuiltScene built;
    ASSERT_TRUE(vrayhost::buildScene(libraryScene, plugins, built, error, true)) << error;

    // The module's scene, as max-host builds it.
    vrayhost::SceneDescription moduleScene = defaultScene();
    maxhost::ReplacedPlugin replaced;
    // Takes the "orv" plug-in, with its parameters, out of the scene, so that the module's
    // material renders in its place.
    ASSERT_TRUE(maxhost::takePlugin(moduleScene, "orv", replaced, error)) << error;
    EXPECT_EQ(replaced.type, "VRayOrvMtlSurface");
    Objects objects;
    MaxOrvMaterial* material = objects.newMaterial();
    set(material, L"filename", path);
    std::string uvwgenName;
    ASSERT_TRUE(maxhost::applyPluginParameters(material, replaced, uvwgenName, error)) << error;
    EXPECT_EQ(uvwgenName, "uv");
    set(material, L"material_index", std::to_wstring(c.materialIndex));
    evaluate(material);

    std::vector<vrayhost::Image> throughModule, throughLibrary;
    double largestSameSeedDifference = 0.0;
    // Builds a fresh host for each render from the one built scene, with only the seed changed.
    auto renderLibrary = [&](int seed) {
        vrayhost::RenderOptions o = libraryScene.options;
        o.seed = std::uint64_t(seed);
        vrayhost::RenderHost host(built.scene, o);
        return host.render(built.hooks);
    };
    // For each seed s, the module renders s, and the library renders both s (the pixel check) and
    // kSeeds + s (the noise check). For example, s = 2 gives library renders with seeds 2 and 6.
    for (int seed = 1; seed <= kSeeds; ++seed) {
        moduleScene.options.seed = std::uint64_t(seed);
        const vrayhost::RenderResult viaModule = maxhost::renderMaterialInScene(material, moduleScene, "orv", uvwgenName);
        const vrayhost::RenderResult sameSeed = renderLibrary(seed);
        const vrayhost::RenderResult otherSeed = renderLibrary(kSeeds + seed);
        for (const vrayhost::RenderResult* r : {&viaModule, &sameSeed, &otherSeed}) expectClean(*r);
        // The largest absolute difference over every channel of every seed. It must stay below
        // 1e-3.
        for (std::size_t i = 0; i < viaModule.beauty.rgb.size(); ++i)
            largestSameSeedDifference = std::max(
                largestSameSeedDifference, double(std::fabs(viaModule.beauty.rgb[i] - sameSeed.beauty.rgb[i])));
        throughModule.push_back(viaModule.beauty);
        // Only the other-seed library images enter the statistics, so that the two sets' noise is
        // independent.
        throughLibrary.push_back(otherSeed.beauty);
    }

    const Blocks a = blocksOf(throughModule, kBlock), b = blocksOf(throughLibrary, kBlock);
    const Agreement agreement = compare(a, b);
    std::printf("%-24s material %d  blocks %2d  mean z^2 %.2f  max |z| %.2f  same seed: largest pixel difference "
                "%.2g  image means: module %.4f, library %.4f\n",
                c.file, c.materialIndex, agreement.blocks, agreement.meanZ2, agreement.maxAbsZ,
                largestSameSeedDifference, a.imageMean, b.imageMean);
    // A black image would agree trivially, so each material must show some light.
    EXPECT_GT(a.imageMean, 0.02) << "not black";
    // At least 11 of the 36 possible blocks must enter the comparison.
    EXPECT_GT(agreement.blocks, 10);
    EXPECT_LT(agreement.meanZ2, 2.5);
    EXPECT_LT(agreement.maxAbsZ, 6.0);
    EXPECT_LT(largestSameSeedDifference, 1e-3);
}

// Every material of every sample file.
std::vector<Case> everySampleMaterial() {
    std::vector<Case> cases;
    // Case keeps a raw pointer into these strings, so they must outlive the test registry. The
    // reserve stops reallocation from moving them while the loop appends.
    static std::vector<std::string> names;
    const auto samples = orv::samples::makeSampleMaterials(16);
    names.reserve(samples.size());
    for (const auto& s : samples) {
        names.push_back(s.fileName);
        for (std::size_t m = 0; m < s.file.materials.size(); ++m) cases.push_back({names.back().c_str(), int(m)});
    }
    return cases;
}

// Builds a name per case: the file name up to its first '.', with '_' turned into 'X', then the
// index. For example, "a_b.orv" with material 1 gives "aXbMaterial1".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string s = info.param.file;
    s = s.substr(0, s.find('.'));
    for (char& ch : s)
        if (ch == '_') ch = 'X';
    return s + "Material" + std::to_string(info.param.materialIndex);
}

INSTANTIATE_TEST_SUITE_P(Samples, LibraryAgainstModule, ::testing::ValuesIn(everySampleMaterial()), caseName);

// What max-host refuses in a scene file before rendering.
TEST(SceneFileRender, RefusesWhatItCannotCarryOver) {
    struct Refusal {
        const char* scene;
        const char* plugin;
        const char* message;
        const char* why;
    };
    // Each text parses. The refusal must come from takePlugin or applyPluginParameters, and its
    // message must contain the given words.
    const Refusal refusals[] = {
        {"plugin orv VRayOrvMtlSurface\n", "paint", "no plug-in named 'paint'", "the named plug-in is not in the scene"},
        {"plugin orv VRayOrvMtlSurface no_such=1\n", "orv", "'no_such' of 'orv' has no counterpart",
         "a parameter the material cannot take must not be dropped silently"},
        {"plugin orv VRayOrvMtlSurface\nset orv.color_space=NoSuchSpace\n", "orv", "scene:2: bad value 'NoSuchSpace'",
         "a colour space the material does not list"},
        {"plugin orv VRayOrvMtlSurface texunitsize=abc\n", "orv", "scene:1: bad value 'abc' for 'texunitsize'",
         "not a number"},
    };
    for (const Refusal& r : refusals) {
        vrayhost::SceneDescription scene;
        std::string error;
        ASSERT_TRUE(vrayhost::parseSceneText(r.scene, "", scene, error)) << error;
        maxhost::ReplacedPlugin replaced;
        Objects objects;
        MaxOrvMaterial* material = objects.newMaterial();
        std::string uvwgenName;
        // When takePlugin fails, as for 'paint', && skips applyPluginParameters.
        const bool ok = maxhost::takePlugin(scene, r.plugin, replaced, error)
                        && maxhost::applyPluginParameters(material, replaced, uvwgenName, error);
        EXPECT_FALSE(ok) << r.why;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.why << ": " << error;
    }
}

// The scene's parameters arrive in the material's block under its own names.
TEST(SceneFileRender, CarriesTheSharedParameters) {
    vrayhost::SceneDescription scene;
    std::string error;
    ASSERT_TRUE(vrayhost::parseSceneText(
        "plugin orv VRayOrvMtlSurface texunitsize=250 flip=true worldunitsize=10 reflect_subdivs=7 "
        "cache_decoder=true deactivate_alpha=true color_space=\"Rec2020,E\" uvwgen_node=none\n"
        "set orv.texunitsize=125\n",
        "", scene, error))
        << error;
    maxhost::ReplacedPlugin replaced;
    ASSERT_TRUE(maxhost::takePlugin(scene, "orv", replaced, error)) << error;
    // Both the plug-in line and its set line are taken out.
    EXPECT_TRUE(scene.plugins.empty() && scene.params.empty()) << "nothing of the plug-in is left to build";
    Objects objects;
    MaxOrvMaterial* material = objects.newMaterial();
    // "stale" shows that applyPluginParameters overwrites the name, here with "" for
    // uvwgen_node=none.
    std::string uvwgenName = "stale";
    ASSERT_TRUE(maxhost::applyPluginParameters(material, replaced, uvwgenName, error)) << error;
    EXPECT_EQ(uvwgenName, "") << "\"none\" connects no generator";
    IParamBlock2* block = material->ParamBlockAt(0);
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
        const char* why;
    } expectations[] = {
        {L"texunitsize", L"125", "the later assignment wins, as in the render host"},
        {L"flip", L"true", "a switch"},
        {L"worldunitsize", L"10", "same name"},
        {L"reflect_subdivs", L"7", "same name"},
        {L"CacheDecoder", L"true", "another name in the material's block"},
        {L"DeactivateAlpha", L"true", "another name in the material's block"},
        {L"color_space", L"37", "the string id of \"Rec2020,E\" in the material's list"},
    };
    for (const auto& e : expectations) {
        const ParamDef* def = maxhost::findParam(block, e.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(maxhost::formatParam(block, *def, 0), e.expected) << e.why;
    }
}

} // namespace
