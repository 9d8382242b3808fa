// Loads a node plug-in the way the application does: through its exported entry points
// only, and unloads it again.
#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <string>

namespace mayahost {

class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Opens the module, finds initializePlugin, uninitializePlugin and MApiVersion, and runs
    // initializePlugin. False with error() set when the module or an entry point is missing;
    // true otherwise, with initializeStatus() telling how the initialisation went.
    bool load(const std::string& path);
    // Deletes every node (the application refuses to unload a plug-in in use), runs
    // uninitializePlugin and closes the module.
    MStatus unload();

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& apiVersion() const { return apiVersion_; }
    MStatus initializeStatus() const { return initializeStatus_; }

private:
    using EntryPoint = MStatus (*)(MObject);

    void* handle_ = nullptr;
    EntryPoint uninitialize_ = nullptr;
    MObject plugin_;
    std::string error_;
    std::string apiVersion_;
    MStatus initializeStatus_;
};

// The plug-in next to the host: <bin>/../lib/VrayOrvMtl.so, or $ORV_MAYA_PLUGIN when set.
std::string defaultPluginPath();

} // namespace mayahost
