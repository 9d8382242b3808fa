// The shade fragment: its XML against the table it must follow, its GLSL compiled and run
// on Mesa's software OpenGL through the host's viewport, its HLSL compiled by glslang's HLSL
// front end, and its Cg (which no available compiler reads) held to the same parameters and
// body as the other two.
#include "MayaTestSupport.h"

#include <maya/MFragmentManager.h>
#include <maya/MViewport2Renderer.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

using mayatest::PluginTest;
namespace sb = mayastandin;
namespace w = orv::writer;

// About 1/π to five digits. The drawn expectations below are multiples of it, e.g. 0.31831 × 2 =
// 0.63662 for a light channel of 2.
constexpr double kOneOverPi = 0.31831;  // the fragment's constant

// Empty when the fragment manager has no text under that name, so an empty result means the
// fragment was never registered.
std::string fragmentXml() {
    const std::string* text =
        MHWRender::MRenderer::theRenderer()->getFragmentManager()->fragmentText("orvPreviewFragment");
    return text ? *text : std::string();
}

class Fragment : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        run("createNode OrvMaterial m");
        // Creating a shading override is what registers the fragment, so the XML lookup must come
        // after it.
        auto registers = sb::createShadingOverride(node("m"));  // the first override registers the fragment
        xml_ = fragmentXml();
        ASSERT_FALSE(xml_.empty());
        // An ASSERT failure in SetUp ends the test before its body runs, so the tests use
        // document_ without checking it again.
        ASSERT_TRUE(document_.load_string(xml_.c_str()));
    }
    // Scans the nested implementation elements for the one whose language attribute matches
    // exactly and returns its source text. It returns an empty string when none matches.
    std::string source(const char* language) {
        for (pugi::xml_node i : document_.child("fragment").child("implementation").children("implementation")) {
            if (std::string(i.attribute("language").as_string()) == language) return i.child("source").text().as_string();
        }
        return std::string();
    }
    std::string xml_;
    pugi::xml_document document_;
};

TEST_F(Fragment, XmlFollowsTheTable) {
    const pugi::xml_node f = document_.child("fragment");
    EXPECT_STREQ(f.attribute("uiName").as_string(), "orvPreviewFragment");
    EXPECT_STREQ(f.attribute("name").as_string(), "orvPreviewFragment");
    EXPECT_STREQ(f.attribute("type").as_string(), "plumbing");
    EXPECT_STREQ(f.attribute("class").as_string(), "ShadeFragment");
    EXPECT_STREQ(f.attribute("version").as_string(), "1.0");
    EXPECT_STREQ(f.child("description").text().as_string(), "Simple file texture fragment");

    struct Property {
        const char* type;
        const char* name;
        const char* semantic;
        const char* flags;
    };
    const Property expected[] = {
        {"float3", "Nw", "Nw", "varyingInputParam"},
        {"float3", "Lw", "Lw", "varyingInputParam"},
        {"float3", "diffuseI", "diffuseI", "varyingInputParam"},
        {"float2", "uvCoord", "mayaUvCoordSemantic", "varyingInputParam"},
        {"float", "transparency", "", ""},
        {"float2", "texScale", "", ""},
        {"texture2", "map", "", ""},
        {"sampler", "textureSampler", "", ""},
    };
    // Properties are compared by position, so their order in the XML is part of what is checked.
    std::size_t i = 0;
    for (pugi::xml_node p : f.child("properties").children()) {
        // Stops before indexing past the table when the XML has more properties than expected; the
        // count check after the loop catches fewer.
        ASSERT_LT(i, std::size(expected));
        EXPECT_STREQ(p.name(), expected[i].type) << i;
        EXPECT_STREQ(p.attribute("name").as_string(), expected[i].name) << i;
        EXPECT_STREQ(p.attribute("semantic").as_string(), expected[i].semantic) << i;
        EXPECT_STREQ(p.attribute("flags").as_string(), expected[i].flags) << i;
        ++i;
    }
    EXPECT_EQ(i, std::size(expected));
    EXPECT_FALSE(f.child("values").first_child()) << "no values";
    std::vector<std::string> outputs;
    // Each output is recorded as "element-name attribute-name", so both its type and its name are
    // checked.
    for (pugi::xml_node o : f.child("outputs").children()) outputs.push_back(std::string(o.name()) + " " + o.attribute("name").as_string());
    EXPECT_EQ(outputs, std::vector<std::string>{"float3 outColor"});

    std::vector<std::string> implementations;
    for (pugi::xml_node impl : f.child("implementation").children("implementation")) {
        implementations.push_back(std::string(impl.attribute("render").as_string()) + " "
                                  + impl.attribute("language").as_string() + " "
                                  + impl.attribute("lang_version").as_string() + " "
                                  + impl.child("function_name").attribute("val").as_string());
    }
    // The implementations must appear in exactly this order: Cg, then HLSL, then GLSL.
    EXPECT_EQ(implementations, (std::vector<std::string>{"OGSRenderer Cg 2.1 orvPreviewFragment",
                                                          "OGSRenderer HLSL 11.0 orvPreviewFragment",
                                                          "OGSRenderer GLSL 3.0 orvPreviewFragment"}));
}

// ---------------------------------------------------------------- the three languages agree

struct Signature {
    std::vector<std::string> parameterNames;
    std::string body;  // statements with the language's type, sampling and literal spellings made common
};

// Finds the header of orvPreviewFragment, collects its parameter names and normalises its body, so
// the three languages' bodies can be compared as plain strings. It returns an empty Signature when
// no header is found.
Signature signatureOf(const std::string& source) {
    Signature s;
    // Group 2 is everything between the header's opening parenthesis and the first closing one.
    const std::regex header(R"((\w+)\s+orvPreviewFragment\s*\(([^)]*)\)\s*\{)");
    std::smatch m;
    if (!std::regex_search(source, m, header)) return s;
    const std::string parameters = m[2].str();
    // Each match takes the word just before a comma or the end of the list: "float3 Nw, float3 Lw"
    // yields Nw and then Lw.
    const std::regex parameter(R"(\w+\s+(\w+)\s*(,|$))");
    for (auto it = std::sregex_iterator(parameters.begin(), parameters.end(), parameter); it != std::sregex_iterator(); ++it) {
        s.parameterNames.push_back((*it)[1].str());
    }
    // The body starts right after the header's opening brace.
    std::string body = source.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
    // Cutting at the last closing brace in the source drops the function's own closing brace and
    // anything after it.
    body = body.substr(0, body.rfind('}'));
    // These rewrites apply in this order. vec2, vec3 and vec4 become float2, float3 and float4.
    // The three texture-sampling spellings all become "SAMPLE(" with the sampler argument dropped,
    // so "texture(mapSampler, st)" and "map.Sample(mapSampler, st)" both become "SAMPLE( st)".
    // Finally all whitespace is removed. Whitespace goes last because the earlier patterns rely on
    // word boundaries and on the spaces they allow.
    const std::pair<const char*, const char*> common[] = {
        {R"(\bvec([234])\b)", "float$1"},
        {R"(\btexture\s*\(\s*mapSampler\s*,)", "SAMPLE("},
        {R"(\btex2D\s*\(\s*mapSampler\s*,)", "SAMPLE("},
        {R"(\bmap\.Sample\s*\(\s*mapSampler\s*,)", "SAMPLE("},
        {R"(\s+)", ""},
    };
    for (const auto& c : common) body = std::regex_replace(body, std::regex(c.first), c.second);
    s.body = body;
    return s;
}

TEST_F(Fragment, CgHlslAndGlslTakeTheSameParametersAndComputeTheSame) {
    const Signature cg = signatureOf(source("Cg"));
    const Signature hlsl = signatureOf(source("HLSL"));
    const Signature glsl = signatureOf(source("GLSL"));
    // The functions name the UV parameter "uv", while the XML property is "uvCoord".
    const std::vector<std::string> names{"Nw", "Lw", "diffuseI", "uv", "transparency", "texScale", "map", "mapSampler"};
    EXPECT_EQ(cg.parameterNames, names);
    EXPECT_EQ(hlsl.parameterNames, names);
    std::vector<std::string> glslNames = names;
    // Position 6 is "map"; the GLSL function takes only mapSampler.
    glslNames.erase(glslNames.begin() + 6);  // the GLSL sampler stands for the texture too
    EXPECT_EQ(glsl.parameterNames, glslNames);
    ASSERT_FALSE(glsl.body.empty());
    // The bodies must be equal after normalisation, so any difference beyond the rewritten
    // spellings fails here.
    EXPECT_EQ(cg.body, glsl.body);
    EXPECT_EQ(hlsl.body, glsl.body);
    // This is the Lambert term with whitespace removed: the clamped dot product of Nw and Lw times
    // the 1/π constant.
    EXPECT_NE(glsl.body.find("max(0.0f,dot(Nw,Lw))*0.31831f"), std::string::npos) << glsl.body;
}

TEST_F(Fragment, HlslCompilesWithGlslangsHlslFrontEnd) {
    const std::string path = dir_.path() + "/preview.frag.hlsl";
    // Wraps the fragment in a complete pixel shader, with a texture and a sampler at global scope
    // and a main entry that passes every parameter to orvPreviewFragment. The compiler therefore
    // has to type-check the whole function.
    std::ofstream(path) << "Texture2D orvMap;\nSamplerState orvSampler;\n"
                        << source("HLSL")
                        << "\nfloat4 main(float3 n : NORMAL, float2 uv : TEXCOORD0) : SV_Target\n{\n"
                           "    return float4(orvPreviewFragment(normalize(n), float3(0, 0, 1), float3(1, 1, 1), uv,"
                           " 0.0f, float2(1, 1), orvMap, orvSampler), 1.0f);\n}\n";
    const std::string log = dir_.path() + "/glslang.log";
    // In glslangValidator, -D reads HLSL, -V produces SPIR-V, -S frag sets the stage and -e main
    // names the entry point. Both output streams go to the log, which is shown on failure.
    const std::string command = std::string(GLSLANG_VALIDATOR) + " -D -V -S frag -e main -o " + dir_.path()
        + "/preview.spv " + path + " > " + log + " 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << output;
}

// ---------------------------------------------------------------- drawn on OSMesa

class Drawn : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        run("createNode OrvMaterial m");
    }
    // Writes a one-texture material, points the node at it, creates a fresh shading override and
    // draws it. A failed draw is reported here with its error and shader, so callers just return
    // when r.ok is false.
    mayahost::PreviewResult draw(const w::Texture& diffuse, const mayahost::PreviewSettings& settings) {
        const std::wstring path = dir_.write(mayatest::materialWithTextures({diffuse}), "drawn.orv");
        setText("m.OrvFilename", std::string(path.begin(), path.end()));
        auto o = sb::createShadingOverride(node("m"));
        mayahost::PreviewResult r = mayahost::drawPreview(*o, settings);
        EXPECT_TRUE(r.ok) << r.error << "\n" << r.fragmentShader;
        return r;
    }
};

TEST_F(Drawn, WhiteTextureUnderALightAlongTheNormalIsDiffuseIOverPi) {
    const w::Texture white = fixtures::constantTexture("DiffuseColor", 3, {1.0f, 1.0f, 1.0f});
    for (const mayahost::PreviewShape shape : {mayahost::PreviewShape::Plane, mayahost::PreviewShape::Sphere}) {
        mayahost::PreviewSettings settings;
        settings.shape = shape;
        // With 33 pixels the indices run 0 to 32, and pixel 16 covers the centre, where the normal
        // faces the light.
        settings.size = 33;  // odd: one pixel sits exactly on the centre
        settings.lightIntensity = {2.0f, 1.0f, 0.5f};
        const mayahost::PreviewResult r = draw(white, settings);
        // The failure was already reported inside draw.
        if (!r.ok) return;
        const float* centre = r.image.pixel(16, 16);
        for (int k = 0; k < 3; ++k) {
            // A white texture lit along the normal gives intensity/π per channel: 0.63662, 0.31831
            // and 0.15916 for 2, 1 and 0.5.
            EXPECT_NEAR(centre[k], kOneOverPi * settings.lightIntensity[k], 2e-4)
                << (shape == mayahost::PreviewShape::Plane ? "plane" : "sphere") << ", channel " << k;
        }
    }
}

TEST_F(Drawn, LambertFallsOffWithTheCosineOnTheSphere) {
    const w::Texture white = fixtures::constantTexture("DiffuseColor", 3, {1.0f, 1.0f, 1.0f});
    mayahost::PreviewSettings settings;
    settings.size = 65;
    const mayahost::PreviewResult r = draw(white, settings);
    if (!r.ok) return;
    // Pixel x = 48 lies at 0.5 of the sphere's radius (radius 0.9 of the half width): the
    // normal there has z = sqrt(1 − r²).
    const double ndcX = (48 + 0.5) / 65.0 * 2.0 - 1.0;
    const double radial = ndcX / 0.9;
    const double cosine = std::sqrt(1.0 - radial * radial);
    // Row 32 is the middle row of 65, so the sampled point lies on the horizontal line through the
    // sphere's centre.
    EXPECT_NEAR(r.image.pixel(48, 32)[0], kOneOverPi * cosine, 2e-3);
    // Channel 3 is alpha, and the corner pixel lies outside the sphere.
    EXPECT_EQ(r.image.pixel(0, 0)[3], 0.0f) << "outside the sphere nothing is drawn";
}

TEST_F(Drawn, CheckerRepeatsAtThePeriodOfTheUnitSizeAndTextureSize) {
    // 16 × 16 texels in 2 × 2 cells, 2.5 mm wide: with uvUnitSize 10 it repeats 4 times per
    // UV unit, so every 128 / 4 = 32 pixels across a plane that spans one UV unit.
    w::Texture checker = w::Texture::make("DiffuseColor", w::TextureKind::Data, 16, 16, 3, 2.5f, 2.5f);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Cells of 8 × 8 texels alternate between 1 and 0; texel (9, 3), for example, is in
            // cell (1, 0) and is black.
            const float v = ((x / 8) + (y / 8)) % 2 == 0 ? 1.0f : 0.0f;
            for (std::uint32_t c = 0; c < 3; ++c) checker.at(x, y, c) = v;
        }
    }
    setNumbers("m.uvUnitSize", {10.0});
    mayahost::PreviewSettings settings;
    settings.shape = mayahost::PreviewShape::Plane;
    settings.size = 128;
    const mayahost::PreviewResult r = draw(checker, settings);
    if (!r.ok) return;

    // The smallest shift that maps a row onto itself is the period.
    const int y = 37;
    // Returns the largest red difference between each pixel and the pixel shift places to its
    // right, over the part of the row both cover.
    auto rowDifference = [&](int shift) {
        double worst = 0.0;
        for (int x = 0; x + shift < 128; ++x) {
            worst = std::max(worst, std::fabs(double(r.image.pixel(x, y)[0]) - r.image.pixel(x + shift, y)[0]));
        }
        return worst;
    };
    int period = 0;
    // The first shift with no visible difference is the period, and period stays 0 when no shift
    // below 100 matches. The loop starts at 2, so the single-pixel shift is never tried.
    for (int shift = 2; shift < 100 && period == 0; ++shift) {
        if (rowDifference(shift) < 1e-3) period = shift;
    }
    EXPECT_EQ(period, 32);
    // Shifting by 16 pixels moves each white cell onto a black one, so the difference is near 1.
    EXPECT_GT(rowDifference(16), 0.2) << "half a period swaps the cells";
    // Along y as well.
    double worst = 0.0;
    // Comparing column 5 with the pixel 32 rows below it checks for the same period vertically.
    for (int yy = 0; yy + 32 < 128; ++yy) {
        worst = std::max(worst, std::fabs(double(r.image.pixel(5, yy)[0]) - r.image.pixel(5, yy + 32)[0]));
    }
    EXPECT_LT(worst, 1e-3);
}

TEST_F(Drawn, PngOfThePreviewIsWritten) {
    const w::Texture white = fixtures::constantTexture("DiffuseColor", 3, {1.0f, 1.0f, 1.0f});
    std::ostringstream errors;
    const std::wstring path = dir_.write(mayatest::materialWithTextures({white}), "png.orv");
    setText("m.OrvFilename", std::string(path.begin(), path.end()));
    const std::string png = dir_.path() + "/preview.png";
    // errors collects the host's messages and is printed if the preview fails.
    ASSERT_TRUE(session_.preview("m", png, mayahost::PreviewSettings{}, errors)) << errors.str();
    std::ifstream in(png, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // Bytes 1 to 3 of the PNG file signature are the letters "PNG".
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

} // namespace
