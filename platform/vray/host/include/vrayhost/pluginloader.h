// Loads renderer plug-in libraries (dlopen + getLibDesc), registers their descriptors with the
// host object, and creates and parameterises plug-in instances.
#pragma once

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>

#include <memory>
#include <string>
#include <vector>

namespace vrayhost {

// The host object descriptors register with; it keeps what they registered.
class PluginHostObject : public VUtils::PluginBase, public VUtils::VRayPluginHostInterface {
public:
    struct Entry {
        VUtils::PluginDesc* desc = nullptr;
        const VUtils::VRayParameterListDesc* params = nullptr;
    };

    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override;
    void registerDescriptor(VUtils::PluginDesc* desc) override;
    void removeDescriptor(VUtils::PluginDesc* desc) override;
    void registerParameterList(VUtils::PluginDesc* desc, const VUtils::VRayParameterListDesc* params) override;

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const std::string& typeName) const;
    // What a descriptor's registerWithHost receives in this build.
    VUtils::PluginHost* asPluginHost();

private:
    std::vector<Entry> entries_;
};

// One plug-in instance made by a descriptor; destroyed through the same descriptor.
struct PluginInstance {
    VUtils::PluginDesc* desc = nullptr;
    VUtils::PluginBase* object = nullptr;
    std::string typeName;

    VUtils::VRayPluginInterface* hooks() const;
    VUtils::BSDFInterface* bsdf() const;
    VUtils::TextureInterface* texture() const;
};

class PluginManager {
public:
    PluginManager() = default;
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Opens the library, calls getLibDesc and registers every descriptor with the host object.
    // False with a reason in `error` (missing file, missing symbol, null descriptor, a library
    // built for another renderer version).
    bool loadLibrary(const std::string& path, std::string& error);
    // Name and description of every loaded library.
    std::vector<std::pair<std::string, std::string>> libraries() const;
    const PluginHostObject& host() const { return host_; }

    // Null with a reason when the type is unknown or the descriptor makes nothing.
    PluginInstance* createPlugin(const std::string& typeName, std::string& error);
    // Sets one parameter from text ("name=value" parts); false with a reason on failure.
    bool setParameter(PluginInstance& plugin, const std::string& name, const std::string& value, std::string& error);
    bool setPluginParameter(PluginInstance& plugin, const std::string& name, VUtils::PluginBase* value,
                            std::string& error);
    const std::vector<std::unique_ptr<PluginInstance>>& instances() const { return instances_; }

    // Destroys every instance, detaches the descriptors and closes the libraries.
    void unloadAll();

    // The parameter table of a type as text, one parameter a line.
    std::string describe(const std::string& typeName) const;

private:
    struct Library {
        void* handle = nullptr;
        VUtils::PluginLibDesc* desc = nullptr;
        std::string path;
        std::vector<VUtils::PluginDesc*> descriptors;
    };

    PluginHostObject host_;
    std::vector<Library> libraries_;
    std::vector<std::unique_ptr<PluginInstance>> instances_;
};

} // namespace vrayhost
