// "VRayOrvMtlSurface" and "VRayOrvTexture" made by the library of this binary's renderer version
// and driven through the renderer's hooks: file names, colour spaces, the bool switches, the
// texture's colour and range, frames without reloads, and text that is not UTF-8.
#include "VrayMayaFixtures.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vraymaya_test {
namespace {

using VUtils::AColor;
using VUtils::LogLevel;

w::Texture colorTexture(const std::string& name, const std::vector<float>& texel) {
    w::Texture t = fixtures::constantTexture(name, 3, texel);
    t.kind = w::TextureKind::Color;
    return t;
}

// Sample i of a texture is (i + 1) / 10: the per-channel extremes are easy to count by hand.
w::Texture rampTexture(const std::string& name, std::uint32_t channels) {
    return fixtures::texture(name, 2, 2, channels, [](std::size_t i) { return 0.1f * float(i + 1); });
}

class Plugins : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    Library lib;
    TestRenderer renderer;

    std::string write(const w::File& file, const std::string& name = "fixture.orv") {
        return utf8(dir.write(file, name));
    }
    // A texture plug-in on `file` showing `textureId`, placed by a surface UVW generator "uv".
    vrayhost::PluginInstance& texturePlugin(const std::string& path, int textureId, const std::string& name = "tex") {
        if (!lib.plugins.findInstance("uv")) lib.make("SurfaceUVWGen", "uv");
        vrayhost::PluginInstance& tex = lib.make("VRayOrvTexture", name);
        lib.set(tex, "filename", path);
        lib.set(tex, "texture_id", std::to_string(textureId));
        lib.set(tex, "uvwgen_node", "uv");
        return tex;
    }
    AColor colorAt(vrayhost::PluginInstance& tex, float u = 0.3f, float v = 0.3f) {
        return tex.texture()->colorAt(contextAt(u, v));
    }
    std::vector<std::string> lines(LogLevel level) const { return renderer.lines(level); }
};

void expectColor(const AColor& c, float r, float g, float b, float a, const std::string& why) {
    EXPECT_NEAR(c.r, r, 1e-5f) << why;
    EXPECT_NEAR(c.g, g, 1e-5f) << why;
    EXPECT_NEAR(c.b, b, 1e-5f) << why;
    EXPECT_NEAR(c.a, a, 1e-5f) << why;
}

bool sameColor(const AColor& x, const AColor& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// ---- the material ----

TEST_F(Plugins, NoFilepathIsWarnedAtEveryFrameBeginAndGivesErrorBSDFs) {
    const struct {
        const char* filename;   // null: never set
        const char* why;
    } cases[] = {{nullptr, "never set"}, {"", "set to empty text"}};
    for (const auto& c : cases) {
        Library local;
        vrayhost::PluginInstance& mtl = local.make("VRayOrvMtlSurface", "m");
        if (c.filename) local.set(mtl, "filename", c.filename);
        TestRenderer r;
        mtl.hooks()->renderStart(&r);
        for (int frame = 0; frame < 3; ++frame) mtl.hooks()->frameBegin(&r);
        mtl.hooks()->renderFinish(&r);
        EXPECT_EQ(r.lines(LogLevel::Warning), std::vector<std::string>(3, "[Orv] No filepath given")) << c.why;
        EXPECT_TRUE(r.lines(LogLevel::Error).empty()) << c.why;
        const vrayhost::RenderResult image = renderAll(local, vrayhost::flatPatchScene(mtl.bsdf()), &r.log);
        EXPECT_TRUE(looksLikeErrorBSDF(image.beauty)) << c.why;
        EXPECT_EQ(image.stats.bsdfAcquireFailures, 0u);
    }
}

TEST_F(Plugins, MaterialRendersItsFile) {
    vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
    lib.set(mtl, "filename", write(svbrdfFile()));
    const vrayhost::RenderResult image = renderAll(lib, vrayhost::flatPatchScene(mtl.bsdf()), &renderer.log);
    EXPECT_FALSE(looksLikeErrorBSDF(image.beauty));
    EXPECT_GT(image.beauty.blockMean(0, 0, 8, 8, 2), image.beauty.blockMean(0, 0, 8, 8, 0))
        << "the diffuse colour (0.2, 0.4, 0.6) shows: more blue than red";
    EXPECT_TRUE(lines(LogLevel::Error).empty());
    EXPECT_EQ(image.stats.outstandingBsdfs, 0u);
}

TEST_F(Plugins, AcquireWithoutPoolsAnswersNullAndReturnAcceptsNull) {
    vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
    VUtils::VRayContext rc;
    EXPECT_EQ(mtl.bsdf()->acquireBSDF(rc), nullptr) << "before render start there are no pools";
    mtl.bsdf()->returnBSDF(rc, nullptr);
}

TEST_F(Plugins, OpaqueFlagFollowsTheLoadedMaterial) {
    const struct {
        float alpha;
        int opaque;
        const char* why;
    } cases[] = {{1.0f, 1, "alpha one everywhere"}, {0.5f, 0, "an alpha cut-out lets light through"}};
    for (const auto& c : cases) {
        Library local;
        vrayhost::PluginInstance& mtl = local.make("VRayOrvMtlSurface", "m");
        local.set(mtl, "filename", write(svbrdfFile({fixtures::constantTexture("Alpha", 1, {c.alpha})}),
                                         "alpha" + std::to_string(c.opaque) + ".orv"));
        TestRenderer r;
        mtl.hooks()->renderStart(&r);
        mtl.hooks()->frameBegin(&r);
        EXPECT_EQ(mtl.bsdf()->opaqueFlag(), c.opaque) << c.why;
        mtl.hooks()->renderFinish(&r);
    }
}

// Rays traced for one camera ray on the patch, children not followed: the camera ray, then the
// glossy samples the BSDF asks for (subdivisions squared) and the light samples.
std::uint64_t raysOfOnePoint(const std::string& path, const char* subdivs) {
    Library lib;
    vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
    lib.set(mtl, "filename", path);
    lib.set(mtl, "reflect_subdivs", subdivs);
    vrayhost::RenderOptions o;
    o.width = o.height = 1;
    o.samplesPerPixel = 1;
    o.maxDepth = 1;
    TestRenderer r;
    vrayhost::RenderHost host(vrayhost::flatPatchScene(mtl.bsdf()), o, &r.log);
    std::vector<VUtils::VRayPluginInterface*> hooks{mtl.hooks()};
    return host.render(hooks).stats.raysTraced;
}

// The glossy sample count the material's BSDF asks for at one point of the patch, without
// tracing the samples (a large count would take hours).
int glossySamplesAsked(const std::string& path, const char* subdivs) {
    Library lib;
    vrayhost::PluginInstance& mtl = lib.make("VRayOrvMtlSurface", "m");
    lib.set(mtl, "filename", path);
    lib.set(mtl, "reflect_subdivs", subdivs);
    TestRenderer r;
    mtl.hooks()->renderStart(&r);
    mtl.hooks()->frameBegin(&r);
    vrayhost::RenderHost core{vrayhost::Scene{}, vrayhost::RenderOptions{}};
    VUtils::VRayContext rc;
    rc.vray = &core;
    rc.ray.setDirection(Vector3f(0.0f, 0.0f, -1.0f));
    rc.normal = rc.gnormal = rc.isect.faceNormal = Vector3f(0.0f, 0.0f, 1.0f);
    rc.isect.hit = true;
    int samples = -1;
    if (VUtils::BSDFSampler* bsdf = mtl.bsdf()->acquireBSDF(rc)) {
        if (VUtils::BRDFSampler* brdf = bsdf->getBRDF(rc.backside)) samples = brdf->getNumSamples(rc);
        mtl.bsdf()->returnBSDF(rc, bsdf);
    }
    mtl.hooks()->renderFinish(&r);
    return samples;
}

// The renderer's parameter has a minimum of 1 and no maximum: a value above 100 is the user's
// choice and reaches the BSDF as it is, which squares it into its glossy sample count without
// overflow (held at the largest int).
TEST_F(Plugins, ReflectSubdivsHasAMinimumOfOneAndNoMaximum) {
    const std::string path = write(svbrdfFile());
    const std::uint64_t one = raysOfOnePoint(path, "1");
    EXPECT_EQ(raysOfOnePoint(path, "0"), one) << "below the minimum: the minimum";
    EXPECT_EQ(raysOfOnePoint(path, "-7"), one) << "negative: the minimum, not 49 samples";
    EXPECT_GT(raysOfOnePoint(path, "101"), raysOfOnePoint(path, "100")) << "above 100 more rays are traced";

    constexpr int kLargestInt = 2147483647;
    const struct {
        const char* value;
        int samples;
        const char* why;
    } asked[] = {{"1", 1, "the minimum"},
                 {"-7", 1, "negative: the minimum"},
                 {"100", 10000, "the 3ds Max material's maximum"},
                 {"101", 10201, "past it: no maximum here"},
                 {"46340", 2147395600, "the largest square an int holds"},
                 {"46341", kLargestInt, "its square does not fit in an int: the largest int"},
                 {"65536", kLargestInt, "its square wraps to 0 in 32 bits: the largest int, not none"},
                 {"2147483647", kLargestInt, "the largest int"}};
    for (const auto& c : asked) EXPECT_EQ(glossySamplesAsked(path, c.value), c.samples) << c.value << ": " << c.why;
}

// ---- the texture ----

// The colour the texture answers after its load keeps what the record copied (opaque black
// without a copy). A copy lost on the way (no file, a texture id outside the table) is reported
// by one error line naming the plug-in type and the file, for the renderer to fail the render;
// a channel the material has no texture for is no loss and stays silent.
TEST_F(Plugins, ColorAtByChannelCount) {
    const std::string path = write(svbrdfFile({fixtures::constantTexture("SpecularLobe", 1, {0.35f})}), "iso.orv");
    const std::string aniso = write(svbrdfFile(), "aniso.orv");   // two-channel lobe (0.3, 0.5)
    const std::string missing = utf8(dir.wpath()) + "/missing.orv";
    const struct {
        std::string file;
        int textureId;
        float r, g, b, a;
        const char* error;   // words of the one error line; null: none
        const char* why;
    } cases[] = {
        {path, 3, 0.35f, 0.35f, 0.35f, 0.35f, nullptr, "one channel (roughness): the value in all four, alpha included"},
        {aniso, 3, 0.3f, 0.5f, 0.0f, 0.0f, nullptr, "two channels fill the first two, the rest 0"},
        {path, 0, 0.2f, 0.4f, 0.6f, 0.0f, nullptr, "three channels (diffuse colour): alpha 0"},
        {path, 10, 0.0f, 0.0f, 0.0f, 1.0f, nullptr, "a channel the material lacks: opaque black"},
        {path, 99, 0.0f, 0.0f, 0.0f, 1.0f, "texture_id 99", "no such channel: opaque black"},
        {missing, 0, 0.0f, 0.0f, 0.0f, 1.0f, "Can't find", "a file that does not exist"},
    };
    int n = 0;
    for (const auto& c : cases) {
        vrayhost::PluginInstance& tex = texturePlugin(c.file, c.textureId, "tex" + std::to_string(n++));
        expectColor(colorAt(tex), 0.0f, 0.0f, 0.0f, 1.0f, std::string("before any load: ") + c.why);
        renderer.log.clear();
        tex.hooks()->frameBegin(&renderer);
        expectColor(colorAt(tex), c.r, c.g, c.b, c.a, c.why);
        const std::vector<std::string> errors = lines(LogLevel::Error);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << c.why << ": " << errors.front();
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << c.why;
        for (const std::string& words : {std::string("VRayOrvTexture"), "'" + c.file + "'", std::string(c.error)})
            EXPECT_NE(errors[0].find(words), std::string::npos) << c.why << ": " << errors[0];
    }
}

TEST_F(Plugins, ColorRangeRules) {
    const std::string path = write(svbrdfFile({rampTexture("SpecularLobe", 2), rampTexture("DiffuseColor", 3),
                                               rampTexture("Height", 1)}));
    // Ramps: sample i is (i + 1) / 10 over 4 texels; channel c of n runs from (c + 1) / 10 to (3n + c + 1) / 10.
    const struct {
        int textureId;
        std::vector<float> minimum, maximum;
        const char* why;
    } cases[] = {
        {8, {0.1f, 0.1f, 0.1f, 0.1f}, {0.4f, 0.4f, 0.4f, 0.4f}, "one channel: its extremes in all four"},
        {3, {0.1f, 0.2f, 0.2f, 0.2f}, {0.7f, 0.8f, 0.8f, 0.8f}, "two channels: (m0, m1, m1, m1)"},
        {0, {0.1f, 0.2f, 0.3f, 0.3f}, {1.0f, 1.1f, 1.2f, 1.2f}, "three channels: the last one repeats"},
        {10, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, "no texture copy: 0 to 1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        vrayhost::PluginInstance& tex = texturePlugin(path, c.textureId, "tex" + std::to_string(n++));
        tex.hooks()->frameBegin(&renderer);
        AColor lo(-9.0f), hi(-9.0f);
        tex.texture()->colorRange(lo, hi);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(lo.f[i], c.minimum[size_t(i)], 1e-6f) << c.why << " min " << i;
            EXPECT_NEAR(hi.f[i], c.maximum[size_t(i)], 1e-6f) << c.why << " max " << i;
        }
    }
    vrayhost::PluginInstance& fresh = texturePlugin(path, 0, "fresh");
    AColor lo(-9.0f), hi(-9.0f);
    fresh.texture()->colorRange(lo, hi);
    expectColor(lo, 0.0f, 0.0f, 0.0f, 0.0f, "before any load");
    expectColor(hi, 1.0f, 1.0f, 1.0f, 1.0f, "before any load");
}

TEST_F(Plugins, ColorSpaceTextIgnoresCaseAndFallsBack) {
    // The file's colour texture is in "sRGB,E": decoded in that space it is the file's texel.
    const std::string path = write(svbrdfFile({colorTexture("DiffuseColor", {0.2f, 0.4f, 0.6f})}));
    const struct {
        const char* text;   // null: unset
        bool asStored;
        const char* why;
    } cases[] = {
        {"sRGB,E", true, "the canonical name"},
        {"srgb,e", true, "lower case names the same space"},
        {"SRGB,E", true, "upper case too"},
        {"no such space", true, "an unknown name falls back to sRGB,E"},
        {"", true, "empty text falls back"},
        {nullptr, true, "unset text counts as empty"},
        {"XYZ", false, "another canonical space converts the colours"},
        {"xyz", false, "in any letter case"},
    };
    int n = 0;
    for (const auto& c : cases) {
        vrayhost::PluginInstance& tex = texturePlugin(path, 0, "tex" + std::to_string(n++));
        lib.setRawString(tex, "color_space", c.text);
        tex.hooks()->frameBegin(&renderer);
        const AColor got = colorAt(tex);
        const bool stored = std::fabs(got.r - 0.2f) < 1e-5f && std::fabs(got.g - 0.4f) < 1e-5f &&
                            std::fabs(got.b - 0.6f) < 1e-5f;
        EXPECT_EQ(stored, c.asStored) << c.why << ": " << got.r << " " << got.g << " " << got.b;
    }
}

TEST_F(Plugins, WithoutUvwGeneratorEveryPointUsesTheOrigin) {
    const std::string path = write(svbrdfFile({gradientTexture("DiffuseColor", 3)}));
    vrayhost::PluginInstance& placed = texturePlugin(path, 0, "placed");
    vrayhost::PluginInstance& bare = lib.make("VRayOrvTexture", "bare");
    lib.set(bare, "filename", path);
    placed.hooks()->frameBegin(&renderer);
    bare.hooks()->frameBegin(&renderer);
    const AColor origin = colorAt(placed, 0.0f, 0.0f);
    EXPECT_FALSE(sameColor(colorAt(placed, 3.0f, 6.0f), origin)) << "the gradient varies";
    for (const auto& uv : {std::pair<float, float>{0.0f, 0.0f}, {3.0f, 6.0f}, {-2.5f, 1.25f}})
        EXPECT_TRUE(sameColor(colorAt(bare, uv.first, uv.second), origin)) << uv.first << ", " << uv.second;
}

// texunitsize and flip changed between frames take effect at the next frame begin, without a
// new decode; flip mirrors v: the flipped value at (u, v) is the unflipped one at (u, -v).
TEST_F(Plugins, TexturePlacementChangesAtTheNextFrameWithoutReload) {
    const std::string path = write(svbrdfFile({gradientTexture("Height", 1)}));
    vrayhost::PluginInstance& tex = texturePlugin(path, 8);
    tex.hooks()->frameBegin(&renderer);
    const std::int64_t decodedOnce = decodes();
    const AColor first = colorAt(tex, 1.3f, 2.1f);

    lib.set(tex, "texunitsize", "2.5");
    EXPECT_TRUE(sameColor(colorAt(tex, 1.3f, 2.1f), first)) << "nothing changes before the frame begins";
    tex.hooks()->frameBegin(&renderer);
    const AColor scaled = colorAt(tex, 1.3f, 2.1f);
    EXPECT_FALSE(sameColor(scaled, first));
    vrayhost::PluginInstance& reference = texturePlugin(path, 8, "reference");
    lib.set(reference, "texunitsize", "2.5");
    reference.hooks()->frameBegin(&renderer);
    EXPECT_TRUE(sameColor(scaled, colorAt(reference, 1.3f, 2.1f))) << "as if set from the start";

    lib.set(tex, "flip", "true");
    tex.hooks()->frameBegin(&renderer);
    EXPECT_TRUE(sameColor(colorAt(tex, 1.3f, 2.1f), colorAt(reference, 1.3f, -2.1f)));
    EXPECT_FALSE(sameColor(colorAt(tex, 1.3f, 2.1f), scaled));
    EXPECT_EQ(decodes(), decodedOnce + 1) << "one decode for the reference, none for the changes";
}

// ---- both: text parameters that are not UTF-8 ----

TEST_F(Plugins, MaterialTextThatIsNotUtf8DropsTheMaterialWithOneErrorLine) {
    const std::string path = write(svbrdfFile());
    const struct {
        const char* parameter;
        const char* bytes;
        const char* why;
    } cases[] = {
        {"filename", "/tmp/caf\xC3(.orv", "a two-byte sequence cut short"},
        {"filename", "\xFF.orv", "a byte that starts nothing"},
        {"color_space", "sRGB\xE2\x82", "a truncated three-byte sequence at the end"},
        {"color_space", "\xC0\xAF", "an overlong form"},
    };
    for (const auto& c : cases) {
        Library local;
        vrayhost::PluginInstance& mtl = local.make("VRayOrvMtlSurface", "m");
        local.set(mtl, "filename", path);
        TestRenderer r;
        const vrayhost::Scene scene = vrayhost::flatPatchScene(mtl.bsdf());
        ASSERT_FALSE(looksLikeErrorBSDF(renderAll(local, scene, &r.log).beauty)) << "loads with good text";
        local.setRawString(mtl, c.parameter, c.bytes);
        r.log.clear();
        const vrayhost::RenderResult image = renderAll(local, scene, &r.log);
        EXPECT_TRUE(looksLikeErrorBSDF(image.beauty)) << c.why;
        const std::vector<std::string> errors = r.lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.why;
        EXPECT_NE(errors[0].find(std::string("'") + c.parameter + "'"), std::string::npos) << errors[0];
    }
}

TEST_F(Plugins, TextureTextThatIsNotUtf8DropsTheCopyWithOneErrorLine) {
    const std::string path = write(svbrdfFile());
    for (const char* parameter : {"filename", "color_space"}) {
        vrayhost::PluginInstance& tex = texturePlugin(path, 0, std::string("tex_") + parameter);
        tex.hooks()->frameBegin(&renderer);
        expectColor(colorAt(tex), 0.2f, 0.4f, 0.6f, 0.0f, "loaded with good text");
        lib.setRawString(tex, parameter, "\xED\xA0\x80");   // an encoded surrogate
        renderer.log.clear();
        tex.hooks()->frameBegin(&renderer);
        expectColor(colorAt(tex), 0.0f, 0.0f, 0.0f, 1.0f, parameter);
        const std::vector<std::string> errors = lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << parameter;
        EXPECT_NE(errors[0].find(std::string("'") + parameter + "'"), std::string::npos) << errors[0];
    }
}

// ---- the texture in the render host: the patch shows colorAt ----

TEST_F(Plugins, PatchShowsTheTexturesColor) {
    const std::string path = write(svbrdfFile());
    texturePlugin(path, 0);
    vrayhost::PluginInstance& show = lib.make("TextureColorMtl", "show");
    lib.set(show, "texture", "tex");
    const vrayhost::RenderResult image = renderAll(lib, vrayhost::flatPatchScene(show.bsdf()), &renderer.log);
    for (int y = 0; y < image.beauty.height; ++y)
        for (int x = 0; x < image.beauty.width; ++x) {
            const Color3f c = image.beauty.at(x, y);
            ASSERT_NEAR(c.r, 0.2f, 1e-6f);
            ASSERT_NEAR(c.g, 0.4f, 1e-6f);
            ASSERT_NEAR(c.b, 0.6f, 1e-6f);
        }
}

} // namespace
} // namespace vraymaya_test
