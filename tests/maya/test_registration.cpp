// Loading and unloading the plug-in: what it registers, in which order, and what the
// application learns when a step fails (every step is still attempted and reported).
#include "MayaTestSupport.h"

#include <mayastandin/Objects.h>

#include <dlfcn.h>

#include <algorithm>

namespace {

using mayatest::PluginTest;
namespace sb = mayastandin;

// The same draw classification appears in the node's classification string and in the override
// creator's registration.
constexpr const char* kDrawClassification = "drawdb/shader/surface/Lumeq";

class Registration : public ::testing::Test {
protected:
    // Resets the stub host's failures, console, call log and renderer; the failure loops below
    // call it again for each case, since TEST_F runs it only once per test.
    void SetUp() override {
        sb::clearFailures();
        sb::clearConsole();
        sb::clearCallLog();
        sb::resetRenderer();
    }
    // Unloads only if still loaded, then clears registrations so that the next load starts with
    // none.
    void TearDown() override {
        if (loader_.loaded()) loader_.unload();
        sb::clearFailures();
        sb::clearRegistrations();
    }
    mayahost::PluginLoader loader_;
};

TEST_F(Registration, RegistersNodeOverrideAndCommandsInOrder) {
    ASSERT_TRUE(loader_.load(mayatest::pluginPath())) << loader_.error();
    EXPECT_TRUE(loader_.initializeStatus());
    EXPECT_EQ(loader_.apiVersion(), "20180000");
    // The call log records each registration in order: node, override creator, then the two
    // commands.
    EXPECT_EQ(sb::callLog(), (std::vector<std::string>{
                                 "registerNode OrvMaterial",
                                 std::string("registerSurfaceShadingNodeOverrideCreator ") + kDrawClassification,
                                 "registerCommand getOrvMaterials",
                                 "registerCommand getOrvRepresentations",
                             }));
    const sb::NodeType* type = sb::findNodeType("OrvMaterial");
    ASSERT_NE(type, nullptr);
    // The node id; unloading logs it in decimal, 0x11b853 = 1161299.
    EXPECT_EQ(type->id, 0x11b853u);
    EXPECT_EQ(type->classification,
              "shader/surface/utility/:texture/2d:rendernode/vray/shader/surface/utility/:drawdb/shader/surface/Lumeq"
              ":swatch/VRayMtlSwatchGen");
    EXPECT_TRUE(sb::hasOverrideCreator(kDrawClassification, "OrvMaterial"));
    EXPECT_TRUE(sb::hasCommand("getOrvMaterials"));
    EXPECT_TRUE(sb::hasCommand("getOrvRepresentations"));
    EXPECT_TRUE(sb::consoleLines().empty()) << "a clean load says nothing";
}

TEST_F(Registration, TheNodesDrawdbEntryFindsTheOverride) {
    ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
    MObject node = sb::createNode("OrvMaterial");
    EXPECT_NE(sb::createShadingOverride(node), nullptr);
}

TEST_F(Registration, ModuleShowsOnlyItsEntryPoints) {
    // Opened directly, without the plug-in loader; RTLD_LOCAL keeps the module's symbols out of
    // the global scope, so only lookups through this handle can find them.
    void* module = dlopen(mayatest::pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    // Two mangled C++ symbols that the module must not export.
    for (const char* hidden : {"_ZN10VRayOrvMtl10createNodeEv", "_ZN11DecoderPool8instanceEv"}) {
        EXPECT_EQ(dlsym(module, hidden), nullptr) << hidden;
    }
    dlclose(module);
}

// One injected failure per case: its message, and the status that loading answers. Every
// other step must still have been done.
struct FailureCase {
    // The stub function that is made to fail.
    const char* call;
    // Which call of that function fails, counting from 1: occurrence 2 of registerCommand fails
    // the second command.
    int occurrence;
    const char* message;
    const char* notRegistered;  // what the failure leaves out, or null
    const char* why;
};

TEST_F(Registration, EveryStepIsAttemptedAndTheFirstFailureIsAnswered) {
    const FailureCase cases[] = {
        {"MFnPlugin::MFnPlugin", 1, "failed to initialize plugin", nullptr,
         "the function set fails: registration still goes on"},
        {"MFnPlugin::registerNode", 1, "registerNode failed", "node",
         "a failed node registration is not reported as success"},
        {"MDrawRegistry::registerSurfaceShadingNodeOverrideCreator", 1, "Hardware shader registration failed",
         "override", "the override is optional for the rest"},
        {"MFnPlugin::registerCommand", 1, "registerCommand failed", "getOrvMaterials", "first command"},
        {"MFnPlugin::registerCommand", 2, "registerCommand failed", "getOrvRepresentations", "last command"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts afresh, with the fixture's SetUp and TearDown called by hand around it.
        SetUp();
        sb::failCall(c.call, c.occurrence, MStatus::kInvalidParameter);
        // Loading succeeds even when a step fails; the failure shows only in initializeStatus and
        // on the console.
        ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
        EXPECT_EQ(loader_.initializeStatus(), MStatus::kInvalidParameter);
        EXPECT_TRUE(sb::consoleHasStatusError(c.message));
        // An empty string when nothing is left out, so that every registration is then expected to
        // be present.
        const std::string missing = c.notRegistered ? c.notRegistered : "";
        EXPECT_EQ(sb::findNodeType("OrvMaterial") != nullptr, missing != "node");
        EXPECT_EQ(sb::hasOverrideCreator(kDrawClassification, "OrvMaterial"), missing != "override");
        EXPECT_EQ(sb::hasCommand("getOrvMaterials"), missing != "getOrvMaterials");
        EXPECT_EQ(sb::hasCommand("getOrvRepresentations"), missing != "getOrvRepresentations");
        // Four logged calls show that the failed step did not stop the later ones, even when the
        // function set itself fails.
        EXPECT_EQ(sb::callLog().size(), 4u) << "all four registrations attempted";
        TearDown();
    }
}

TEST_F(Registration, FunctionSetFailureAlsoShowsTheInfoLine) {
    sb::failCall("MFnPlugin::MFnPlugin");
    ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
    const auto& lines = sb::consoleLines();
    ASSERT_FALSE(lines.empty());
    // The info line comes first, before any status error.
    EXPECT_EQ(lines[0].kind, sb::ConsoleKind::Info);
    EXPECT_EQ(lines[0].text, "Could not initialize MFnPlugin.\n");
}

TEST_F(Registration, AttributeFailureIsReportedWithItsBlockAndFailsTheNodeRegistration) {
    struct Case {
        const char* call;
        int occurrence;
        const char* line;
        const char* why;
    };
    // Each case fails one attribute-building call; the report written to standard error
    // (descriptor 2) names the source file and the position of the failing block.
    const Case cases[] = {
        {"MFnNumericAttribute::createColor", 1, " at line 82", "outColor is the first block"},
        {"MFnTypedAttribute::create", 1, " at line 96", "OrvFilename"},
        {"MFnNumericAttribute::setMin", 1, " at line 104", "uvUnitSize's lower limit"},
        {"MFnEnumAttribute::addField", 2, " at line 192", "a swatchMaxRes field"},
        {"MPxNode::attributeAffects", 20, " at line 198", "the last link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        sb::failCall(c.call, c.occurrence);
        mayatest::CapturedStream err(2);
        ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
        const std::string reported = err.text();
        EXPECT_NE(reported.find("\nAPI error detected in "), std::string::npos) << reported;
        EXPECT_NE(reported.find("VRayOrvMtl/maya/mayamtl/VRayOrvMtl.cpp"), std::string::npos) << reported;
        EXPECT_NE(reported.find(c.line), std::string::npos) << reported;
        EXPECT_TRUE(sb::consoleHasStatusError("")) << "each report is followed by an empty perror";
        EXPECT_TRUE(sb::consoleHasStatusError("registerNode failed")) << "initializeAttributes answers its failure";
        // The answer is kFailure and not a specific injected status, because the attribute failure
        // shows up as a failed node registration.
        EXPECT_EQ(loader_.initializeStatus(), MStatus::kFailure);
        EXPECT_EQ(sb::findNodeType("OrvMaterial"), nullptr);
        // The last command is still registered, so the steps after the failed node still run.
        EXPECT_TRUE(sb::hasCommand("getOrvRepresentations")) << "later steps still run";
        TearDown();
    }
}

TEST_F(Registration, UnloadingRemovesCommandsBeforeOverrideAndNode) {
    ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
    // Cleared so that only the deregistration calls are logged.
    sb::clearCallLog();
    EXPECT_TRUE(loader_.unload());
    // The override creator and the node are removed in reverse registration order, after both
    // commands, which keep their own order.
    EXPECT_EQ(sb::callLog(), (std::vector<std::string>{
                                 "deregisterCommand getOrvMaterials",
                                 "deregisterCommand getOrvRepresentations",
                                 std::string("deregisterShadingNodeOverrideCreator ") + kDrawClassification,
                                 "deregisterNode 1161299",
                             }));
    EXPECT_EQ(sb::findNodeType("OrvMaterial"), nullptr);
    EXPECT_FALSE(sb::hasCommand("getOrvMaterials"));
    EXPECT_FALSE(sb::hasOverrideCreator(kDrawClassification, "OrvMaterial"));
}

TEST_F(Registration, UnloadingAttemptsEveryStepAndAnswersTheFirstFailure) {
    // Both cases leave notRegistered null; only the message, the answered status and the number of
    // attempts are checked.
    const FailureCase cases[] = {
        {"MFnPlugin::deregisterCommand", 1, "deregisterCommand failed", nullptr, "first command"},
        {"MFnPlugin::deregisterNode", 1, "deregisterNode failed", nullptr, "the node, last"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
        sb::clearCallLog();
        // Injected after loading, so only the deregistration fails.
        sb::failCall(c.call, c.occurrence, MStatus::kInvalidParameter);
        EXPECT_EQ(loader_.unload(), MStatus::kInvalidParameter);
        EXPECT_TRUE(sb::consoleHasStatusError(c.message));
        EXPECT_EQ(sb::callLog().size(), 4u) << "all four deregistrations attempted";
        TearDown();
    }
}

TEST_F(Registration, OverrideDeregistrationFailureIsNotExamined) {
    ASSERT_TRUE(loader_.load(mayatest::pluginPath()));
    // unload still answers success, so this failure never reaches the returned status.
    sb::failCall("MDrawRegistry::deregisterShadingNodeOverrideCreator");
    EXPECT_TRUE(loader_.unload());
}

} // namespace
