// A renderer plug-in library with one texture type, "TestUVTexture", for the render host's
// texture display: without a uvw generator it answers (value, value, value, 1); with one it
// answers (fract u, fract v, value, 1) of the generator's coordinates.
#include <vray/context.h>
#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>
#include <vray/uvwgen.h>

#include <cmath>

namespace {

// Returned by the descriptor's pluginTypeId as the type id of TestUVTexture.
constexpr VUtils::PluginID kTestUVTextureId = 0x7e57000000000002ull;

class TestUVTexture : public VUtils::VRayTexture {
public:
    // Ties the parameter names "value" and "uvwgen_node", the same names TestUVTextureDesc
    // declares, to the members below.
    TestUVTexture(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params) : VRayTexture(desc, params) {
        params->setParamCache("value", &value_);
        params->setParamCache("uvwgen_node", &uvwgen_);
    }
    void frameBegin(VUtils::VRayRenderer*) override {
        // Redone at each frame start from the current uvwgen_ node; a null result leaves colorAt
        // on its grey branch.
        generator_ = VUtils::queryInterface<VUtils::UVWGenInterface>(uvwgen_, VUtils::UVW_GENERATOR_INTERFACE_ID);
    }
    VUtils::AColor colorAt(const VUtils::VRayContext& rc) override {
        if (!generator_) return VUtils::AColor(value_, value_, value_, 1.0f);
        const VUtils::simd::Vector3f uvw = generator_->getUVW(rc);
        // Only the fractional parts are kept: uvw (1.25, -0.25, x) with value 0.5 gives (0.25,
        // 0.75, 0.5, 1), since floor(-0.25) is -1.
        return VUtils::AColor(uvw.x - std::floor(uvw.x), uvw.y - std::floor(uvw.y), value_, 1.0f);
    }
    // The range is fixed at 0 to 1 in every channel, whatever value_ is.
    void colorRange(VUtils::AColor& minimum, VUtils::AColor& maximum) override {
        minimum = VUtils::AColor(0.0f);
        maximum = VUtils::AColor(1.0f);
    }

private:
    // Same default as the descriptor's "value" parameter.
    float value_ = 0.5f;
    VUtils::PluginBase* uvwgen_ = nullptr;
    VUtils::UVWGenInterface* generator_ = nullptr;
};

class TestUVTextureDesc : public VUtils::VRayPluginDesc {
public:
    TestUVTextureDesc() {
        params_.addParamFloat("value", 0.5f, -1, "Blue, or grey without a uvw generator", nullptr);
        params_.addParamPlugin("uvwgen_node", VUtils::UVW_GENERATOR_INTERFACE_ID, -1, "The uvw generator", nullptr);
    }
    VUtils::PluginID pluginTypeId() const override { return kTestUVTextureId; }
    // Each instance gets its own parameter list from params_; destroyPlugin deletes through the
    // PluginBase pointer it is handed.
    VUtils::PluginBase* createPlugin() override { return new TestUVTexture(this, params_.newParameterList()); }
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    // Answers only the plug-in and texture interfaces.
    bool hasInterface(VUtils::InterfaceID id) const override {
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_TEXTURE;
    }
    const char* pluginTypeName() const override { return "TestUVTexture"; }
    // Without the host's plug-in host interface nothing is registered; otherwise the descriptor is
    // registered first and its parameters after it.
    void registerWithHost(VUtils::PluginHost* host) override {
        VUtils::VRayPluginHostInterface* h =
            VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID);
        if (!h) return;
        h->registerDescriptor(this);
        params_.registerParameters(h, this);
    }
    // Only the descriptor registration is undone here.
    void detachFromHost(VUtils::PluginHost* host) override {
        if (auto* h = VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID))
            h->removeDescriptor(this);
    }
    const char* pluginCategory() const override { return "Test Textures"; }

private:
    VUtils::VRayParameterListDesc params_;
};

// One object serves both as the library descriptor and as its version-info interface; interfaceFor
// hands out the second base for that id and leaves every other id to PluginLibDesc.
class TestTextureLibDesc : public VUtils::PluginLibDesc, public VUtils::PluginLibVersionInfoInterface {
public:
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID)
            return static_cast<VUtils::PluginLibVersionInfoInterface*>(this);
        return PluginLibDesc::interfaceFor(id);
    }
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    int version() const override { return ORV_VRAY_VERSION; }
    const char* libraryName() const override { return "VRayTestTextureLib"; }
    const char* libraryDescription() const override { return "Render host test textures"; }
    // Reports the single texture descriptor and returns 1 even when the callback is null.
    int enumerateDescriptors(VUtils::PluginDescEnumCallback* callback) override {
        if (!callback) return 1;
        callback->onDescriptor(&desc_);
        return 1;
    }

private:
    TestUVTextureDesc desc_;
};

// A function-local static, built on first call and kept for the program's life, so getLibDesc
// returns the same pointer each time and desc_ lives as long.
TestTextureLibDesc& libDesc() {
    static TestTextureLibDesc lib;
    return lib;
}

} // namespace

VRAY_PLUGIN_EXPORT VUtils::PluginLibDesc* getLibDesc() { return &libDesc(); }
