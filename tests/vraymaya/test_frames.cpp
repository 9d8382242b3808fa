// The material across frames and renders: the bool switches set from a scene reach the record,
// placement changes take effect without a new decode, and a file found through ORV_FILE_PATH is
// decoded once, not at every frame begin.
#include "VrayMayaFixtures.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vraymaya_test {
namespace {

using VUtils::LogLevel;

class Frames : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    TestRenderer renderer;

    std::string write(const w::File& file, const std::string& name = "fixture.orv") {
        return utf8(dir.write(file, name));
    }
};

// Restores ORV_FILE_PATH when the test ends.
class SearchPath {
public:
    explicit SearchPath(const std::string& value) {
        if (const char* old = std::getenv("ORV_FILE_PATH")) saved_ = old, had_ = true;
        setenv("ORV_FILE_PATH", value.c_str(), 1);
    }
    ~SearchPath() {
        if (had_) setenv("ORV_FILE_PATH", saved_.c_str(), 1);
        else unsetenv("ORV_FILE_PATH");
    }

private:
    std::string saved_;
    bool had_ = false;
};

// A full render (with render finish) twice: the second decodes again unless cache_decoder kept
// the decoded material in the pool. The switch is set from the scene after the plug-in was made.
TEST_F(Frames, CacheDecoderFromTheSceneReachesTheRecord) {
    const std::string path = write(svbrdfFile());
    const struct {
        const char* value;
        std::int64_t secondRenderDecodes;
        const char* why;
    } cases[] = {{"false", 1, "not cached: render finish lets the decoded material go"},
                 {"true", 0, "cached: the pool keeps it for the next render"},
                 {"1", 0, "any non-zero int is true"}};
    for (const auto& c : cases) {
        Library lib;
        vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
        lib.set(mtl, "filename", path);
        lib.set(mtl, "cache_decoder", c.value);
        const vrayhost::Scene scene = vrayhost::flatPatchScene(mtl.bsdf());
        renderAll(lib, scene, &renderer.log, 4, 1);
        const std::int64_t before = decodes();
        renderAll(lib, scene, &renderer.log, 4, 1);
        EXPECT_EQ(decodes() - before, c.secondRenderDecodes) << c.why;
    }
}

// An alpha of 0 cuts the patch out (the white environment shows); deactivate_alpha set from the
// scene makes it solid.
TEST_F(Frames, DeactivateAlphaFromTheSceneReachesTheRecord) {
    const std::string path = write(svbrdfFile({fixtures::constantTexture("Alpha", 1, {0.0f})}));
    const struct {
        const char* value;
        bool cutOut;
        const char* why;
    } cases[] = {{"false", true, "alpha 0 lets the environment through"},
                 {"true", false, "the alpha map is ignored"}};
    for (const auto& c : cases) {
        Library lib;
        vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
        lib.set(mtl, "filename", path);
        lib.set(mtl, "deactivate_alpha", c.value);
        const vrayhost::Image image = renderAll(lib, vrayhost::flatPatchScene(mtl.bsdf()), &renderer.log).beauty;
        const double r = image.blockMean(0, 0, 8, 8, 0), b = image.blockMean(0, 0, 8, 8, 2);
        if (c.cutOut) {
            EXPECT_NEAR(r, 1.0, 1e-5) << c.why;
            EXPECT_NEAR(b, 1.0, 1e-5) << c.why;
        } else {
            EXPECT_LT(r, 0.5) << c.why;
            EXPECT_GT(b, r) << c.why << ": the diffuse colour (0.2, 0.4, 0.6) shows";
        }
    }
}

// The hooks driven by hand around the render host's frames, as the renderer does for an
// animation: render start, then per frame a frame begin and the frame, render finish at the end.
class Animation {
public:
    Animation(Library& lib, vrayhost::PluginInstance& mtl, VUtils::LogSink* log)
        : lib_(lib), mtl_(mtl), host_(scene(mtl), options(), log) {
        mtl_.hooks()->renderStart(&host_);
    }
    ~Animation() { mtl_.hooks()->renderFinish(&host_); }

    vrayhost::Image frame() {
        for (const auto& p : lib_.plugins.instances())
            if (p.get() != &mtl_) p->hooks()->frameBegin(&host_);
        mtl_.hooks()->frameBegin(&host_);
        return host_.render({}).beauty;
    }

private:
    static vrayhost::Scene scene(vrayhost::PluginInstance& mtl) { return vrayhost::flatPatchScene(mtl.bsdf()); }
    static vrayhost::RenderOptions options() {
        vrayhost::RenderOptions o;
        o.width = o.height = 8;
        o.samplesPerPixel = 1;
        o.threads = 2;
        return o;
    }
    Library& lib_;
    vrayhost::PluginInstance& mtl_;
    vrayhost::RenderHost host_;
};

TEST_F(Frames, MaterialPlacementChangesAtTheNextFrameWithoutReload) {
    const std::string path = write(svbrdfFile({gradientTexture("DiffuseColor", 3)}));
    const struct {
        const char* parameter;
        const char* value;
    } changes[] = {{"texunitsize", "3.5"}, {"flip", "true"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.parameter);
        // The same placement set before the first frame: what the changed frame must show.
        vrayhost::Image expected;
        {
            Library lib;
            lib.make("SurfaceUVWGen", "uv");
            vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
            lib.set(mtl, "filename", path);
            lib.set(mtl, "uvwgen_node", "uv");
            lib.set(mtl, change.parameter, change.value);
            Animation animation(lib, mtl, nullptr);
            expected = animation.frame();
        }
        Library lib;
        lib.make("SurfaceUVWGen", "uv");
        vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
        lib.set(mtl, "filename", path);
        lib.set(mtl, "uvwgen_node", "uv");
        TestRenderer r;
        Animation animation(lib, mtl, &r.log);
        const vrayhost::Image first = animation.frame();
        const std::int64_t decodedOnce = decodes();
        lib.set(mtl, change.parameter, change.value);
        const vrayhost::Image changed = animation.frame();
        EXPECT_NE(changed.rgb, first.rgb) << "the change shows";
        EXPECT_EQ(changed.rgb, expected.rgb) << "exactly as if set from the start";
        EXPECT_EQ(decodes(), decodedOnce) << "no new decode";
    }
}

// A file named without a folder and found through ORV_FILE_PATH: the record's key keeps the
// name as given, the pool's entry the resolved path. Frame begins with nothing changed must keep
// the loaded material (one decode for three frames), like a file named by its full path.
TEST_F(Frames, FileFoundThroughSearchPathIsDecodedOnceAcrossFrames) {
    write(svbrdfFile(), "searched.orv");
    write(svbrdfFile({fixtures::constantTexture("SpecularLobe", 1, {0.2f})}), "other.orv");
    const SearchPath search("/nonexistent-orv-folder;" + dir.path());
    const struct {
        std::string filename;
        const char* cache;
        const char* why;
    } cases[] = {
        {"searched.orv", "false", "found through ORV_FILE_PATH"},
        {"searched.orv", "true", "found through ORV_FILE_PATH, cached"},
        {dir.path() + "/searched.orv", "false", "named by its full path"},
    };
    for (const auto& c : cases) {
        Library lib;
        vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
        lib.set(mtl, "filename", c.filename);
        lib.set(mtl, "cache_decoder", c.cache);
        TestRenderer r;
        const std::int64_t before = decodes();
        {
            Animation animation(lib, mtl, &r.log);
            for (int frame = 0; frame < 3; ++frame)
                EXPECT_FALSE(looksLikeErrorBSDF(animation.frame())) << c.why << ", frame " << frame;
            EXPECT_EQ(decodes() - before, 1) << c.why << ": one decode for three frames";
            EXPECT_EQ(r.lines(LogLevel::Info).size(), 2u) << c.why << ": one open and one loaded line";
            // A changed key is a new material: it loads at the next frame begin.
            lib.set(mtl, "filename", "other.orv");
            animation.frame();
            EXPECT_EQ(decodes() - before, 2) << c.why << ": the changed key decodes";
        }
        EXPECT_TRUE(r.lines(LogLevel::Error).empty()) << c.why;
    }
}

TEST_F(Frames, TextureFoundThroughSearchPathIsDecodedOnceAcrossFrames) {
    write(svbrdfFile(), "searched.orv");
    const SearchPath search(dir.path());
    Library lib;
    vrayhost::PluginInstance& tex = lib.make("VRayOrvTexture", "tex");
    lib.set(tex, "filename", "searched.orv");
    const std::int64_t before = decodes();
    for (int frame = 0; frame < 3; ++frame) tex.hooks()->frameBegin(&renderer);
    EXPECT_EQ(decodes() - before, 1);
    const VUtils::AColor c = tex.texture()->colorAt(contextAt(0.0f, 0.0f));
    EXPECT_NEAR(c.g, 0.4f, 1e-6f) << "the copy stays between frames";
}

} // namespace
} // namespace vraymaya_test
