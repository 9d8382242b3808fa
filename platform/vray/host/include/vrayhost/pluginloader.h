// Loads renderer plug-in libraries (dlopen + getLibDesc), registers their descriptors with the
// host object, and creates and parameterises plug-in instances.
#pragma once

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>

#include <memory>
#include <string>
#include <unordered_map>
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
    std::string name;   // unique among the manager's instances; plug-in parameters refer to it

    VUtils::VRayPluginInterface* hooks() const;
    VUtils::BSDFInterface* bsdf() const;
    VUtils::TextureInterface* texture() const;
};

class PluginManager {
public:
    // Knows the host's built-in plug-in types (the UVW generator "SurfaceUVWGen", the texture
    // viewer "TextureColorMtl") from the start.
    PluginManager();
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Opens the library, calls getLibDesc and registers every descriptor with the host object.
    // False with a reason in `error` (missing file, missing symbol, null descriptor, a library
    // built for another renderer version).
    bool loadLibrary(const std::string& path, std::string& error);
    // Name and description of every loaded library.
    std::vector<std::pair<std::string, std::string>> libraries() const;
    // Descriptors registered by the loaded libraries (the built-in types are not among them).
    const PluginHostObject& host() const { return host_; }
    // The host's own plug-in types, made without a library.
    const std::vector<PluginHostObject::Entry>& builtins() const { return builtins_; }
    // A loaded library's type first, else a built-in one; null when unknown.
    const PluginHostObject::Entry* findType(const std::string& typeName) const;

    // Null with a reason when the type is unknown, the name is taken or the descriptor makes
    // nothing. Without a name the instance is called "<type>@<n>".
    PluginInstance* createPlugin(const std::string& typeName, std::string& error, const std::string& name = "");
    PluginInstance* findInstance(const std::string& name) const;
    // Sets one parameter from text ("name=value" parts); false with a reason on failure. The
    // value of a plug-in parameter is the name of an instance, which must offer the interface
    // the parameter asks for; "" or "none" disconnects.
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
    std::vector<PluginHostObject::Entry> builtins_;
    std::vector<Library> libraries_;
    std::vector<std::unique_ptr<PluginInstance>> instances_;   // in the order they were made
    // Instances by name: scenes with tens of thousands of plug-ins look names up for every
    // plug-in made and every plug-in parameter set.
    std::unordered_map<std::string, PluginInstance*> byName_;
};

} // namespace vrayhost
