// The viewport override through the application's renderer: fragment registration, the
// uploaded preview texture, and the parameters it sets.
#include "MayaTestSupport.h"

#include <maya/MShaderManager.h>
#include <maya/MStateManager.h>
#include <maya/MTextureManager.h>
#include <maya/MViewport2Renderer.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using mayatest::CapturedStream;
using mayatest::PluginTest;
namespace sb = mayastandin;
namespace w = orv::writer;
using MHWRender::MShaderInstance;

// Dereferences the renderer's texture manager without a check, so a renderer with a texture
// manager must be in place whenever this is called.
MHWRender::MTextureManager& textures() { return *MHWRender::MRenderer::theRenderer()->getTextureManager(); }

// The renderer's side of one draw: parameters under resolved names that differ from the
// fragment's, as after stitching.
struct Shader {
    // Receives the values that applyShaderParameters sets; get reads them back by their resolved,
    // prefixed names.
    MShaderInstance instance;
    // Filled by the override's addParameterMappings; the constructor then gives each entry a
    // resolved name with the prefix.
    MHWRender::MAttributeParameterMappingList mappings;

    // Declares the four parameters under prefixed names first, so values set through the renamed
    // mappings land on declared parameters; with the default prefix, the fragment's map becomes
    // s1_map.
    explicit Shader(MHWRender::MPxSurfaceShadingNodeOverride& o, const std::string& prefix = "s1_") {
        o.addParameterMappings(mappings);
        instance.declareParameter(prefix + "map", MShaderInstance::kTexture2);
        instance.declareParameter(prefix + "textureSampler", MShaderInstance::kSampler);
        instance.declareParameter(prefix + "transparency", MShaderInstance::kFloat);
        instance.declareParameter(prefix + "texScale", MShaderInstance::kFloat2);
        // Renames every mapping as stitching would: parameterName stays the fragment's and only
        // the resolved name gets the prefix, so the override has to set values by the resolved
        // name.
        for (unsigned int i = 0; i < mappings.length(); ++i) {
            MHWRender::MAttributeParameterMapping* m = mappings.getMapping(i);
            m->setResolvedParameterName(MString(prefix + m->parameterName().str()));
        }
    }
    // Dereferences the lookup without a check, so name must be one of the declared prefixed names.
    const MShaderInstance::Value& get(const std::string& name) const { return *instance.parameter(name); }
};

class Preview : public PluginTest {
protected:
    // Each test starts with an OrvMaterial node named m and an override built for it; this first
    // override is what registers the preview fragment that
    // TheFirstOverrideRegistersTheFragmentLaterOnesFindIt counts.
    void SetUp() override {
        PluginTest::SetUp();
        run("createNode OrvMaterial m");
        override_ = sb::createShadingOverride(node("m"));
        ASSERT_NE(override_, nullptr);
    }
    void TearDown() override {
        // Drops the override before the base fixture tears down, so the texture and sampler state
        // that go with it are released first.
        override_.reset();
        PluginTest::TearDown();
    }
    // Writes file into the test directory and narrows the returned wide path by copying each wide
    // character into a char.
    std::string write(const w::File& file, const std::string& name) {
        const std::wstring path = dir_.write(file, name);
        return std::string(path.begin(), path.end());
    }
    // What a draw does: fragment name, refresh, parameters.
    std::unique_ptr<Shader> draw() {
        // Queried first, as in a real draw; querying clears earlier resolved names (see
        // ResolvedNamesAreForgottenWithEachFragmentQuery), so the mappings built next are the ones
        // the override uses.
        override_->shadeFragmentName();
        auto shader = std::make_unique<Shader>(*override_);
        // Reads the node's attributes, so the setText and setNumbers calls made by the tests reach
        // the parameters applied next.
        override_->refreshFromNode();
        override_->applyShaderParameters(shader->instance, shader->mappings);
        return shader;
    }
    // Reads the texture set on s1_map, so it only fits shaders built with the default prefix.
    const MHWRender::MTexture* held(const Shader& shader) { return shader.get("s1_map").texture; }

    // Owned by the fixture; tests reset it early to check what the override releases.
    std::unique_ptr<MHWRender::MPxSurfaceShadingNodeOverride> override_;
};

// One RGBA texel as the four bytes the uploaded texture is expected to hold.
std::vector<unsigned char> texel(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return {r, g, b, a};
}

TEST_F(Preview, FixedAnswers) {
    EXPECT_EQ(override_->drawApiMask(), 7);
    EXPECT_EQ(override_->shadeFragmentName(), MString("orvPreviewFragment"));
    EXPECT_EQ(override_->transparencyParameterName(), MString("transparency"));
    MHWRender::MAttributeParameterMappingList mappings;
    override_->addParameterMappings(mappings);
    // Four mappings, in the same order in which the Shader helper declares its parameters.
    ASSERT_EQ(mappings.length(), 4u);
    const char* names[] = {"map", "textureSampler", "transparency", "texScale"};
    for (unsigned int i = 0; i < 4; ++i) {
        const MHWRender::MAttributeParameterMapping* m = mappings.getMapping(i);
        EXPECT_EQ(m->parameterName(), MString(names[i]));
        EXPECT_EQ(m->attributeName(), MString("")) << "tied to no attribute";
        EXPECT_FALSE(m->allowConnection());
        // Renaming must be allowed because the renderer gives stitched parameters resolved names
        // that differ from these.
        EXPECT_TRUE(m->allowRename());
    }
}

TEST_F(Preview, TheFirstOverrideRegistersTheFragmentLaterOnesFindIt) {
    // Counts fragment registrations in the stub's call log; SetUp's override has already made one.
    const auto registrations = [] {
        const auto& calls = sb::callLog();
        return std::count(calls.begin(), calls.end(), std::string("addShadeFragmentFromBuffer"));
    };
    EXPECT_EQ(registrations(), 1);
    run("createNode OrvMaterial other");
    auto second = sb::createShadingOverride(node("other"));
    // A second override, on another node, finds the registered fragment and answers the same name
    // without registering again.
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(second->shadeFragmentName(), MString("orvPreviewFragment"));
}

TEST_F(Preview, RefusedFragmentLeavesTheNameEmpty) {
    sb::resetRenderer();  // forget the fragment that SetUp registered
    // Makes the next fragment registration fail, so the override built next has no fragment to
    // name.
    sb::failCall("MFragmentManager::addShadeFragmentFromBuffer");
    auto refused = sb::createShadingOverride(node("m"));
    EXPECT_EQ(refused->shadeFragmentName(), MString(""));
    // With no renderer at all, a new override also answers an empty name.
    sb::setRendererAvailable(false);
    auto noRenderer = sb::createShadingOverride(node("m"));
    EXPECT_EQ(noRenderer->shadeFragmentName(), MString(""));
}

TEST_F(Preview, EmptyFileNameShowsOneBlackTexelAtTheUnitScale) {
    struct Case {
        double uvUnitSize;
        bool flip;
        float u, v;
    };
    // With no file name, the scale is uvUnitSize on both axes, as for a 1 mm texture, and flipY
    // negates v: uvUnitSize 2.5 with flip gives (2.5, -2.5).
    for (const Case& c : {Case{1.0, false, 1.0f, 1.0f}, Case{2.5, false, 2.5f, 2.5f}, Case{2.5, true, 2.5f, -2.5f}}) {
        setNumbers("m.uvUnitSize", {c.uvUnitSize});
        setNumbers("m.flipY", {c.flip ? 1.0 : 0.0});
        auto shader = draw();
        const MHWRender::MTexture* t = held(*shader);
        ASSERT_NE(t, nullptr);
        MHWRender::MTextureDescription d;
        t->textureDescription(d);
        EXPECT_EQ(d.fWidth, 1u);
        EXPECT_EQ(t->bytes(), texel(0, 0, 0, 0));
        const auto& scale = shader->get("s1_texScale");
        EXPECT_FLOAT_EQ(scale.values[0], c.u);
        EXPECT_FLOAT_EQ(scale.values[1], c.v);
        // texScale is a two-component parameter, so the third value stays 0.
        EXPECT_EQ(scale.values[2], 0.0f);
    }
}

TEST_F(Preview, TextureScaleFollowsThePhysicalSize) {
    struct Case {
        float widthMm, heightMm;
        double uvUnitSize;
        bool flip;
        float u, v;
        const char* why;
    };
    // Each axis scales as uvUnitSize divided by the size in millimetres, and v is negated under
    // flipY: 10 / 200 = 0.05 and 10 / 100 = 0.1. Zero and negative sizes (0, -3) count as 1 mm, so
    // 4 / 1 = 4 and 4 / 50 = 0.08.
    const Case cases[] = {
        {200.0f, 100.0f, 10.0, true, 0.05f, -0.1f, "one UV unit spans 10 mm of a 200 × 100 mm texture"},
        {200.0f, 100.0f, 10.0, false, 0.05f, 0.1f, "unflipped"},
        {0.0f, 50.0f, 4.0, false, 4.0f, 0.08f, "a zero width counts as 1 mm, not as an infinite scale"},
        {-3.0f, 0.0f, 4.0, true, 4.0f, -4.0f, "negative and zero sizes alike"},
    };
    int n = 0;
    for (const Case& c : cases) {
        w::Texture t = fixtures::constantTexture("DiffuseColor", 3, {0.5f, 0.5f, 0.5f});
        t.widthMM = c.widthMm;
        t.heightMM = c.heightMm;
        // A new file name per case (s0.orv, s1.orv, …) makes each case a new selection and not the
        // one already loaded.
        setText("m.OrvFilename", write(mayatest::materialWithTextures({t}), "s" + std::to_string(n++) + ".orv"));
        setNumbers("m.uvUnitSize", {c.uvUnitSize});
        setNumbers("m.flipY", {c.flip ? 1.0 : 0.0});
        auto shader = draw();
        const auto& scale = shader->get("s1_texScale");
        EXPECT_FLOAT_EQ(scale.values[0], c.u) << c.why;
        EXPECT_FLOAT_EQ(scale.values[1], c.v) << c.why;
        // Guards against a division by a zero size, which the clamp to 1 mm prevents.
        EXPECT_TRUE(std::isfinite(scale.values[0]) && std::isfinite(scale.values[1])) << c.why;
    }
}

TEST_F(Preview, ScaleBeforeAnyRefreshIsFinite) {
    // Here the Shader is built before the fragment query and refreshFromNode is never called, so
    // the scale comes from the override's initial state, (1, 1).
    auto shader = std::make_unique<Shader>(*override_);
    override_->shadeFragmentName();
    override_->applyShaderParameters(shader->instance, shader->mappings);
    const auto& scale = shader->get("s1_texScale");
    EXPECT_EQ(scale.values[0], 1.0f);
    EXPECT_EQ(scale.values[1], 1.0f);
}

TEST_F(Preview, TexturesAreEncodedAndUploadedOncePerSelection) {
    // A 2 × 1 three-channel texture of 10 × 10 mm whose samples lie below 0, above 1 and in
    // between, to exercise the byte encoding.
    w::Texture t = w::Texture::make("DiffuseColor", w::TextureKind::Data, 2, 1, 3, 10.0f, 10.0f);
    t.samples = {0.25f, 1.5f, -0.1f, 1.0f, 0.0f, 0.5f};
    const w::Texture alpha = fixtures::constantTexture("Alpha", 1, {0.25f});
    setText("m.OrvFilename", write(mayatest::materialWithTextures({t, alpha}), "a.orv"));
    // A relative count, so uploads made before this point do not affect the check.
    const std::size_t before = textures().uploadCount();
    auto first = draw();
    // A second draw of the same file reuses the first upload instead of uploading again.
    auto second = draw();
    EXPECT_EQ(textures().uploadCount(), before + 1) << "the same key uploads once";
    const MHWRender::MTexture* uploaded = held(*second);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->bytes(), (std::vector<unsigned char>{127, 255, 0, 255, 255, 0, 180, 255}))
        << "0.25 -> 127, 1.5 -> 255, -0.1 -> 0, sqrt(0.5)·255 = 180.3 -> 180";
    MHWRender::MTextureDescription d;
    uploaded->textureDescription(d);
    EXPECT_EQ(d.fWidth, 2u);
    EXPECT_EQ(d.fHeight, 1u);
    // Each row holds 2 texels × 4 bytes = 8; there is one row, so a slice is also 8 bytes.
    EXPECT_EQ(d.fBytesPerRow, 8u);
    EXPECT_EQ(d.fBytesPerSlice, 8u);
    EXPECT_EQ(d.fFormat, 49);
    EXPECT_EQ(d.fTextureType, 2);
    EXPECT_EQ(d.fMipmaps, 1u);
    // The texture name is built from the file path plus a suffix.
    EXPECT_EQ(uploaded->name().str(), dir_.path() + "/a.orv_0_-1");
    EXPECT_FLOAT_EQ(second->get("s1_transparency").values[0], 0.75f) << "1 − mean alpha";
    EXPECT_EQ(textures().liveCount(), 1u) << "the previous upload is released";
}

// The preview gives its decoded material back to the pool after each selection: a car paint's
// evaluation objects (kept while the pool entry lives) are gone once the texture is uploaded,
// so selections do not pile up in memory.
TEST_F(Preview, EachSelectionGivesItsDecodedMaterialBack) {
    // Snapshot of the fixtures' live object count; each selection must end back at it.
    const fixtures::Live before = fixtures::live();
    for (const char* name : {"p1.orv", "p2.orv", "p3.orv"}) {
        // Three different file names, so each draw decodes a new material.
        setText("m.OrvFilename", write(fixtures::singleMaterial(fixtures::carPaint()), name));
        draw();
        EXPECT_EQ(fixtures::live(), before) << name << ": nothing of the decoded material stays alive";
    }
}

TEST_F(Preview, ALoadFailureShowsTheRedErrorTexel) {
    // A path in the test directory to which no file is ever written.
    const std::string missing = dir_.path() + "/missing.orv";
    setText("m.OrvFilename", missing);
    // Captures what the first draw writes to file descriptor 1, standard output.
    CapturedStream out(1);
    auto shader = draw();
    // A load failure shows one red texel with alpha 0.
    EXPECT_EQ(held(*shader)->bytes(), texel(255, 0, 0, 0));
    EXPECT_EQ(out.text(), "Error loading Orv file " + missing + ": DecoderPool::load: Can't find '" + missing
                              + "'! Environment variable ORV_FILE_PATH set?\n");
    // The unchanged file name is remembered as failed, so a second draw neither retries the load
    // nor prints.
    CapturedStream again(1);
    draw();
    EXPECT_EQ(again.text(), "") << "a key that failed is not tried again until it changes";
}

TEST_F(Preview, ClearingTheNameForgetsTheSelection) {
    w::Texture t = fixtures::constantTexture("DiffuseColor", 3, {1.0f, 1.0f, 1.0f});
    const w::Texture alpha = fixtures::constantTexture("Alpha", 1, {0.5f});
    const std::string path = write(mayatest::materialWithTextures({t, alpha}), "white.orv");
    setText("m.OrvFilename", path);
    // A white constant texture encodes to 255 in its first byte.
    EXPECT_EQ(held(*draw())->bytes()[0], 255);
    // Clearing the name falls back to the black texel with zero transparency.
    setText("m.OrvFilename", "");
    auto cleared = draw();
    EXPECT_EQ(held(*cleared)->bytes(), texel(0, 0, 0, 0));
    EXPECT_EQ(cleared->get("s1_transparency").values[0], 0.0f) << "no material, no transparency";
    // The same path, entered again, must load anew, which works only because clearing dropped the
    // remembered selection.
    setText("m.OrvFilename", path);
    auto again = draw();
    EXPECT_EQ(held(*again)->bytes()[0], 255) << "entering the same name again shows its texture again";
    // The alpha of 0.5 gives 1 − 0.5 = 0.5.
    EXPECT_FLOAT_EQ(again->get("s1_transparency").values[0], 0.5f);
}

TEST_F(Preview, MaterialWithoutDiffuseTextureShowsItsPreviewColour) {
    // The car paint fixture has no diffuse texture, so the preview falls back to one texel of its
    // preview colour.
    const std::string path = write(fixtures::singleMaterial(fixtures::carPaint()), "paint.orv");
    setText("m.OrvFilename", path);
    auto shader = draw();
    const std::vector<unsigned char>& bytes = held(*shader)->bytes();
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[3], 0) << "one texel, alpha 0";
    EXPECT_GT(bytes[0], bytes[2]) << "the red base colour of the fixture shows";
}

TEST_F(Preview, SamplerStateIsMadeOnceAnisotropicAndReleasedWithTheOverride) {
    const std::size_t before = MHWRender::MStateManager::liveSamplerStates();
    // Two draws must create one sampler state, and both shaders get the same pointer.
    auto a = draw();
    auto b = draw();
    EXPECT_EQ(MHWRender::MStateManager::liveSamplerStates(), before + 1);
    const MHWRender::MSamplerState* state = b->get("s1_textureSampler").sampler;
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state, a->get("s1_textureSampler").sampler);
    const MHWRender::MSamplerStateDesc* d = MHWRender::MStateManager::describe(state);
    EXPECT_EQ(static_cast<int>(d->filter), 0x55);
    EXPECT_EQ(d->maxAnisotropy, 16u);
    // Resetting the override must free both its sampler state and its texture; TearDown then
    // resets an override that is already null.
    override_.reset();
    EXPECT_EQ(MHWRender::MStateManager::liveSamplerStates(), before);
    EXPECT_EQ(textures().liveCount(), 0u) << "the texture goes with the override";
}

TEST_F(Preview, ResolvedNamesAreForgottenWithEachFragmentQuery) {
    // The first shader resolves names with s1_; setCount 1 shows that texScale was set once
    // through its resolved name.
    override_->shadeFragmentName();
    Shader first(*override_, "s1_");
    override_->refreshFromNode();
    override_->applyShaderParameters(first.instance, first.mappings);
    EXPECT_EQ(first.get("s1_texScale").setCount, 1);

    // Querying the fragment again must drop the s1_ names, so the rebuilt shader's s2_ mappings
    // are used; had the old names been kept, the s2_ parameters would stay unset.
    override_->shadeFragmentName();
    Shader rebuilt(*override_, "s2_");
    override_->applyShaderParameters(rebuilt.instance, rebuilt.mappings);
    EXPECT_EQ(rebuilt.get("s2_texScale").setCount, 1) << "names resolved anew for the new shader";
    EXPECT_EQ(rebuilt.get("s2_transparency").setCount, 1);
}

TEST_F(Preview, WithoutATextureManagerNothingIsUploaded) {
    // The third flag turns off the texture manager, so the draw has nowhere to upload.
    sb::setRendererAvailable(true, true, false);
    draw();
    // Restored before textures() is called, because textures() dereferences the manager.
    sb::setRendererAvailable(true, true, true);
    EXPECT_EQ(textures().uploadCount(), 0u);
}

} // namespace
