// Scene files of the render host: what the reader accepts and refuses (with the line), what a
// built scene renders (texture display, host Lambert, overrides), and the OpenEXR and PNG output
// of vray-render against known radiance.
#include <vrayhost/image.h>
#include <vrayhost/pluginloader.h>
#include <vrayhost/renderhost.h>
#include <vrayhost/scenefile.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

using vrayhost::SceneDescription;

std::string libraries() {
    return std::string("library \"") + VRAY_TEST_PLUGIN_PATH + "\"\nlibrary \"" + VRAY_TEST_TEXTURE_PLUGIN_PATH + "\"\n";
}

TEST(SceneFile, ReadsEveryStatementOfAGoodScene) {
    const std::string text =
        "# a comment line\n"
        "\n"
        "plugin uv SurfaceUVWGen scale_u=2   # trailing comment\n"
        "plugin mtl TestLambertMtl label=\"two words # not a comment\" uvwgen=uv\n"
        "set mtl.albedo=0.25\n"
        "lambert grey color 0.5 0.5 0.5\n"
        "sphere center 0 0 1 radius 0.5 material mtl\n"
        "plane point 0 0 0 normal 0 0 1 material grey\n"
        "patch center 0 0 2 u 0.5 0 0 v 0 0.5 0 texture tex\n"
        "camera position 0 -6 2 target 0 0 1 up 0 0 1 fov 35\n"
        "environment gradient zenith 0.2 0.4 0.8 nadir 0.1 0.1 0.1 intensity 2\n"
        "area_light center 1 2 3 radius 0.5 color 1 0.5 0.25 intensity 4\n"
        "directional_light direction 0 0 2 color 1 1 1 intensity 0.5\n"
        "resolution 320 200\nsamples 9\nseed 77\nthreads 3\nlighting bsdf\nmax_depth 6\n"
        "reflections off\nreflect_depth 2\nrefract_depth 3\ngi_depth 1\ndepth_cap 4\n"
        "exposure -1.5\nelement 101\nelement 107\nlight_groups on\noutput out/x.png\nexr on\n";
    SceneDescription d;
    std::string error;
    ASSERT_TRUE(vrayhost::parseSceneText(text, "s.scene", d, error)) << error;
    ASSERT_EQ(d.plugins.size(), 2u);
    EXPECT_EQ(d.plugins[1].name, "mtl");
    EXPECT_EQ(d.plugins[1].type, "TestLambertMtl");
    EXPECT_EQ(d.plugins[1].line, 4);
    ASSERT_EQ(d.params.size(), 4u);
    EXPECT_EQ(d.params[1].value, "two words # not a comment");   // quotes group and hide '#'
    EXPECT_EQ(d.params[3].plugin, "mtl");
    EXPECT_EQ(d.params[3].name, "albedo");
    EXPECT_EQ(d.params[3].line, 5);
    ASSERT_EQ(d.objects.size(), 3u);
    EXPECT_FLOAT_EQ(d.objects[0].radius, 0.5f);
    EXPECT_EQ(d.objects[1].material, "grey");
    EXPECT_EQ(d.objects[2].texture, "tex");
    EXPECT_FLOAT_EQ(d.camera.verticalFovDeg, 35.0f);
    EXPECT_FLOAT_EQ(d.environmentIntensity, 2.0f);
    ASSERT_EQ(d.areaLights.size(), 1u);
    EXPECT_FLOAT_EQ(d.areaLights[0].radiance.g, 2.0f);   // colour times intensity
    ASSERT_EQ(d.directionalLights.size(), 1u);
    EXPECT_FLOAT_EQ(d.directionalLights[0].towardsLight.z, 1.0f);   // normalised
    EXPECT_FLOAT_EQ(d.directionalLights[0].irradiance.r, 0.5f);
    EXPECT_EQ(d.options.width, 320);
    EXPECT_EQ(d.options.height, 200);
    EXPECT_EQ(d.options.samplesPerPixel, 9);
    EXPECT_EQ(d.options.seed, 77u);
    EXPECT_EQ(d.options.threads, 3);
    EXPECT_EQ(d.options.lighting, vrayhost::LightingMode::BsdfSamplingOnly);
    EXPECT_EQ(d.options.maxDepth, 6);
    EXPECT_EQ(d.options.settings.reflectionsOn, 0);
    EXPECT_EQ(d.options.settings.maxReflectDepth, 2);
    EXPECT_EQ(d.options.settings.maxRefractDepth, 3);
    EXPECT_EQ(d.options.settings.maxGIDepth, 1);
    EXPECT_EQ(d.options.settings.depthCapOn, 1);
    EXPECT_EQ(d.options.settings.depthCap, 4);
    EXPECT_FLOAT_EQ(d.exposure, -1.5f);
    EXPECT_EQ(d.options.elements, (std::vector<int>{101, 107}));
    EXPECT_TRUE(d.options.lightGroups);
    EXPECT_EQ(d.output, "out/x.png");
    EXPECT_TRUE(d.writeExr);
}

// Texts the reader refuses, each with the line and the words the message must hold.
TEST(SceneFile, RefusesBadTextsNamingTheLine) {
    struct Case {
        const char* text;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {"samples 4\nfrobnicate 3\n", "s.scene:2: unknown keyword 'frobnicate'", "a misspelt keyword must not be skipped"},
        {"resolution 64\n", "s.scene:1: 'resolution' takes the form", "too few values"},
        {"resolution 64 0\n", "bad value '0' for the height", "an empty image"},
        {"samples many\n", "bad value 'many' for 'samples'", "not a number"},
        {"samples 4x\n", "bad value '4x'", "trailing garbage in a number"},
        {"samples 99999999999999999999\n", "bad value", "out of range"},
        {"sphere center 0 0 nan radius 1 material m\n", "bad value 'nan'", "non-finite coordinate"},
        {"sphere center 0 0 1e39 material m\n", "bad value '1e39'", "overflowing coordinate"},
        {"sphere center 0 0 material m\n", "bad value 'material'", "a vector one value short"},
        {"sphere center 0 0 0 radius\n", "'radius' of 'sphere' needs 1 value", "a field without its value"},
        {"sphere radius 1\n", "'sphere' needs 'material'", "an object without material"},
        {"sphere radius -1 material m\n", "'radius' of 'sphere' (positive)", "a negative radius"},
        {"sphere radius 1 material m radius 2\n", "given twice", "a field given twice"},
        {"sphere radius 1 colour 1 1 1 material m\n", "unknown field 'colour' of 'sphere'", "a misspelt field"},
        {"plane normal 0 0 0 material m\n", "'normal' of 'plane' is zero", "a degenerate plane"},
        {"patch u 1 0 0 v 2 0 0 material m\n", "span no area", "a degenerate patch"},
        {"patch material m texture t\n", "either 'material' or 'texture'", "both at once"},
        {"camera position 0 0 0 target 0 0 0\n", "position equals target", "no view direction"},
        {"camera fov 180\n", "'fov' of 'camera'", "a field of view of 180 degrees"},
        {"samples 4\ncamera up 0 0 0\n", "s.scene:2: 'up' of 'camera' is zero", "no up direction"},
        {"camera position 0 0 5 target 0 0 0 up 0 0 2\n", "s.scene:1: 'up' of 'camera' is zero or parallel",
         "up along the view"},
        {"camera position 0 0 3 target 0 0 0\n", "'up' of 'camera' is zero or parallel",
         "looking down the default up (0 0 1)"},
        {"environment constant color -1 1 1\n", "bad value '-1'", "negative radiance"},
        {"environment sunny\n", "unknown environment 'sunny'", "an unknown environment kind"},
        {"area_light color 1e30 1 1 intensity 1e30\n", "is not finite", "radiance overflowing to infinity"},
        {"environment constant color 1e30 1 1 intensity 1e30\n", "is not finite", "a sky overflowing to infinity"},
        {"area_light radius 0\n", "'radius' of 'area_light'", "a light without size"},
        {"directional_light color 1 1 1\n", "'directional_light' needs 'direction'", "a directional light without direction"},
        {"lighting both\n", "bad value 'both' for 'lighting'", "unknown lighting mode"},
        {"reflections maybe\n", "(on or off)", "a switch that is neither"},
        {"plugin m\n", "plugin NAME TYPE", "a plug-in without type"},
        {"plugin m.x TestLambertMtl\n", "bad plug-in name 'm.x'", "a name that --set could not address"},
        {"plugin m TestLambertMtl albedo\n", "bad parameter 'albedo'", "a parameter without value"},
        {"set albedo=1\n", "bad assignment 'albedo=1'", "set without a plug-in name"},
        {"plugin m TestLambertMtl label=\"open\n", "s.scene:1: unterminated quote", "an unterminated quote"},
        {"output\n", "'output' takes the form", "output without a file"},
    };
    for (const Case& c : cases) {
        SceneDescription d;
        std::string error;
        EXPECT_FALSE(vrayhost::parseSceneText(c.text, "s.scene", d, error)) << c.why;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.why << ": got \"" << error << "\"";
    }
}

// Every prefix of a good scene is read or refused with a line number; none crashes.
TEST(SceneFile, EveryTruncationIsReadOrRefusedCleanly) {
    const std::string text =
        "plugin mtl TestLambertMtl label=\"a b\"\nsphere center 0 0 1 radius 0.5 material mtl\n"
        "camera position 0 -6 2 target 0 0 1\nenvironment constant color 1 1 1 intensity 2\nresolution 8 8\n";
    for (size_t n = 0; n <= text.size(); ++n) {
        SceneDescription d;
        std::string error;
        if (!vrayhost::parseSceneText(text.substr(0, n), "t", d, error)) {
            EXPECT_EQ(error.rfind("t:", 0), 0u) << "prefix " << n << ": " << error;
        }
    }
}

// Scenes that read well but cannot be built: the message names the line of the cause.
TEST(SceneFile, RefusesScenesThatCannotBeBuilt) {
    struct Case {
        const char* body;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {"plugin m NoSuchMtl\n", "b.scene:3: unknown plug-in type 'NoSuchMtl'", "an unknown plug-in type"},
        {"plugin m TestLambertMtl colour=1\n", "b.scene:3: plug-in 'TestLambertMtl' has no parameter 'colour'", "unknown parameter"},
        {"plugin m TestLambertMtl albedo=bright\n", "b.scene:3: bad float value 'bright'", "bad parameter value"},
        {"plugin m TestLambertMtl\nset m.uvwgen=nowhere\n", "b.scene:4: no plug-in named 'nowhere'", "a reference to nothing"},
        {"plugin m TestLambertMtl\nplugin t TestUVTexture\nset m.uvwgen=t\n", "b.scene:5: plug-in 't' (TestUVTexture) does not offer",
         "a reference to a plug-in without the asked interface"},
        {"set x.albedo=1\n", "b.scene:3: no plug-in named 'x'", "set on a plug-in never made"},
        {"plugin m TestLambertMtl\nplugin m TestLambertMtl\n", "b.scene:4:", "a name made twice"},
        {"lambert m color 1 1 1\nplugin m TestLambertMtl\n", "b.scene:4: the name 'm' is taken", "a lambert and a plug-in of one name"},
        {"sphere material ghost\n", "b.scene:3: no material or plug-in named 'ghost'", "an object without its material"},
        {"plugin t TestUVTexture\nsphere material t\n", "b.scene:4: plug-in 't' (TestUVTexture) is not a material", "a texture as material"},
        {"plugin m TestLambertMtl\npatch texture m\n", "b.scene:4: plug-in 'm' (TestLambertMtl) is not a texture", "a material as texture"},
        {"library /no/such/lib.so\n", "b.scene:3: cannot load '/no/such/lib.so'", "a missing library, with its line"},
    };
    for (const Case& c : cases) {
        SceneDescription d;
        std::string error;
        ASSERT_TRUE(vrayhost::parseSceneText(libraries() + c.body, "b.scene", d, error)) << c.why << ": " << error;
        vrayhost::PluginManager plugins;
        vrayhost::BuiltScene built;
        EXPECT_FALSE(vrayhost::buildScene(d, plugins, built, error)) << c.why;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.why << ": got \"" << error << "\"";
    }
}

// A patch filling the view, lit strongly, showing a texture plug-in: the camera sees exactly
// what colorAt answers, whatever the lights do.
const char* kPatchScene =
    "plugin tex TestUVTexture value=0.3\n"
    "patch center 0 0 0 u 1 0 0 v 0 1 0 texture tex\n"
    "camera position 0 0 3 target 0 0 0 up 0 1 0 fov 24\n"
    "area_light center 0 0 4 radius 0.5 intensity 50\n"
    "environment constant color 1 1 1 intensity 3\n"
    "resolution 16 12\nsamples 2\nthreads 2\n";

vrayhost::RenderResult renderText(const std::string& text, SceneDescription* extra = nullptr) {
    SceneDescription d;
    std::string error;
    EXPECT_TRUE(vrayhost::parseSceneText(libraries() + text, "r.scene", d, error)) << error;
    if (extra) {
        d.params.insert(d.params.end(), extra->params.begin(), extra->params.end());
    }
    vrayhost::PluginManager plugins;
    vrayhost::BuiltScene built;
    EXPECT_TRUE(vrayhost::buildScene(d, plugins, built, error)) << error;
    vrayhost::RenderHost host(built.scene, d.options);
    return host.render(built.hooks);
}

TEST(SceneFile, APatchShowsItsTextureUnlit) {
    const vrayhost::RenderResult r = renderText(kPatchScene);
    ASSERT_EQ(r.beauty.width, 16);
    for (int y = 0; y < r.beauty.height; ++y)
        for (int x = 0; x < r.beauty.width; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_FLOAT_EQ(r.beauty.at(x, y)[c], 0.3f) << x << "," << y;
    EXPECT_EQ(r.stats.outstandingBsdfs, 0u);
}

TEST(SceneFile, APatchTextureFollowsItsUvwGenerator) {
    // Surface u runs along the patch's u axis (+x, to the right in this view) from 0 to 1 over the
    // patch's width 2; the view's half width at distance 3 is 3 tan(12 deg) * 16/12.
    const vrayhost::RenderResult r =
        renderText(std::string(kPatchScene) + "plugin uv SurfaceUVWGen\nset tex.uvwgen_node=uv\n");
    const double halfWidth = 3.0 * std::tan(12.0 * M_PI / 180.0) * 16.0 / 12.0;
    for (int x = 0; x < 16; ++x) {
        const double worldX = ((x + 0.5) / 16.0 * 2.0 - 1.0) * halfWidth;
        const double expectedU = 0.5 * (worldX + 1.0);
        // One pixel spans 0.027 in u; the pixel's samples average over it.
        EXPECT_NEAR(r.beauty.blockMean(x, 0, x + 1, 12, 0), expectedU, 0.02) << "column " << x;
        EXPECT_NEAR(r.beauty.blockMean(x, 0, x + 1, 12, 2), 0.3, 1e-6);
    }
}

TEST(SceneFile, LaterAssignmentsWinSoTheCommandLineOverridesTheFile) {
    SceneDescription overrides;
    overrides.params.push_back({0, "tex", "value", "0.7"});
    const vrayhost::RenderResult r = renderText(kPatchScene, &overrides);
    EXPECT_FLOAT_EQ(r.beauty.at(3, 3).r, 0.7f);
}

// A host Lambert of albedo a on a sphere alone under a constant environment L reflects a L (a
// convex body sees only the sky); the sky itself is L.
const char* kFurnaceScene =
    "lambert grey color 0.5 0.5 0.5\n"
    "sphere center 0 0 0 radius 1 material grey\n"
    "camera position 0 -4 0 target 0 0 0 up 0 0 1 fov 32\n"
    "environment constant color 1 1 1 intensity 2\n"
    "resolution 24 24\nsamples 64\nthreads 2\n";

TEST(SceneFile, AHostLambertInAFurnaceReflectsAlbedoTimesTheSky) {
    const vrayhost::RenderResult r = renderText(kFurnaceScene);
    EXPECT_NEAR(r.beauty.blockMean(8, 8, 16, 16, 0), 1.0, 0.03);
    EXPECT_NEAR(r.beauty.blockMean(8, 8, 16, 16, 2), 1.0, 0.03);
    EXPECT_FLOAT_EQ(r.beauty.at(0, 0).g, 2.0f);
}

// --- vray-render, the program --------------------------------------------------------------

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vray-scene-test-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    std::string text;
    while (std::fgets(buf, sizeof buf, pipe)) text += buf;
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VrayRender, WritesLinearExrAndExposedSrgbPng) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string scene = dir.path + "/furnace.scene";
    writeFile(scene, kFurnaceScene);
    std::string out;
    // The command line wins over the file: 32x32 and the EXR; exposure -1 halves the PNG.
    ASSERT_EQ(run(std::string(VRAY_RENDER_PATH) + " --scene-file " + scene + " --width 32 --height 32 --exr --exposure -1 --out " +
                      dir.path + "/f.png --name furnace",
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("furnace"), std::string::npos) << out;
    EXPECT_NE(out.find("32x32"), std::string::npos) << out;
    EXPECT_NE(out.find("shading points/s"), std::string::npos) << out;

    vrayhost::Image exr;
    std::string error;
    ASSERT_TRUE(vrayhost::readExr(dir.path + "/f.exr", exr, &error)) << error;
    ASSERT_EQ(exr.width, 32);
    EXPECT_FLOAT_EQ(exr.at(0, 0).r, 2.0f);                        // the sky, unclamped
    EXPECT_NEAR(exr.blockMean(12, 12, 20, 20, 1), 1.0, 0.03);    // a L
    vrayhost::Rgb8Image png;
    ASSERT_TRUE(vrayhost::readPng8(dir.path + "/f.png", png, &error)) << error;
    EXPECT_EQ(png.bytes[0], 255);   // 2 * 2^-1 = 1
    // Sphere: 1.0 * 2^-1 = 0.5, sRGB 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354 -> 188 (within noise).
    const size_t centre = (size_t(16) * 32 + 16) * 3;
    EXPECT_NEAR(png.bytes[centre], 188, 6);
    std::string listing;
    run("ls " + dir.path, &listing);
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;   // no temporary file left
}

TEST(VrayRender, BadSceneFileGivesTheLineAndExitOneWithoutOutput) {
    TempDir dir;
    const std::string scene = dir.path + "/bad.scene";
    writeFile(scene, "resolution 8 8\nsphere radius 1 material m\nbogus 1\n");
    std::string out;
    EXPECT_EQ(run(std::string(VRAY_RENDER_PATH) + " --scene-file " + scene + " --out " + dir.path + "/x.png", &out), 1);
    EXPECT_NE(out.find("error: " + scene + ":3: unknown keyword 'bogus'"), std::string::npos) << out;
    struct stat st;
    EXPECT_NE(::stat((dir.path + "/x.png").c_str(), &st), 0);
    EXPECT_EQ(run(std::string(VRAY_RENDER_PATH) + " --scene-file " + dir.path + "/none.scene", &out), 1);
    EXPECT_NE(out.find("cannot open scene file"), std::string::npos) << out;
}

// A line longer than the bound is refused with its file and line as soon as the reader has seen
// that much of it; a line of exactly the bound is read. The same for text and for a file.
TEST(SceneFile, ALineLongerThanTheBoundIsRefusedWithItsLine) {
    TempDir dir;
    const size_t bound = size_t(1) << 20;   // 1 MiB, as platform/vray/README.md says
    const std::string atBound = "#" + std::string(bound - 1, 'x') + "\n";
    const std::string overBound = "plugin m TestLambertMtl label=" + std::string(bound, 'x') + "\n";
    const std::string good = "resolution 8 8\nsamples 1\n" + atBound + "seed 3\n";
    const std::string bad = "resolution 8 8\nsamples 1\n" + overBound + "seed 3\n";
    const std::string path = dir.path + "/long.scene";
    const std::string expected = path + ":3: the line is longer than " + std::to_string(bound) + " bytes";
    SceneDescription d;
    std::string error;
    EXPECT_TRUE(vrayhost::parseSceneText(good, path, d, error)) << error.substr(0, 200);
    EXPECT_EQ(d.options.seed, 3u);
    EXPECT_FALSE(vrayhost::parseSceneText(bad, path, d, error));
    EXPECT_EQ(error.substr(0, 200), expected);
    writeFile(path, good);
    SceneDescription fromFile;
    EXPECT_TRUE(vrayhost::readSceneFile(path, fromFile, error)) << error.substr(0, 200);
    EXPECT_EQ(fromFile.options.seed, 3u);
    writeFile(path, bad);
    EXPECT_FALSE(vrayhost::readSceneFile(path, fromFile, error));
    EXPECT_EQ(error.substr(0, 200), expected);
}

// Opening a FIFO for reading waits for a writer: the scene file is refused at once instead, as
// is a directory or a device. The special files live in the test's own directory.
TEST(VrayRender, ASceneFileThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.path + "/pipe.scene", folder = dir.path + "/folder.scene",
                      device = dir.path + "/null.scene";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::vector<std::pair<std::string, std::string>> cases = {{fifo, "a FIFO"}, {folder, "a directory"}};
    // A character device node (the null device's numbers); creating it needs privileges.
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) cases.push_back({device, "a character device"});
    for (const auto& c : cases) {
        std::string out;
        // The time limit only ends a program that waits.
        EXPECT_EQ(run("timeout -s KILL 60 " + std::string(VRAY_RENDER_PATH) + " --scene-file " + c.first + " --out " +
                          dir.path + "/x.png",
                      &out),
                  1)
            << c.second << "\n" << out;
        EXPECT_NE(out.find("error: cannot open scene file '" + c.first + "': it is " + c.second + ", not a regular file"),
                  std::string::npos)
            << out;
    }
}

// Every output of a render (PNG, EXR, element and light-group images) is checked before the
// render and named with the user's path and the system's reason when it cannot be written; the
// files of one render are put in place together: when one cannot be, none is replaced, and no
// temporary stays.
TEST(VrayRender, TheFilesOfARenderAreCheckedFirstAndReplacedTogether) {
    TempDir dir;
    const std::string scene = dir.path + "/furnace.scene", d = dir.path + "/d", pipe = dir.path + "/pipe";
    writeFile(scene, kFurnaceScene);
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((pipe + ".png").c_str(), 0600), 0);
    writeFile(pipe + ".exr", "the old image");
    struct Case {
        std::string out;
        const char* options;
        std::string message;
        std::vector<std::string> absent;
        const char* why;
    };
    const Case cases[] = {
        {d, "--exr --light-groups --element 0", "error: cannot write '" + d + "': it is a directory",
         {d + ".exr", d + ".light0.png", d + ".element0.png"}, "a directory as the PNG: no image beside it"},
        {d + "/", "--exr", "error: cannot write '" + d + "/': it is a directory", {d + "/.exr"},
         "a directory's name with a slash: no hidden image in it"},
        {dir.path + "/nodir/x.png", "--exr",
         "error: cannot open '" + dir.path + "/nodir/x.png' for writing: No such file or directory", {},
         "a missing directory: the user's path and the system's reason, no temporary name"},
        {pipe + ".png", "--exr", "error: cannot write '" + pipe + ".png': a FIFO that nobody reads", {},
         "the PNG cannot be written after the render: the EXR beside it is not replaced"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run("timeout -s KILL 60 " + std::string(VRAY_RENDER_PATH) + " --scene-file " + scene +
                          " --width 8 --height 8 --spp 1 " + c.options + " --out " + c.out,
                      &out),
                  1)
            << c.why << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.why << "\n" << out;
        for (const std::string& path : c.absent) {
            struct stat st {};
            EXPECT_NE(::lstat(path.c_str(), &st), 0) << c.why << ": " << path << " was written";
        }
    }
    std::ifstream exr(pipe + ".exr");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exr), std::istreambuf_iterator<char>()), "the old image");
    std::string listing;
    run("ls -aR " + dir.path, &listing);
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

// A reader that takes a few bytes of the image and goes away: the write fails with the path and
// the system's reason and the program exits 1, instead of dying of the broken pipe.
TEST(VrayRender, AReaderThatGoesAwayIsAWriteErrorWithThePath) {
    TempDir dir;
    const std::string scene = dir.path + "/lit.scene", fifo = dir.path + "/out.png";
    // A sphere under a small light at one sample per pixel: a noisy image, whose PNG is large.
    writeFile(scene, "lambert grey color 0.5 0.5 0.5\nsphere center 0 0 1 radius 1 material grey\n"
                     "plane point 0 0 0 normal 0 0 1 material grey\narea_light center 2 -2 4 radius 0.5 intensity 20\n"
                     "camera position 0 -6 2 target 0 0 1 up 0 0 1 fov 40\nresolution 256 256\nsamples 1\nthreads 2\n");
    const std::string command = std::string(VRAY_RENDER_PATH) + " --scene-file " + scene + " --out ";
    std::string out;
    ASSERT_EQ(run(command + dir.path + "/plain.png", &out), 0) << out;
    ASSERT_GT(fileBytes(dir.path + "/plain.png").size(), 2u * 4096u) << "the image fits in the pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open before the program starts (and not inherited by it), and its pipe
    // holds one page, so the program's write of the image waits for the reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    // The time limit only ends a program that would wait for ever.
    FILE* program = ::popen(("timeout -s KILL 60 " + command + fifo + " 2>&1").c_str(), "r");
    ASSERT_NE(program, nullptr);
    pollfd ready{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 60000), 1) << "nothing came through the FIFO";
    char head[16];
    EXPECT_EQ(::read(reader, head, sizeof head), ssize_t(sizeof head));
    ::close(reader);
    out.clear();
    char buf[512];
    while (std::fgets(buf, sizeof buf, program)) out += buf;
    const int status = ::pclose(program);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("error: cannot write '" + fifo + "': Broken pipe"), std::string::npos) << out;
}

// --library replaces the scene's library lines: when one of its libraries cannot be loaded, the
// message names the option, not a line of the scene.
TEST(VrayRender, ALibraryOfTheCommandLineThatFailsIsNamedAsSuch) {
    TempDir dir;
    const std::string scene = dir.path + "/lib.scene";
    writeFile(scene, libraries() + kFurnaceScene);
    std::string out;
    EXPECT_EQ(run(std::string(VRAY_RENDER_PATH) + " --scene-file " + scene + " --library " + VRAY_TEST_PLUGIN_PATH +
                      " --library /no/such/lib.so --out " + dir.path + "/x.png",
                  &out),
              1)
        << out;
    EXPECT_NE(out.find("error: --library: cannot load '/no/such/lib.so'"), std::string::npos) << out;
    EXPECT_EQ(out.find(scene + ":"), std::string::npos) << out;
}

TEST(VrayRender, HelpListsEveryOptionWithItsDefault) {
    std::string out;
    ASSERT_EQ(run(std::string(VRAY_RENDER_PATH) + " --help", &out), 0);
    // Option and the default it must show, written down from the documented behaviour.
    const std::pair<const char*, const char*> options[] = {
        {"--scene-file FILE", "none"}, {"--library LIB.so", "the scene file's 'library' lines"},
        {"--list", "off"}, {"--material TYPE", "none"}, {"--scene sphere|patch|furnace", "sphere"},
        {"--plugin NAME=TYPE", "none"}, {"--set NAME.PARAM=VALUE", "none"}, {"--param NAME=VALUE", "none"},
        {"--width N", "256"}, {"--height N", "256"}, {"--spp N", "16"}, {"--seed N", "1"},
        {"--threads N", "every core"}, {"--lighting mis|light|bsdf", "mis"}, {"--max-depth N", "8"},
        {"--exposure STOPS", "0"}, {"--element ALIAS", "none"}, {"--light-groups", "off"},
        {"--out FILE.png", "render.png"}, {"--exr", "off"}, {"--name TEXT", "the output's file name"},
    };
    for (const auto& o : options) {
        const size_t at = out.find(std::string("  ") + o.first + " ");
        ASSERT_NE(at, std::string::npos) << o.first << " missing:\n" << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find(std::string("(default: ") + o.second), std::string::npos) << line;
    }
}

// --- image output and checks ---------------------------------------------------------------

TEST(ImageCheck, FindsBlackFramesAndNonFiniteValues) {
    vrayhost::Image img(4, 4);
    EXPECT_TRUE(vrayhost::checkImage(img).black);
    img.pixel(1, 2)[1] = 0.2f;
    EXPECT_FALSE(vrayhost::checkImage(img).black);
    img.pixel(3, 3)[0] = std::nanf("");
    img.pixel(0, 3)[2] = INFINITY;
    EXPECT_EQ(vrayhost::checkImage(img).nonFinite, 2u);

    vrayhost::Rgb8Image png;
    png.width = png.height = 2;
    png.bytes.assign(12, vrayhost::kBlackPngByte);
    EXPECT_TRUE(vrayhost::checkImage(png).black);
    png.bytes[7] = vrayhost::kBlackPngByte + 1;
    EXPECT_FALSE(vrayhost::checkImage(png).black);
}

TEST(ImageOutput, ExrKeepsFloatValuesExactly) {
    TempDir dir;
    vrayhost::Image img(3, 2);
    const float values[] = {0.0f, 1e-7f, 0.5f, 1.0f, 17.25f, 65504.0f, 1e6f, 3.0e-3f, 0.125f};
    for (size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] = values[i % 9];
    std::string error;
    ASSERT_TRUE(vrayhost::writeExr(img, dir.path + "/v.exr", &error)) << error;
    vrayhost::Image back;
    ASSERT_TRUE(vrayhost::readExr(dir.path + "/v.exr", back, &error)) << error;
    ASSERT_EQ(back.rgb.size(), img.rgb.size());
    for (size_t i = 0; i < img.rgb.size(); ++i) EXPECT_EQ(back.rgb[i], img.rgb[i]) << i;   // 32-bit float, no half
}

TEST(ImageOutput, AFailedWriteLeavesNothingAndTheOldFileStays) {
    TempDir dir;
    const std::string path = dir.path + "/keep.png";
    vrayhost::Image img(2, 2);
    img.rgb.assign(12, 1.0f);
    std::string error;
    ASSERT_TRUE(vrayhost::writePng(img, path, &error)) << error;
    vrayhost::Image bad(2, 2);
    bad.rgb.resize(5);   // inconsistent: refused before anything is opened
    EXPECT_FALSE(vrayhost::writePng(bad, path, &error));
    EXPECT_FALSE(vrayhost::writePng(img, dir.path + "/missing/dir/x.png", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(vrayhost::writeExr(img, dir.path + "/missing/dir/x.exr", &error));
    vrayhost::Rgb8Image back;
    ASSERT_TRUE(vrayhost::readPng8(path, back, &error)) << error;
    EXPECT_EQ(back.bytes[0], 255);
    std::string listing;
    run("ls -a " + dir.path, &listing);
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

// A device node whose major number has no driver (one of the numbers kept for local use): opening
// it fails as a FIFO without reader does, and the message must tell the two apart, when the image
// is written and when the output is checked before a render. Creating the node needs privileges.
TEST(ImageOutput, ADeviceWithoutDriverIsNotCalledAFifo) {
    TempDir dir;
    const std::string device = dir.path + "/nodriver";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(240, 7)) != 0) GTEST_SKIP() << "cannot make a device node";
    const int fd = ::open(device.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO) {
        if (fd >= 0) ::close(fd);
        GTEST_SKIP() << "a driver answers major 240 here";
    }
    const std::string expected = "cannot write '" + device + "': a device without a driver (No such device or address)";
    vrayhost::Image img(2, 2);
    std::string error;
    EXPECT_FALSE(vrayhost::writePng(img, device, &error));
    EXPECT_EQ(error, expected);
    const std::string scene = dir.path + "/furnace.scene";
    writeFile(scene, kFurnaceScene);
    std::string out;
    EXPECT_EQ(run(std::string(VRAY_RENDER_PATH) + " --scene-file " + scene + " --out " + device, &out), 1) << out;
    EXPECT_NE(out.find("error: " + expected), std::string::npos) << out;
}

// A set of files given up before commit (an error in the program, an exception) removes its
// temporaries and replaces nothing; commit puts every file in place.
TEST(ImageOutput, ASetGivenUpLeavesNoTemporaryAndReplacesNothing) {
    TempDir dir;
    const std::string a = dir.path + "/a.png", b = dir.path + "/b.exr";
    writeFile(a, "old a");
    {
        vrayhost::OutputFiles files;
        std::string error;
        ASSERT_TRUE(files.add(a, {'n', 'e', 'w'}, &error)) << error;
        ASSERT_TRUE(files.add(b, {'n', 'e', 'w'}, &error)) << error;
    }
    std::string listing;
    run("ls -a " + dir.path, &listing);
    EXPECT_EQ(listing, ".\n..\na.png\n") << "the old file only";
    std::ifstream in(a);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old a");

    vrayhost::OutputFiles files;
    std::string error;
    ASSERT_TRUE(files.add(a, {'n', 'e', 'w'}, &error)) << error;
    ASSERT_TRUE(files.add(b, {'n', 'e', 'w'}, &error)) << error;
    ASSERT_TRUE(files.commit(&error)) << error;
    run("ls -a " + dir.path, &listing);
    EXPECT_EQ(listing, ".\n..\na.png\nb.exr\n");
    EXPECT_EQ(fileBytes(a), std::vector<unsigned char>({'n', 'e', 'w'}));
}

// Everything a FIFO holds now, read without waiting.
std::vector<unsigned char> drain(int fd) {
    std::vector<unsigned char> out;
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

// An output path naming a FIFO (a pipe, /dev/stdout through its link) or a device takes the image
// in place; the node stays what it was. The nodes live in the test's own directory.
TEST(ImageOutput, FifosAndDevicesAreWrittenInPlaceNotReplaced) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    vrayhost::Image img(4, 3);
    for (size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] = float(i) / 36.0f;
    std::string error;
    // What a regular file gets, to compare with.
    ASSERT_TRUE(vrayhost::writePng(img, dir.path + "/plain.png", &error)) << error;
    ASSERT_TRUE(vrayhost::writeExr(img, dir.path + "/plain.exr", &error)) << error;
    const std::vector<unsigned char> png = fileBytes(dir.path + "/plain.png"), exr = fileBytes(dir.path + "/plain.exr");
    ASSERT_GT(png.size(), 8u);
    ASSERT_GT(exr.size(), 4u);

    const std::string fifo = dir.path + "/out.fifo", link = dir.path + "/stdout";
    struct Case {
        const char* what;
        bool throughLink;
        bool exrFormat;
    };
    const Case cases[] = {{"PNG into a FIFO", false, false}, {"EXR into a FIFO", false, true},
                          {"PNG through a link to a FIFO", true, false}, {"EXR through a link to a FIFO", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(fifo.c_str());
        ::unlink(link.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
        // The reading end is open first, so the writer finds a reader; the images fit in the pipe.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const std::string target = c.throughLink ? link : fifo;
        const bool written = c.exrFormat ? vrayhost::writeExr(img, target, &error) : vrayhost::writePng(img, target, &error);
        const std::vector<unsigned char> got = drain(reader);
        ::close(reader);
        EXPECT_TRUE(written) << error;
        EXPECT_EQ(got, c.exrFormat ? exr : png);
        struct stat st {};
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    }

    // A link to a regular file (as /dev/stdout is when the output is redirected to a file) stays a
    // link; its file gets the image. So does a link to nothing yet.
    const std::string file = dir.path + "/linked.png", fileLink = dir.path + "/link.png";
    ASSERT_EQ(::symlink(file.c_str(), fileLink.c_str()), 0);
    for (const char* what : {"a link to nothing yet", "a link to a file"}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(vrayhost::writePng(img, fileLink, &error)) << error;
        struct stat st {};
        ASSERT_EQ(::lstat(fileLink.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        EXPECT_EQ(fileBytes(file), png);
    }

    // Nobody reading: a clear error at once, not a wait, and the FIFO stays.
    EXPECT_FALSE(vrayhost::writePng(img, fifo, &error));
    EXPECT_NE(error.find("nobody reads"), std::string::npos) << error;

    // A directory is refused and stays.
    EXPECT_FALSE(vrayhost::writePng(img, dir.path, &error));
    EXPECT_NE(error.find("a directory"), std::string::npos) << error;

    // A character device node (the null device's numbers) stays one; creating it needs privileges.
    const std::string device = dir.path + "/null";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_TRUE(vrayhost::writePng(img, device, &error)) << error;
        EXPECT_TRUE(vrayhost::writeExr(img, device, &error)) << error;
        struct stat st {};
        ASSERT_EQ(::lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
    }
    std::string listing;
    run("ls -a " + dir.path, &listing);
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

} // namespace
