// A tiny renderer plug-in library for host-level tests of the error BSDF: one material type,
// "TestErrorMtl", that hands out error BSDFs from per-thread pools, as a material with nothing
// loaded does. Exported through getLibDesc only.
#include <memory>

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>
#include <vray/pool.h>
#include <vray/renderer.h>

#include "bsdf/ErrorBSDF.h"

namespace {

constexpr VUtils::PluginID kTestErrorMtlId = 0x7e57000000000e01ull;

// Its pools are sized by the thread count at render start and freed at render finish, so BSDFs
// exist only between the two.
class ErrorMaterial : public VUtils::VRayBSDF {
public:
    using Pool = VUtils::PoolRecord<VUtils::ErrorBSDF>;
    using VRayBSDF::VRayBSDF;

    void renderStart(VUtils::VRayRenderer* renderer) override {
        // A null renderer or a non-positive count leaves no pools and poolCount_ at 0, so every
        // later acquire returns null.
        const int threads = renderer ? renderer->renderThreadCount() : 0;
        pools_.reset(threads > 0 ? new Pool[size_t(threads)] : nullptr);
        poolCount_ = threads;
    }
    void renderFinish(VUtils::VRayRenderer*) override {
        pools_.reset();
        poolCount_ = 0;
    }
    // A thread index outside the pools gives null instead of an out-of-range access.
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        const int i = rc.getThreadIndex();
        if (i < 0 || i >= poolCount_) return nullptr;
        VUtils::ErrorBSDF* bsdf = pools_[size_t(i)].take();
        // The colour is set on every take because pooled objects are reused.
        bsdf->errorColor = VUtils::simd::Color3f(1.0f, 0.0f, 0.0f);
        return bsdf;
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        const int i = rc.getThreadIndex();
        // A null BSDF or an out-of-range index is ignored, including any BSDF returned after
        // renderFinish, when poolCount_ is 0.
        if (!bsdf || i < 0 || i >= poolCount_) return;
        pools_[size_t(i)].giveBack(static_cast<Pool::Element*>(static_cast<VUtils::ErrorBSDF*>(bsdf)));
    }
    // Always reports opaque, so shadow rays need not query it.
    int opaqueFlag() override { return 1; }

private:
    std::unique_ptr<Pool[]> pools_;
    int poolCount_ = 0;
};

class ErrorMaterialDesc : public VUtils::VRayPluginDesc {
public:
    VUtils::PluginID pluginTypeId() const override { return kTestErrorMtlId; }
    // Plugins are created with a fresh parameter list and deleted only through destroyPlugin.
    VUtils::PluginBase* createPlugin() override { return new ErrorMaterial(this, params_.newParameterList()); }
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    // Reports exactly the plugin and BSDF interfaces.
    bool hasInterface(VUtils::InterfaceID id) const override {
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_BSDF;
    }
    const char* pluginTypeName() const override { return "TestErrorMtl"; }
    // Nothing is registered when no host interface is found; parameters are registered after the
    // descriptor.
    void registerWithHost(VUtils::PluginHost* host) override {
        if (VUtils::VRayPluginHostInterface* h = hostInterface(host)) {
            h->registerDescriptor(this);
            params_.registerParameters(h, this);
        }
    }
    void detachFromHost(VUtils::PluginHost* host) override {
        if (VUtils::VRayPluginHostInterface* h = hostInterface(host)) h->removeDescriptor(this);
    }

private:
    // From version 6 the host interface is queried by ID; before that the PluginHost itself serves
    // as the interface.
    static VUtils::VRayPluginHostInterface* hostInterface(VUtils::PluginHost* host) {
#if ORV_VRAY_VERSION >= 6
        return VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID);
#else
        return host;
#endif
    }
    VUtils::VRayParameterListDesc params_;
};

class ErrorLibDesc : public VUtils::PluginLibDesc
#if ORV_VRAY_VERSION >= 6
    , public VUtils::PluginLibVersionInfoInterface
#endif
{
public:
#if ORV_VRAY_VERSION >= 6
    // The library answers the version-info query itself and passes other IDs to the base class.
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID)
            return static_cast<VUtils::PluginLibVersionInfoInterface*>(this);
        return PluginLibDesc::interfaceFor(id);
    }
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    int version() const override { return ORV_VRAY_VERSION; }
#endif
    const char* libraryName() const override { return "OrvErrorTestLib"; }
    const char* libraryDescription() const override { return "Error BSDF test library"; }
    // Always reports one descriptor, even when the callback is null.
    int enumerateDescriptors(VUtils::PluginDescEnumCallback* callback) override {
        if (callback) callback->onDescriptor(&desc_);
        return 1;
    }

private:
    ErrorMaterialDesc desc_;
};

}  // namespace

// The function-local static is built on the first call and lives until program exit, so every call
// returns the same pointer.
VRAY_PLUGIN_EXPORT VUtils::PluginLibDesc* getLibDesc() {
    static ErrorLibDesc lib;
    return &lib;
}
