// A stand-in of the material plug-in library for testing scripts/render before and apart from
// the real one: the types "VRayOrvMtlSurface" (a grey Lambert) and "VRayOrvTexture" (one
// constant colour) with the real libraries' parameter names, so the shipped scenes build.
#include "../vray/lambert.h"

#include <vray/params.h>
#include <vray/pluginlib.h>

#include <functional>

namespace {

// The texture reports one fixed colour, whatever the shading context.
class ConstantTexture : public VUtils::VRayTexture {
public:
    using VRayTexture::VRayTexture;
    VUtils::AColor colorAt(const VUtils::VRayContext&) override { return VUtils::AColor(0.6f, 0.4f, 0.2f, 1.0f); }
    // Both bounds are set to the colour that colorAt returns, so the reported range agrees with
    // every lookup.
    void colorRange(VUtils::AColor& minimum, VUtils::AColor& maximum) override {
        minimum = maximum = VUtils::AColor(0.6f, 0.4f, 0.2f, 1.0f);
    }
};

// Adds the parameters shared by the material and the texture, passing the -1 and nullptr arguments
// unchanged.
void addShared(VUtils::VRayParameterListDesc& p) {
    p.addParamString("filename", "", -1, "Orv filename", nullptr);
    p.addParamFloat("texunitsize", 1.0f, -1, "UV Unit Size in MM", nullptr);
    p.addParamBool("flip", false, -1, "Flip (vertical)", nullptr);
}

// Describes one plug-in type through its name, id, interface kind and factory. The StubLibDesc
// constructor fills params before any host registration.
class StubDesc : public VUtils::VRayPluginDesc {
public:
    // type_ keeps only the pointer, so the name must live as long as the descriptor does, and both
    // callers pass string literals.
    StubDesc(const char* type, VUtils::PluginID id, VUtils::InterfaceID kind,
             std::function<VUtils::PluginBase*(StubDesc*, VUtils::VRayParameterList*)> make)
        : type_(type), id_(id), kind_(kind), make_(std::move(make)) {}
    // This member is public so that StubLibDesc can add the parameters of each type.
    VUtils::VRayParameterListDesc params;

    VUtils::PluginID pluginTypeId() const override { return id_; }
    // Each new plug-in gets a fresh parameter list built from params, together with this
    // descriptor.
    VUtils::PluginBase* createPlugin() override { return make_(this, params.newParameterList()); }
    // The factories create plug-ins with new, which matches the delete here.
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    // The descriptor claims only the generic plug-in interface and its own kind, so the material
    // answers as a BSDF and the texture as a texture.
    bool hasInterface(VUtils::InterfaceID id) const override { return id == VUtils::EXT_VRAY_PLUGIN || id == kind_; }
    const char* pluginTypeName() const override { return type_; }
    // If the host does not offer the V-Ray host interface, the call registers nothing. Otherwise
    // it registers the descriptor first and then its parameters.
    void registerWithHost(VUtils::PluginHost* host) override {
        auto* h = VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID);
        if (!h) return;
        h->registerDescriptor(this);
        params.registerParameters(h, this);
    }
    void detachFromHost(VUtils::PluginHost* host) override {
        if (auto* h = VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID))
            h->removeDescriptor(this);
    }
    const char* pluginCategory() const override { return "Stub"; }

private:
    const char* type_;
    VUtils::PluginID id_;
    VUtils::InterfaceID kind_;
    std::function<VUtils::PluginBase*(StubDesc*, VUtils::VRayParameterList*)> make_;
};

// The class is both the library descriptor and its own version-info interface.
class StubLibDesc : public VUtils::PluginLibDesc, public VUtils::PluginLibVersionInfoInterface {
public:
    // Builds the two descriptors, each with a factory lambda that creates its plug-in type.
    StubLibDesc()
        : material_("VRayOrvMtlSurface", 0x7e57000000000011ull, VUtils::EXT_BSDF,
                    [](StubDesc* d, VUtils::VRayParameterList* p) { return new vraytest::LambertMaterial(d, p); }),
          texture_("VRayOrvTexture", 0x7e57000000000012ull, VUtils::EXT_TEXTURE,
                   [](StubDesc* d, VUtils::VRayParameterList* p) { return new ConstantTexture(d, p); }) {
        // The material gets the shared parameters plus the ones only the material takes.
        VUtils::VRayParameterListDesc& m = material_.params;
        addShared(m);
        m.addParamFloat("worldunitsize", 1.0f, -1, "World Unit Size in MM", nullptr);
        m.addParamInt("reflect_subdivs", 2, -1, "Subdivs", nullptr);
        m.addParamPlugin("uvwgen_node", VUtils::UVW_GENERATOR_INTERFACE_ID, -1, "The uvw generator for the texture", nullptr);
        m.addParamBool("cache_decoder", false, -1, "Cache Orv texture data", nullptr);
        m.addParamBool("deactivate_alpha", false, -1, "Deactivate the alpha-map (if present)", nullptr);
        m.addParamInt("material_index", 0, -1, "Material index in the file", nullptr);
        m.addParamInt("representation_index", -1, -1, "Representation index in the material", nullptr);
        m.addParamString("color_space", "sRGB,E", -1, "Color space primaries", nullptr);
        // The texture gets the shared parameters plus texture_id, and the wording of its
        // color_space description differs.
        VUtils::VRayParameterListDesc& t = texture_.params;
        addShared(t);
        t.addParamPlugin("uvwgen_node", VUtils::UVW_GENERATOR_INTERFACE_ID, -1, "The uvw generator for the texture", nullptr);
        t.addParamBool("cache_decoder", false, -1, "Cache Orv texture data", nullptr);
        t.addParamInt("material_index", 0, -1, "Material index in the file", nullptr);
        t.addParamInt("representation_index", -1, -1, "Representation index in the material", nullptr);
        t.addParamInt("texture_id", 0, -1, "Texture id in the file", nullptr);
        t.addParamString("color_space", "sRGB,E", -1, "Color space", nullptr);
    }
    // Version-info requests return this object, and every other interface id goes to the base
    // class.
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID)
            return static_cast<VUtils::PluginLibVersionInfoInterface*>(this);
        return PluginLibDesc::interfaceFor(id);
    }
    VUtils::InterfaceID interfaceId() const override { return VUtils::PLUGIN_LIB_VERSION_INFO_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE"; }
    int version() const override { return ORV_VRAY_VERSION; }
    const char* libraryName() const override { return "VRayOrvStub"; }
    const char* libraryDescription() const override { return "Stand-in of the Orv material library for script tests"; }
    // A null callback is answered with the descriptor count, 2. The texture is offered first, and
    // if the callback declines it, the function returns 1. The result of offering the material is
    // ignored.
    int enumerateDescriptors(VUtils::PluginDescEnumCallback* callback) override {
        if (!callback) return 2;
        if (!callback->onDescriptor(&texture_)) return 1;
        callback->onDescriptor(&material_);
        return 2;
    }

private:
    // Members are built in declaration order, so material_ is built before texture_.
    StubDesc material_, texture_;
};

// The function-local static builds the library once, on first use, and later calls return the same
// object.
StubLibDesc& libDesc() {
    static StubLibDesc lib;
    return lib;
}

} // namespace

// This is the exported entry point, and every call returns the one library object.
VRAY_PLUGIN_EXPORT VUtils::PluginLibDesc* getLibDesc() { return &libDesc(); }
