// The "OrvMaterial" node through the application: its attributes and links, and its colour
// and transparency outputs for the cases that show behaviour.
#include "MayaTestSupport.h"

#include <mayastandin/Objects.h>

#include <maya/MExternalContentInfoTable.h>
#include <maya/MExternalContentLocationTable.h>
#include <maya/MPxNode.h>

#include <OrvDecoding/OrvDecoding.h>

#include <cmath>
#include <cstdio>

namespace {

using mayatest::CapturedStream;
using mayatest::PluginTest;
namespace sb = mayastandin;
namespace w = orv::writer;
using sb::ValueKind;

// ---------------------------------------------------------------- attributes

struct AttributeRow {
    // One row per attribute. defaultText is used for String attributes and defaultNumber for all
    // others. The min and max values count only where their flags are set, and isInput decides
    // keyable, storable and writable together.
    const char* longName;
    const char* shortName;
    ValueKind kind;
    double defaultNumber;
    const char* defaultText;
    bool hasMin;
    double minValue;
    bool hasMax;
    double maxValue;
    bool isInput;
};

// In the order in which the node adds them.
const AttributeRow kAttributes[] = {
    {"outColor", "oc", ValueKind::Float3, 0, "", false, 0, false, 0, false},
    {"outTransparency", "ot", ValueKind::Float3, 0, "", false, 0, false, 0, false},
    {"OrvFilename", "OrvFilename", ValueKind::String, 0, "", false, 0, false, 0, true},
    {"uvUnitSize", "uvUnitSize", ValueKind::Double, 1.0, "", true, 1e-6, true, 1e6, true},
    {"flipY", "flipY", ValueKind::Bool, 0, "", false, 0, false, 0, true},
    {"reflectSubDivs", "reflectSubDivs", ValueKind::Int, 1, "", true, 1, false, 0, true},
    {"worldUnitSize", "worldUnitSize", ValueKind::Double, 1.0, "", true, 1e-6, true, 1e6, true},
    {"cacheDecoder", "cacheDecoder", ValueKind::Bool, 0, "", false, 0, false, 0, true},
    {"materialIndex", "materialIndex", ValueKind::Int, 0, "", true, 0, false, 0, true},
    {"representationIndex", "representationIndex", ValueKind::Int, -1, "", false, 0, false, 0, true},
    {"uvCoord", "uv", ValueKind::Float2, 0, "", false, 0, false, 0, true},
    {"swatchAutoUpdate", "swatchAutoUpdate", ValueKind::Bool, 1, "", false, 0, false, 0, true},
    {"swatchAlwaysRender", "swatchAlwaysRender", ValueKind::Bool, 0, "", false, 0, false, 0, true},
    {"swatchExplicitUpdate", "swatchExplicitUpdate", ValueKind::Int, 0, "", false, 0, false, 0, true},
    {"swatchMaxRes", "swatchMaxRes", ValueKind::Enum, 64, "", false, 0, false, 0, true},
    {"deactivateAlpha", "deactivateAlpha", ValueKind::Bool, 0, "", false, 0, false, 0, true},
    {"colSpace", "colSpace", ValueKind::String, 0, "sRGB,E", false, 0, false, 0, true},
};

// Reads the default the way the attribute's kind stores it and turns it into a double, so one
// number column can hold every kind. Float2 and Float3 fall to the default case and compare only
// their first component.
double defaultNumberOf(const sb::AttributeImpl& a) {
    switch (a.kind) {
    case ValueKind::Bool: return a.defaultValue.b ? 1.0 : 0.0;
    case ValueKind::Int:
    case ValueKind::Enum: return a.defaultValue.i;
    case ValueKind::Double: return a.defaultValue.d;
    default: return a.defaultValue.f[0];
    }
}

TEST_F(PluginTest, AttributesAreThoseOfTheTableInAddingOrder) {
    const sb::NodeType* type = sb::findNodeType("OrvMaterial");
    ASSERT_NE(type, nullptr);
    // Equal counts let the loop index both lists with the same i.
    ASSERT_EQ(type->attributes.size(), std::size(kAttributes));
    for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
        const AttributeRow& row = kAttributes[i];
        const sb::AttributeImpl& a = *type->attributes[i];
        SCOPED_TRACE(row.longName);
        EXPECT_EQ(a.longName, row.longName);
        EXPECT_EQ(a.shortName, row.shortName);
        EXPECT_EQ(a.kind, row.kind);
        if (row.kind == ValueKind::String) {
            EXPECT_EQ(a.defaultValue.s, row.defaultText);
        } else {
            EXPECT_EQ(defaultNumberOf(a), row.defaultNumber);
        }
        EXPECT_EQ(a.hasMin, row.hasMin);
        if (row.hasMin) {
            EXPECT_EQ(a.minValue, row.minValue);
        }
        EXPECT_EQ(a.hasMax, row.hasMax);
        if (row.hasMax) {
            EXPECT_EQ(a.maxValue, row.maxValue);
        }
        // Every attribute is visible and readable; only inputs may be keyed, stored or written.
        EXPECT_FALSE(a.hidden);
        EXPECT_TRUE(a.readable);
        EXPECT_EQ(a.keyable, row.isInput);
        EXPECT_EQ(a.storable, row.isInput);
        EXPECT_EQ(a.writable, row.isInput);
    }
    // Index 0 is outColor.
    EXPECT_TRUE(type->attributes[0]->usedAsColor);
    // Index 14 is swatchMaxRes, the only Enum in the table.
    const auto& fields = type->attributes[14]->enumFields;
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, short>>{
                          {"64x64", 64}, {"128x128", 128}, {"256x256", 256}, {"512x512", 512}}));
}

TEST_F(PluginTest, TenInputsAffectBothOutputsInOrder) {
    const sb::NodeType* type = sb::findNodeType("OrvMaterial");
    ASSERT_NE(type, nullptr);
    std::vector<std::string> links;
    // Each link is written as "input>output", so the whole list compares in one step.
    for (const auto& link : type->affects) links.push_back(link.first->longName + ">" + link.second->longName);
    std::vector<std::string> expected;
    // Each input must affect outColor and then outTransparency, so 10 inputs give 20 links. In
    // this order uvCoord comes before materialIndex, unlike in the table's adding order.
    for (const char* input : {"OrvFilename", "uvUnitSize", "flipY", "reflectSubDivs", "worldUnitSize", "uvCoord",
                              "materialIndex", "representationIndex", "deactivateAlpha", "colSpace"}) {
        expected.push_back(std::string(input) + ">outColor");
        expected.push_back(std::string(input) + ">outTransparency");
    }
    EXPECT_EQ(links, expected) << "cacheDecoder and the swatch attributes affect nothing";
}

// ---------------------------------------------------------------- outputs

class NodeOutputs : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        run("createNode OrvMaterial m");
    }
    // Writes the file into the temporary directory and returns its path, narrowed character by
    // character, for setText.
    std::string load(const w::File& file, const std::string& name = "m.orv") {
        const std::wstring path = dir_.write(file, name);
        return std::string(path.begin(), path.end());
    }
};

// 4 × 2 texels, RGB texel (x, y) = (0.1 (x + 1), 0.2 (y + 1), 0.05 x + 0.5 y): every texel differs.
w::Texture distinctDiffuse() {
    // The texture is 4 × 2 texels with 3 channels and measures 200 × 100.
    w::Texture t = w::Texture::make("DiffuseColor", w::TextureKind::Data, 4, 2, 3, 200.0f, 100.0f);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            t.at(x, y, 0) = 0.1f * (x + 1);
            t.at(x, y, 1) = 0.2f * (y + 1);
            t.at(x, y, 2) = 0.05f * x + 0.5f * y;
        }
    }
    return t;
}

TEST_F(NodeOutputs, EmptyFileNameIsRedOpaqueAndSilent) {
    CapturedStream out(1);
    // With no file name, the colour is red, the transparency is zero and nothing is printed.
    EXPECT_EQ(colour("m.outColor"), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(colour("m.outTransparency"), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(out.text(), "");
}

TEST_F(NodeOutputs, LookupsWrapAroundOnBothAxes) {
    setText("m.OrvFilename", load(mayatest::materialWithTextures({distinctDiffuse()})));
    struct Case {
        double u, v;
        std::array<double, 3> expected;
        const char* why;
    };
    // The expected values place texel centres at u = x / 4 and v = y / 2 and wrap with periods 4
    // and 2. For (1.25, −0.5), x = 5 wraps to 1 and y = −1 wraps to 1, giving texel (1, 1) = (0.2,
    // 0.4, 0.55). The last case averages texel 3 of row 0, (0.4, 0.2, 0.15), with texel 0, (0.1,
    // 0.2, 0.0).
    const Case cases[] = {
        {0.25, 0.5, {0.2, 0.4, 0.55}, "texel (1, 1) at its centre"},
        {1.25, -0.5, {0.2, 0.4, 0.55}, "one period over in u, one back in v: the same texel"},
        {-0.75, 2.5, {0.2, 0.4, 0.55}, "negative u, two periods in v"},
        {0.875, 0.0, {0.25, 0.2, 0.075}, "x = 3.5 blends the last and the first texel of row 0 half and half"},
    };
    for (const Case& c : cases) {
        setNumbers("m.uvCoord", {c.u, c.v});
        const auto got = colour("m.outColor");
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.why << ", channel " << k;
    }
}

TEST_F(NodeOutputs, OneChannelTexturesGiveGreyAndTwoChannelAlphaLeavesNothingUndefined) {
    const w::Texture grey = fixtures::constantTexture("DiffuseColor", 1, {0.3f});
    const w::Texture alpha = fixtures::constantTexture("Alpha", 1, {0.25f});
    setText("m.OrvFilename", load(mayatest::materialWithTextures({grey, alpha})));
    setNumbers("m.uvCoord", {0.1, 0.7});
    const auto c = colour("m.outColor");
    // A single channel is repeated into all three colour components.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], 0.3, 1e-6) << "a one-channel diffuse is grey, channel " << k;
    const auto t = colour("m.outTransparency");
    // Transparency is 1 − alpha: 1 − 0.25 = 0.75.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], 0.75, 1e-6) << "one minus the alpha, channel " << k;

    const w::Texture twoChannel = fixtures::constantTexture("Alpha", 2, {0.25f, 0.5f});
    setText("m.OrvFilename", load(mayatest::materialWithTextures({grey, twoChannel}), "two.orv"));
    const auto t2 = colour("m.outTransparency");
    EXPECT_NEAR(t2[0], 0.75, 1e-6);
    EXPECT_NEAR(t2[1], 0.5, 1e-6);
    // With alpha (0.25, 0.5), the transparency is (0.75, 0.5, 1 − 0).
    EXPECT_EQ(t2[2], 1.0) << "the missing third channel reads as 0";
}

TEST_F(NodeOutputs, OtherPlugsAnswerUnknownParameterAfterTheMaterialIsUpdated) {
    setText("m.OrvFilename", load(mayatest::materialWithTextures({distinctDiffuse()})));
    // filesOpened is the library's running count of opened files, compared before and after the
    // evaluations.
    const std::int64_t before = orv::decoding::v1_9::orvGetCounters().filesOpened;
    CapturedStream out(1);
    for (const char* other : {"uvUnitSize", "colSpace", "uvCoord"}) {
        // Non-output plugs answer kUnknownParameter, yet evaluating them still updates the
        // material first, as the console line and the single file open below show.
        EXPECT_EQ(sb::evaluate(sb::findPlug(node("m"), other)), MStatus::kUnknownParameter) << other;
    }
    EXPECT_NE(out.text().find("Loading Orv file "), std::string::npos) << "updated first";
    EXPECT_EQ(orv::decoding::v1_9::orvGetCounters().filesOpened, before + 1) << "and loaded once";
    // Child plugs such as outColorR evaluate successfully, like their parents.
    EXPECT_TRUE(sb::evaluate(sb::findPlug(node("m"), "outColorR"))) << "children of the outputs are outputs";
    EXPECT_TRUE(sb::evaluate(sb::findPlug(node("m"), "outTransparencyB")));
}

TEST_F(NodeOutputs, PostEvaluationGivesTheMaterialBack) {
    setText("m.OrvFilename", load(mayatest::materialWithTextures({distinctDiffuse()})));
    const auto opened = [] { return orv::decoding::v1_9::orvGetCounters().filesOpened; };
    const std::int64_t start = opened();
    colour("m.outColor");
    setNumbers("m.uvCoord", {0.5, 0.5});
    colour("m.outColor");
    // The second evaluation, with a new uvCoord, reuses the held material instead of opening the
    // file again.
    EXPECT_EQ(opened(), start + 1) << "held between evaluations while the selection stays";

    // postEvaluation gives the material back. With cacheDecoder at its default of off, the next
    // evaluation has to open and decode the file again.
    ASSERT_TRUE(run("postEvaluation m"));
    setNumbers("m.uvCoord", {0.25, 0.5});
    CapturedStream out(1);
    colour("m.outColor");
    EXPECT_EQ(opened(), start + 2) << "given back and not cached: decoded again";
    EXPECT_NE(out.text().find("Loading Orv file "), std::string::npos);
}

TEST_F(NodeOutputs, TheSelectionIsComparedByTheMaterialKey) {
    const std::string path = load(mayatest::materialWithTextures({distinctDiffuse()}), "Paint.orv");
    setText("m.OrvFilename", path);
    colour("m.outColor");
    const auto opened = [] { return orv::decoding::v1_9::orvGetCounters().filesOpened; };
    const std::int64_t start = opened();

    // Setting the same text again gives an equal key, so nothing is reopened or printed.
    setText("m.OrvFilename", path);  // the same name again
    CapturedStream out(1);
    colour("m.outColor");
    EXPECT_EQ(opened(), start) << "an equal key keeps the held material";
    EXPECT_EQ(out.text(), "");

    // On this case-sensitive file system another letter case names another file: the node
    // must not keep showing the material of the first one.
    std::string otherCase = path;
    // 9 is the length of "Paint.orv"; only the letter case of the file name changes.
    otherCase.replace(otherCase.rfind("Paint.orv"), 9, "PAINT.orv");
    setText("m.OrvFilename", otherCase);
    CapturedStream out2(1);
    // The other-case file does not exist, so the node falls back to red and prints a loading line
    // for the new name.
    EXPECT_EQ(colour("m.outColor"), (std::array<double, 3>{1, 0, 0}));
    EXPECT_NE(out2.text().find("Loading Orv file " + otherCase), std::string::npos);
}

TEST_F(NodeOutputs, FailedLoadsAreTriedAgainAtEveryEvaluation) {
    setText("m.OrvFilename", dir_.path() + "/missing.orv");
    CapturedStream out(1);
    EXPECT_EQ(colour("m.outColor"), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(colour("m.outTransparency"), (std::array<double, 3>{0, 0, 0}));
    const std::string text = out.text();
    const std::string line = "Loading Orv file " + dir_.path() + "/missing.orv\n";
    // The failed load is not kept: each of the two evaluations prints its own loading line, and no
    // error line follows.
    EXPECT_EQ(text, line + line) << "one line per evaluation, no error line for a null answer";
}

TEST_F(NodeOutputs, ChangingTheMaterialIndexLeavesTheRepresentationIndex) {
    setNumbers("m.representationIndex", {2});
    setNumbers("m.materialIndex", {1});
    std::vector<double> v;
    // representationIndex still holds 2 after materialIndex changes.
    ASSERT_TRUE(sb::getAttr(node("m"), "representationIndex", v));
    EXPECT_EQ(v, std::vector<double>{2});
}

TEST_F(NodeOutputs, DeletingTheNodeRemovesItsCallback) {
    const std::size_t before = sb::liveCallbackCount();
    run("createNode OrvMaterial second");
    // Each node adds one callback, and deleting the node removes that one.
    EXPECT_EQ(sb::liveCallbackCount(), before + 1);
    run("deleteNode second");
    EXPECT_EQ(sb::liveCallbackCount(), before);
}

TEST_F(NodeOutputs, TheMaterialFileIsTheNodesExternalContent) {
    setText("m.OrvFilename", "/somewhere/paint.orv");
    MPxNode* user = sb::userNode(node("m"));
    MExternalContentInfoTable table;
    user->collectExternalContent(table);
    // The single entry is keyed by the attribute's long name and holds the file name as typed,
    // unresolved.
    ASSERT_EQ(table.length(), 1u);
    EXPECT_EQ(table.entry(0).key.str(), "OrvFilename");
    EXPECT_EQ(table.entry(0).unresolvedLocation.str(), "/somewhere/paint.orv");

    MExternalContentLocationTable moved;
    moved.addEntry("OrvFilename", "/elsewhere/paint.orv");
    // Restoring from a table with a new location under the same key rewrites OrvFilename.
    user->restoreExternalContent(moved);
    std::string text;
    ASSERT_TRUE(sb::getAttr(node("m"), "OrvFilename", text));
    EXPECT_EQ(text, "/elsewhere/paint.orv");
}

TEST_F(NodeOutputs, ConsoleLinesStayReadableAndLeaveNarrowOutputWorking) {
    // A name the C locale cannot convert; narrow output on the same stream must go on working.
    const std::string name = dir_.path() + "/m\xc3\xa9tal.orv";
    setText("m.OrvFilename", name);
    CapturedStream out(1, true);
    colour("m.outColor");
    std::printf("narrow line after\n");
    colour("m.outTransparency");
    std::printf("and another\n");
    const std::string text = out.text();
    const std::string line = "Loading Orv file " + name + "\n";
    // The exact interleaving shows that each loading line was written in order between the narrow
    // printf lines and that no printf output was lost.
    EXPECT_EQ(text, line + "narrow line after\n" + line + "and another\n");
}

} // namespace
