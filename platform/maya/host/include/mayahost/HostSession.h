// What maya-host does for a shell: one loaded plug-in, a scene of nodes, and lines such as
// "createNode OrvMaterial m", "setAttr m.OrvFilename paint.orv", "getAttr m.outColor",
// "preview m out.png plane 128" or any registered command with its arguments.
#pragma once

#include <mayahost/PluginLoader.h>
#include <mayahost/Preview.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace mayahost {

class HostSession {
public:
    // Loads the plug-in; false with the reason written to `errors`.
    bool loadPlugin(const std::string& path, std::ostream& errors);
    MStatus unloadPlugin();
    PluginLoader& plugin() { return loader_; }

    // Runs one line; results go to `out`, failures to `errors`. False when the line failed.
    bool runLine(const std::string& line, std::ostream& out, std::ostream& errors);
    bool runWords(const std::vector<std::string>& words, std::ostream& out, std::ostream& errors);

    // Draws the node's viewport preview into a PNG. Writes no image, and answers false, when the
    // plug-in reports that it could not load the node's material.
    bool preview(const std::string& nodeName, const std::string& pngPath, const PreviewSettings& settings,
                 std::ostream& errors);
    // Whether a preview failed because the plug-in could not load its material.
    bool pluginReportedError() const { return pluginReportedError_; }

private:
    PluginLoader loader_;
    bool pluginReportedError_ = false;
};

// Splits a line into words; double quotes group words, a backslash escapes the next character.
std::vector<std::string> splitWords(const std::string& line);

} // namespace mayahost
