// The stand-in behaves as the application does where plug-ins can tell: evaluation on
// demand, dirty propagation, callbacks, registration rules, argument conversion, and the
// renderer's refusal of malformed input. Failure injection counts calls as documented.
#include <maya/MArgList.h>
#include <maya/MDataBlock.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFragmentManager.h>
#include <maya/MGlobal.h>
#include <maya/MNodeMessage.h>
#include <maya/MPxCommand.h>
#include <maya/MPxNode.h>
#include <maya/MTextureManager.h>
#include <maya/MViewport2Renderer.h>

#include <mayastandin/Objects.h>
#include <mayastandin/StandIn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace sb = mayastandin;

// sum = a + b; computes count how often the application asked.
struct Adder : MPxNode {
    // Filled by initialize at each registration; every instance and computeOutputs compare plugs
    // against these same objects.
    static MObject a, b, sum;
    // Reset to 0 in SetUp after registration; tests read it to count how often computeOutputs
    // actually ran.
    static int computes;
    static void* create() { return new Adder; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        a = n.create("inputA", "a", MFnNumericData::kDouble, 1.0);
        b = n.create("inputB", "b", MFnNumericData::kDouble, 2.0);
        // setMin acts on the attribute n created last, which is b; HardMinimumClampsSetValues
        // depends on that.
        n.setMin(0.0);
        sum = n.create("sum", "s", MFnNumericData::kDouble, 0.0);
        // Likewise affects only sum, the attribute n holds at this point.
        n.setWritable(false);
        addAttribute(a);
        addAttribute(b);
        addAttribute(sum);
        // Both inputs must affect sum; otherwise setting b would not dirty sum, and the read after
        // it would return the stale 3.0 instead of 6.0.
        attributeAffects(a, sum);
        return attributeAffects(b, sum);
    }
    MStatus computeOutputs(const MPlug& plug, MDataBlock& block) override {
        // kUnknownParameter leaves every other plug to the default handling, so computes counts
        // only computations of sum.
        if (plug != sum) return MStatus::kUnknownParameter;
        ++computes;
        MDataHandle out = block.outputValue(sum);
        out.set(block.inputValue(a).asDouble() + block.inputValue(b).asDouble());
        // Marking sum clean is what lets a second read skip computeOutputs: with defaults 1 and 2
        // the first read yields 3 and computes becomes 1, and the next read leaves it at 1.
        out.setClean();
        return MStatus::kSuccess;
    }
};
MObject Adder::a, Adder::b, Adder::sum;
int Adder::computes = 0;

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // Failures and console lines are cleared before registering, so a failure injected earlier
        // cannot hit registerNode.
        sb::clearFailures();
        sb::clearConsole();
        plugin_ = sb::makePluginObject("test");
        MFnPlugin fn(plugin_);
        ASSERT_TRUE(fn.registerNode("Adder", MTypeId(0x7000), Adder::create, Adder::initialize));
        Adder::computes = 0;
    }
    void TearDown() override {
        // Nodes go first because deregisterNode is refused while a node of the type exists, as
        // RegistrationRules checks.
        sb::deleteAllNodes();
        MFnPlugin(plugin_).deregisterNode(MTypeId(0x7000));
        sb::clearFailures();
        sb::resetRenderer();
    }
    // Returns the first value, or -1 when getAttr yields none; the EXPECT_TRUE records a failed
    // getAttr without aborting, so the caller then compares -1.
    static double read(const MObject& node, const char* attribute) {
        std::vector<double> v;
        EXPECT_TRUE(sb::getAttr(node, attribute, v));
        return v.empty() ? -1.0 : v[0];
    }
    MObject plugin_;
};

TEST_F(StandIn, OutputsComputeOnDemandAndOnlyWhenDirty) {
    MObject node = sb::createNode("Adder");
    EXPECT_EQ(read(node, "sum"), 3.0);  // defaults 1 + 2
    EXPECT_EQ(read(node, "sum"), 3.0);
    EXPECT_EQ(Adder::computes, 1) << "a clean output is not computed again";
    // Setting b dirties sum through attributeAffects: the next read gives 1 + 5 = 6 and costs one
    // more compute.
    ASSERT_TRUE(sb::setAttr(node, "b", std::vector<double>{5.0}));
    EXPECT_EQ(read(node, "sum"), 6.0);
    EXPECT_EQ(Adder::computes, 2);
}

TEST_F(StandIn, HardMinimumClampsSetValues) {
    MObject node = sb::createNode("Adder");
    // With the minimum of 0 on b, -4 is stored as 0; setAttr still reports success, so clamping
    // does not count as a refusal.
    ASSERT_TRUE(sb::setAttr(node, "inputB", std::vector<double>{-4.0}));
    EXPECT_EQ(read(node, "inputB"), 0.0);
}

// Filled by recordChange through the callback's client-data pointer; message keeps the bits of the
// last call only.
struct Seen {
    int calls = 0;
    int message = 0;
    std::string attribute;
};
// The signature is fixed by addAttributeChangedCallback; the second plug argument is not used.
void recordChange(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug&, void* data) {
    auto* seen = static_cast<Seen*>(data);
    ++seen->calls;
    seen->message = message;
    seen->attribute = plug.partialName().str();
}

TEST_F(StandIn, AttributeChangedCallbacksSeeTheSetBitUntilRemoved) {
    MObject node = sb::createNode("Adder");
    Seen seen;
    MStatus status;
    // A successful registration gives a nonzero id, and the test later uses that id to remove the
    // callback.
    const MCallbackId id = MNodeMessage::addAttributeChangedCallback(node, recordChange, &seen, &status);
    ASSERT_TRUE(status);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(sb::setAttr(node, "a", std::vector<double>{4.0}));
    EXPECT_EQ(seen.calls, 1);
    // The message is a bit set, so kAttributeSet is tested with & rather than equality.
    EXPECT_NE(seen.message & MNodeMessage::kAttributeSet, 0);
    EXPECT_EQ(seen.attribute, "a");
    ASSERT_TRUE(MMessage::removeCallback(id));
    ASSERT_TRUE(sb::setAttr(node, "a", std::vector<double>{5.0}));
    // After removal, setting a again must not reach recordChange, so calls stays at 1.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(MMessage::removeCallback(id)) << "an id is removed once";
}

// Always fails, so registration can be shown to fail with it.
MStatus failingInitialize() { return MStatus::kFailure; }

TEST_F(StandIn, RegistrationRules) {
    MFnPlugin fn(plugin_);
    EXPECT_FALSE(fn.registerNode("Other", MTypeId(0x7001), Adder::create, failingInitialize))
        << "a failing initialisation fails the registration";
    EXPECT_EQ(sb::findNodeType("Other"), nullptr) << "and leaves no type behind";
    // The id Adder already holds is refused even under a new name.
    EXPECT_FALSE(fn.registerNode("Adder2", MTypeId(0x7000), Adder::create, Adder::initialize)) << "id taken";

    MObject node = sb::createNode("Adder");
    EXPECT_FALSE(fn.deregisterNode(MTypeId(0x7000))) << "refused while a node of the type exists";
    sb::deleteNode(node);
    EXPECT_TRUE(fn.deregisterNode(MTypeId(0x7000)));
    // Re-registering leaves Adder in place for TearDown, which deregisters it.
    EXPECT_TRUE(fn.registerNode("Adder", MTypeId(0x7000), Adder::create, Adder::initialize));
}

// Returns its arguments unchanged as a string array, so a test sees exactly what executeCommand
// passed.
struct Echo : MPxCommand {
    static void* create() { return new Echo; }
    MStatus execute(const MArgList& args) override {
        MStringArray r;
        for (unsigned int i = 0; i < args.length(); ++i) r.append(args.asString(i));
        setResult(r);
        return MStatus::kSuccess;
    }
};

TEST_F(StandIn, InjectedFailureHitsTheCountedCallOnly) {
    MFnPlugin fn(plugin_);
    // The count 2 picks out the second registerCommand call, so echo1 and echo3 register and only
    // echo2 gets kInvalidParameter.
    sb::failCall("MFnPlugin::registerCommand", 2, MStatus::kInvalidParameter);
    EXPECT_TRUE(fn.registerCommand("echo1", Echo::create));
    EXPECT_EQ(fn.registerCommand("echo2", Echo::create), MStatus::kInvalidParameter);
    EXPECT_TRUE(fn.registerCommand("echo3", Echo::create));
    EXPECT_FALSE(sb::hasCommand("echo2"));
    const sb::CommandResult r = sb::executeCommand("echo3", {"x", "y"});
    EXPECT_TRUE(r.status);
    EXPECT_EQ(r.result, (std::vector<std::string>{"x", "y"}));
    // echo2 never registered, so executing it gives kNotFound.
    EXPECT_EQ(sb::executeCommand("echo2", {}).status, MStatus::kNotFound);
    // Commands are removed here because TearDown removes only nodes and the Adder type.
    fn.deregisterCommand("echo1");
    fn.deregisterCommand("echo3");
}

TEST(MayaArgList, IntegerWords) {
    struct Case {
        const char* word;
        bool ok;
        int value;
        const char* why;
    };
    // Each word is added at index 0 of a fresh list; 99999999999 is above 2147483647, the largest
    // 32-bit int, so it is refused rather than wrapped.
    const Case cases[] = {
        {"0", true, 0, "plain"},
        {"-3", true, -3, "negative"},
        {"2.5", false, 0, "not a whole number"},
        {"abc", false, 0, "not a number"},
        {"", false, 0, "empty word"},
        {"99999999999", false, 0, "beyond 32 bits"},
    };
    for (const Case& c : cases) {
        MArgList args;
        args.addArg(c.word);
        int v = 0;
        const MStatus s = args.get(0, v);
        EXPECT_EQ(static_cast<bool>(s), c.ok) << c.why;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.why;
        } else {
            // A refused word must give kInvalidParameter specifically, not merely some failure.
            EXPECT_EQ(s, MStatus::kInvalidParameter) << c.why;
        }
    }
    MArgList none;
    MString text;
    // An empty list has no index 0, so even a string get fails.
    EXPECT_EQ(none.get(0, text), MStatus::kInvalidParameter) << "index beyond the list";
}

TEST(MayaString, AppendedNumbersAreShortAndDistinct) {
    // Appended doubles carry no trailing zeros or exponent: 2.0 gives "2", and 123456789.0 is
    // printed in full.
    const std::pair<double, const char*> cases[] = {{2.0, "2"}, {-1.0, "-1"}, {0.5, "0.5"}, {0.1, "0.1"},
                                                    {123456789.0, "123456789"}};
    for (const auto& c : cases) {
        MString s("x_");
        s += c.first;
        EXPECT_EQ(s.str(), std::string("x_") + c.second);
    }
}

TEST(MayaString, WideTextRoundTripsThroughUtf8) {
    const MString s(L"caf\u00e9_\U0001F600");
    EXPECT_EQ(s.str(), "caf\xc3\xa9_\xf0\x9f\x98\x80");
    EXPECT_EQ(std::wstring(s.asWChar()), std::wstring(L"caf\u00e9_\U0001F600"));
    // numChars counts characters, not bytes or UTF-16 units: c, a, f, é, _ and the emoji make 6,
    // though é takes two UTF-8 bytes and the emoji four.
    EXPECT_EQ(s.numChars(), 6u);
}

TEST(MayaRenderer, FragmentManagerRefusesMalformedAndDuplicateFragments) {
    // The renderer is reset before and after, because this test switches it off and theRenderer()
    // then returns null.
    sb::resetRenderer();
    MHWRender::MFragmentManager* fragments = MHWRender::MRenderer::theRenderer()->getFragmentManager();
    ASSERT_NE(fragments, nullptr);
    // An empty MString signals refusal; an accepted fragment returns its name, and a second
    // fragment with the same name is refused.
    EXPECT_EQ(fragments->addShadeFragmentFromBuffer("<fragment name='f'", false), MString()) << "not XML";
    EXPECT_EQ(fragments->addShadeFragmentFromBuffer("<other name='f'/>", false), MString()) << "not a fragment";
    EXPECT_EQ(fragments->addShadeFragmentFromBuffer("<fragment name='f'/>", false), MString("f"));
    EXPECT_TRUE(fragments->hasFragment("f"));
    EXPECT_EQ(fragments->addShadeFragmentFromBuffer("<fragment name='f'/>", false), MString()) << "duplicate";
    sb::setRendererAvailable(false);
    EXPECT_EQ(MHWRender::MRenderer::theRenderer(), nullptr);
    sb::resetRenderer();
}

TEST(MayaRenderer, TextureManagerTakesOnlyWholeRgba8Images) {
    sb::resetRenderer();
    MHWRender::MTextureManager* textures = MHWRender::MRenderer::theRenderer()->getTextureManager();
    const unsigned char pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MHWRender::MTextureDescription d;
    d.setToDefault2DTexture();
    d.fWidth = 2;
    d.fHeight = 1;
    // Two texels of 4 bytes make 8 bytes per row; with a single row the slice is also 8.
    d.fBytesPerRow = 8;
    d.fBytesPerSlice = 8;
    MHWRender::MTexture* t = textures->acquireTexture("t", d, pixels, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bytes(), std::vector<unsigned char>(pixels, pixels + 8));
    MHWRender::MTextureDescription shortRows = d;
    shortRows.fBytesPerRow = 4;
    EXPECT_EQ(textures->acquireTexture("t", shortRows, pixels, true), nullptr) << "rows shorter than 4 bytes a texel";
    EXPECT_EQ(textures->acquireTexture("t", d, nullptr, true), nullptr) << "no pixels";
    // Only the first acquire succeeds, so exactly one upload is counted; releasing that texture
    // leaves none live.
    EXPECT_EQ(textures->uploadCount(), 1u);
    textures->releaseTexture(t);
    EXPECT_EQ(textures->liveCount(), 0u);
}

TEST(MayaConsole, StatusErrorsAreRecordedWithTheirCode) {
    sb::clearConsole();
    // perror records a status error with its code and displayInfo an info line, in call order, so
    // index 0 is the error.
    MStatus(MStatus::kInvalidParameter).perror("step failed");
    MGlobal::displayInfo("hello");
    ASSERT_EQ(sb::consoleLines().size(), 2u);
    EXPECT_TRUE(sb::consoleHasStatusError("step failed"));
    EXPECT_EQ(sb::consoleLines()[0].code, MStatus::kInvalidParameter);
    EXPECT_EQ(sb::consoleLines()[1].kind, sb::ConsoleKind::Info);
}

} // namespace
