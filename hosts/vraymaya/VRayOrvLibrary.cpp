// The library descriptor, the list of plug-in descriptors and the start-up registration. The
// only export is getLibDesc.
#include "VRayOrvDescriptors.h"
#include "VRayOrvParams.h"

#include <vray/pluginlib.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <new>

namespace {

struct DescriptorEntry {
    VUtils::PluginDesc* desc;
    DescriptorEntry* next;
};

// Filled while the library loads, read-only afterwards.
DescriptorEntry* descriptorHead = nullptr;
std::uint32_t descriptorCount = 0;

using BuildParams = void (*)(VUtils::VRayParameterListDesc&);

// Null when an addition throws: nothing may escape a static initialiser, and a descriptor without
// parameters still loads (its users check the pointer).
std::unique_ptr<VUtils::VRayParameterListDesc> buildParameterList(BuildParams build) {
    try {
        auto params = std::make_unique<VUtils::VRayParameterListDesc>();
        build(*params);
        return params;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void registerDescriptor(OrvPluginDesc& desc, BuildParams build) {
    desc.adoptParameters(buildParameterList(build));
    auto* entry = new (std::nothrow) DescriptorEntry{&desc, descriptorHead};
    if (entry == nullptr) return;
    ++descriptorCount;
    descriptorHead = entry;
}

class LibDesc : public VUtils::PluginLibDesc
#if ORV_VRAY_VERSION >= 6
    , public VUtils::PluginLibVersionInfoInterface
#endif
{
public:
    ~LibDesc() override {
        while (descriptorHead != nullptr) {
            DescriptorEntry* next = descriptorHead->next;
            delete descriptorHead;
            descriptorHead = next;
        }
        descriptorCount = 0;
    }

#if ORV_VRAY_VERSION >= 6
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID)
            return static_cast<VUtils::PluginLibVersionInfoInterface*>(this);
        return VUtils::PluginLibDesc::interfaceFor(id);
    }
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    int version() const override { return 6; }
#endif

    const char* libraryName() const override { return "VRayOrv"; }
    const char* libraryDescription() const override { return "V-Ray integration of Lumeq Orv format"; }

    // Null callback: the count. Otherwise the entries visited, the one that stopped included.
    int enumerateDescriptors(VUtils::PluginDescEnumCallback* callback) override {
        if (callback == nullptr) return static_cast<int>(descriptorCount);
        int visited = 0;
        for (DescriptorEntry* entry = descriptorHead; entry != nullptr; entry = entry->next) {
            ++visited;
            if (callback->onDescriptor(entry->desc) == 0) break;
        }
        return visited;
    }
};

// Start-up, in this order; the statics are destroyed in reverse at unload (the library
// descriptor, which frees the list, first).
BRDFOrvMtlSurfaceDesc& registerMtlSurfaceDesc() {
    static BRDFOrvMtlSurfaceDesc desc;
    registerDescriptor(desc, buildMtlSurfaceParams);
    return desc;
}

OrvTextureDesc& registerTextureDesc() {
    static OrvTextureDesc desc;
    registerDescriptor(desc, buildTextureParams);
    return desc;
}

LibDesc& constructLibDesc() {
    static LibDesc lib;
    return lib;
}

[[maybe_unused]] BRDFOrvMtlSurfaceDesc& mtlSurfaceDesc = registerMtlSurfaceDesc();
[[maybe_unused]] OrvTextureDesc& textureDesc = registerTextureDesc();
LibDesc& libDesc = constructLibDesc();

} // namespace

VRAY_PLUGIN_EXPORT VUtils::PluginLibDesc* getLibDesc() { return &libDesc; }
