#include "MayaTestSupport.h"

#include <sstream>

namespace mayatest {

std::string pluginPath() { return ORV_MAYA_PLUGIN_PATH; }

void PluginTest::SetUp() {
    mayastandin::clearFailures();
    mayastandin::clearConsole();
    mayastandin::clearCallLog();
    mayastandin::resetRenderer();
    std::ostringstream errors;
    ASSERT_TRUE(session_.loadPlugin(pluginPath(), errors)) << errors.str();
    ASSERT_TRUE(session_.plugin().initializeStatus()) << errors.str();
}

void PluginTest::TearDown() {
    // SetUp may have stopped before the load succeeded, so unloading happens only if the plug-in
    // is loaded.
    if (session_.plugin().loaded()) session_.unloadPlugin();
    mayastandin::clearFailures();
    mayastandin::clearRegistrations();
    mayastandin::resetRenderer();
}

bool PluginTest::run(const std::string& line) {
    std::ostringstream out, errors;
    const bool ok = session_.runLine(line, out, errors);
    EXPECT_TRUE(ok) << line << ": " << errors.str();
    return ok;
}

std::string PluginTest::runOutput(const std::string& line) {
    std::ostringstream out, errors;
    EXPECT_TRUE(session_.runLine(line, out, errors)) << line << ": " << errors.str();
    return out.str();
}

std::array<double, 3> PluginTest::colour(const std::string& plug) {
    // The plug is split at its first dot: "lambert1.color" reads attribute "color" of node
    // "lambert1".
    const std::size_t dot = plug.find('.');
    std::vector<double> v;
    EXPECT_TRUE(mayastandin::getAttr(node(plug.substr(0, dot)), plug.substr(dot + 1), v)) << plug;
    if (v.size() != 3) {
        ADD_FAILURE() << plug << " has " << v.size() << " components";
        // A result of -1 in all three components marks a wrong component count after the failure
        // has been recorded.
        return {-1, -1, -1};
    }
    return {v[0], v[1], v[2]};
}

void PluginTest::setText(const std::string& plug, const std::string& text) {
    const std::size_t dot = plug.find('.');
    EXPECT_TRUE(mayastandin::setAttr(node(plug.substr(0, dot)), plug.substr(dot + 1), text)) << plug;
}

void PluginTest::setNumbers(const std::string& plug, const std::vector<double>& numbers) {
    const std::size_t dot = plug.find('.');
    EXPECT_TRUE(mayastandin::setAttr(node(plug.substr(0, dot)), plug.substr(dot + 1), numbers)) << plug;
}

w::File materialWithTextures(const std::vector<w::Texture>& textures, const std::wstring& name) {
    w::Representation r = fixtures::svbrdf();
    r.root.textures = textures;
    return fixtures::singleMaterial(r, name);
}

} // namespace mayatest
