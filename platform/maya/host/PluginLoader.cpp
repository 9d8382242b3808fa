/*
 * Holds at most one plug-in library at a time. load opens the library, requires its
 * initializePlugin, uninitializePlugin and MApiVersion exports, and runs initializePlugin with a
 * new plug-in object. unload deletes all nodes, runs uninitializePlugin, clears the registrations
 * and then closes the library. The destructor unloads whatever is still loaded.
 */
#include <mayahost/PluginLoader.h>

#include <mayastandin/StandIn.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace mayahost {

PluginLoader::~PluginLoader() {
    if (loaded()) unload();
}

bool PluginLoader::load(const std::string& path) {
    if (loaded()) {
        error_ = "a plug-in is loaded already";
        return false;
    }
    // RTLD_NOW resolves every symbol at once, so a missing dependency fails here instead of
    // partway through a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    auto initialize = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(handle, "uninitializePlugin"));
    const char* version = static_cast<const char*>(dlsym(handle, "MApiVersion"));
    if (initialize == nullptr || uninitialize == nullptr || version == nullptr) {
        error_ = path + " lacks an entry point (initializePlugin, uninitializePlugin, MApiVersion)";
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    uninitialize_ = uninitialize;
    apiVersion_ = version;
    plugin_ = mayastandin::makePluginObject(path);
    initializeStatus_ = initialize(plugin_);
    return true;
}

MStatus PluginLoader::unload() {
    if (!loaded()) return MStatus::kFailure;
    // Nodes are deleted while the module's code is still mapped, before uninitializePlugin runs
    // and before dlclose.
    mayastandin::deleteAllNodes();
    const MStatus status = uninitialize_(plugin_);
    mayastandin::clearRegistrations();  // whatever failed to deregister points into the module
    dlclose(handle_);
    handle_ = nullptr;
    uninitialize_ = nullptr;
    plugin_ = MObject();
    return status;
}

// A non-empty ORV_MAYA_PLUGIN wins. Otherwise the path is built from the executable's own path:
// /opt/x/bin/host gives /opt/x/bin/../lib/VrayOrvMtl.so. If that lookup fails, only the bare file
// name is returned, which leaves the search to dlopen.
std::string defaultPluginPath() {
    if (const char* configured = std::getenv("ORV_MAYA_PLUGIN")) {
        if (*configured) return configured;
    }
    char self[PATH_MAX];
    // readlink does not add a terminator, so n is used as the length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return "VrayOrvMtl.so";
    std::string directory(self, static_cast<std::size_t>(n));
    directory = directory.substr(0, directory.find_last_of('/'));
    return directory + "/../lib/VrayOrvMtl.so";
}

} // namespace mayahost
