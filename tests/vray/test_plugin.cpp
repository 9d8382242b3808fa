// A tiny renderer plug-in library for host-level tests: one material type, "TestLambertMtl",
// exported through getLibDesc only.
#include "lambert.h"

#include <vray/params.h>
#include <vray/pluginlib.h>

namespace {

// The type id that the host test reads back through pluginTypeId.
constexpr VUtils::PluginID kTestLambertId = 0x7e57000000000001ull;

// Descriptor of the library's only material type. Its constructor declares the five parameters,
// createPlugin builds LambertMaterial instances on top of that description, and registerWithHost
// announces the descriptor and its parameters.
class TestLambertDesc : public VUtils::VRayPluginDesc {
public:
    TestLambertDesc() {
        params_.addParamFloat("albedo", 0.5f, -1, "Diffuse albedo (grey)", "minValue=(0), maxValue=(1)");
        params_.addParamInt("subdivs", 2, -1, "Square root of the reflection samples", nullptr);
        params_.addParamString("label", "lambert", -1, "A name shown in logs", nullptr);
        params_.addParamBool("two_sided", true, -1, "Shade both sides", nullptr);
        params_.addParamPlugin("uvwgen", VUtils::UVW_GENERATOR_INTERFACE_ID, -1, "Unused uvw generator", nullptr);
    }
    VUtils::PluginID pluginTypeId() const override { return kTestLambertId; }
    // Each instance gets its own parameter list from newParameterList, so two materials never
    // share parameter values.
    VUtils::PluginBase* createPlugin() override { return new vraytest::LambertMaterial(this, params_.newParameterList()); }
    // Frees with delete what createPlugin made with new.
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    bool hasInterface(VUtils::InterfaceID id) const override {
        // Only the plug-in and BSDF interfaces are reported, so the host test sees EXT_TEXTURE as
        // absent.
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_BSDF;
    }
    const char* pluginTypeName() const override { return "TestLambertMtl"; }
    void registerWithHost(VUtils::PluginHost* host) override {
        VUtils::VRayPluginHostInterface* h = hostInterface(host);
        // A host without the renderer host interface gets nothing registered.
        if (!h) return;
        h->registerDescriptor(this);
        // The descriptor is registered before its parameter description, which is registered under
        // this descriptor, so the two are linked in the host.
        params_.registerParameters(h, this);
    }
    void detachFromHost(VUtils::PluginHost* host) override {
        if (VUtils::VRayPluginHostInterface* h = hostInterface(host)) h->removeDescriptor(this);
    }
    const char* pluginCategory() const override { return "Test Materials"; }

private:
    // From version 6 the host interface is queried by its id; before that the PluginHost pointer
    // itself is returned as the interface.
    static VUtils::VRayPluginHostInterface* hostInterface(VUtils::PluginHost* host) {
#if ORV_VRAY_VERSION >= 6
        return VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID);
#else
        return host;
#endif
    }
    VUtils::VRayParameterListDesc params_;
};

class TestLibDesc : public VUtils::PluginLibDesc
#if ORV_VRAY_VERSION >= 6
    , public VUtils::PluginLibVersionInfoInterface
#endif
{
public:
#if ORV_VRAY_VERSION >= 6
    // The version-info interface id is answered with this object; every other id goes to the base
    // class.
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID)
            return static_cast<VUtils::PluginLibVersionInfoInterface*>(this);
        return PluginLibDesc::interfaceFor(id);
    }
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    // Reports ORV_VRAY_VERSION, the version this library was compiled with.
    int version() const override { return ORV_VRAY_VERSION; }
#endif
    const char* libraryName() const override { return "VRayTestLib"; }
    const char* libraryDescription() const override { return "Render host test library"; }
    int enumerateDescriptors(VUtils::PluginDescEnumCallback* callback) override {
        // A null callback enumerates nothing but still returns 1.
        if (!callback) return 1;
        // Exactly one descriptor is enumerated.
        callback->onDescriptor(&desc_);
        return 1;
    }

private:
    TestLambertDesc desc_;
};

// A function-local static, built on first use, so every getLibDesc call returns the same
// descriptor for the library's lifetime.
TestLibDesc& libDesc() {
    static TestLibDesc lib;
    return lib;
}

} // namespace

// Not exported: the host test checks that it stays invisible.
extern "C" int vraytestHiddenFunction() { return 42; }

// The library's only exported entry point.
VRAY_PLUGIN_EXPORT VUtils::PluginLibDesc* getLibDesc() { return &libDesc(); }
