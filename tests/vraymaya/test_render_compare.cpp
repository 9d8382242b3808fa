// Every sample material rendered through the plug-in library and through the material base
// directly (the core linked into this test), same scene, same seed. Both run the same core code
// on the same decoded data, so the images must be equal exactly (max abs difference 0): the
// plug-in path adds nothing and loses nothing. The same seed twice gives the same image.
#include "VrayMayaFixtures.h"

#include "SampleMaterials.h"
#include "MaterialAsBSDF.h"
#include "material/OrvMaterialBase.h"

#include <vray/uvwgen.h>
#include <vrayhost/uvwgen.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace vraymaya_test {
namespace {

// Used for both width and height, so each render is 24 by 24 pixels.
constexpr int kSize = 24;
constexpr int kSpp = 2;
// The sample files written for rendering use this resolution, while the test list below builds its
// samples at resolution 2; the file names must not depend on resolution, or no sample matches
// GetParam() and the test stops at the empty-path assertion.
constexpr std::uint32_t kTextureResolution = 16;

// Both paths render with these same options, so seed 7, the sample count and the thread count are
// the same for each image; the material base path also sizes its BSDF pools from `threads`.
vrayhost::RenderOptions options() {
    vrayhost::RenderOptions o;
    o.width = o.height = kSize;
    o.samplesPerPixel = kSpp;
    o.threads = 2;
    o.seed = 7;
    return o;
}


// The material is found by plug-in name, and the material reaches its UVW generator only through
// the name "uv" given to `uvwgen_node`. After the render, no error line may be logged and no BSDF
// may still be outstanding.
vrayhost::Image throughLibrary(const std::string& path) {
    Library lib;
    lib.make("SurfaceUVWGen", "uv");
    vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
    lib.set(mtl, "filename", path);
    lib.set(mtl, "uvwgen_node", "uv");
    VUtils::RecordingLogSink log;
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(mtl.bsdf(), mtl.bsdf()), options(), &log);
    const vrayhost::RenderResult r = host.render({mtl.hooks()});
    EXPECT_EQ(log.count(VUtils::LogLevel::Error), 0u);
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
    return r.beauty;
}

// Loads the material directly, with colour space "sRGB,E". The BSDF pools are made before the
// render and freed after it, one pool set per render thread.
vrayhost::Image throughMaterialBase(const std::wstring& path) {
    vrayhost::PluginManager plugins;   // for the host's own UVW generator
    std::string error;
    vrayhost::PluginInstance* uv = plugins.createPlugin("SurfaceUVWGen", error, "uv");
    auto* uvwgen = VUtils::queryInterface<VUtils::UVWGenInterface>(uv->object, VUtils::UVW_GENERATOR_INTERFACE_ID);
    OrvMaterialBase material;
    material.key.path = path;
    material.key.setColorSpace("sRGB,E");
    EXPECT_TRUE(material.load(nullptr));
    const vrayhost::RenderOptions o = options();
    material.initBSDFPools(o.threads);
    orv_test::MaterialAsBSDF direct(material, uvwgen);
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&direct, &direct), o);
    const vrayhost::RenderResult r = host.render();
    material.freeBSDFPools();
    return r.beauty;
}

// Expects `b` to be at least as long as `a`; the test checks the sizes are equal before calling.
// Two empty images give 0.
float maxAbsDifference(const vrayhost::Image& a, const vrayhost::Image& b) {
    float d = 0.0f;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) d = std::fmax(d, std::fabs(a.rgb[i] - b.rgb[i]));
    return d;
}

class SampleThroughLibrary : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleThroughLibrary, SameImageAsTheMaterialBase) {
    fixtures::TempDir dir;
    std::wstring path;
    for (const auto& s : orv::samples::makeSampleMaterials(kTextureResolution))
        if (s.fileName == GetParam()) path = dir.write(s.file, s.fileName);
    // An empty path means no sample carried the parameter's file name.
    ASSERT_FALSE(path.empty());

    const vrayhost::Image library = throughLibrary(utf8(path));
    // A second render with the same seed, compared below for bit-equal output.
    const vrayhost::Image again = throughLibrary(utf8(path));
    const vrayhost::Image direct = throughMaterialBase(path);
    ASSERT_EQ(library.rgb.size(), direct.rgb.size());
    for (float v : library.rgb) ASSERT_TRUE(std::isfinite(v));
    // A mean above 0.01 rules out an all-black image.
    EXPECT_GT(library.mean(), 0.01) << "not black";
    EXPECT_FALSE(looksLikeErrorBSDF(library)) << "the material loaded";
    const float diff = maxAbsDifference(library, direct);
    std::printf("%-26s mean %.4f  max |library - material base| %g\n", GetParam().c_str(), library.mean(), diff);
    // Exact equality, with no tolerance: both paths run the same core on the same data.
    EXPECT_EQ(diff, 0.0f) << "the plug-in path changes nothing";
    EXPECT_EQ(library.rgb, again.rgb) << "same seed, same image";
}

// Only the file names are read here, so the smallest texture resolution suffices.
INSTANTIATE_TEST_SUITE_P(EverySample, SampleThroughLibrary, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& s : orv::samples::makeSampleMaterials(2)) names.push_back(s.fileName);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The test name is the file name up to its first dot; a file named
                             // "a.orv" runs as test "a".
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
} // namespace vraymaya_test
