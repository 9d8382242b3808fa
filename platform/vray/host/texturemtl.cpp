/*
 * Wraps a texture plug-in as a BSDF. The constructor binds the "texture" parameter to
 * texturePlugin_. renderStart queries that plug-in's texture interface and builds a
 * TextureSurfaceMaterial around it, and renderFinish destroys it again. Between those two calls,
 * acquireBSDF and returnBSDF forward to the surface; outside them, acquireBSDF yields null. A
 * single static descriptor declares the parameter, creates and deletes instances, and is exposed
 * through the two exported functions.
 */
#include <vrayhost/texturemtl.h>

#include <vray/context.h>

namespace vrayhost {

TextureColorMtl::TextureColorMtl(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params)
    : VRayBSDF(desc, params) {
    // With a null parameter list nothing is bound, and texturePlugin_ keeps its initial value.
    if (params) params->setParamCache("texture", &texturePlugin_);
}

void TextureColorMtl::renderStart(VUtils::VRayRenderer* renderer) {
    auto* texture = VUtils::queryInterface<VUtils::TextureInterface>(texturePlugin_, VUtils::EXT_TEXTURE);
    // A fresh surface is built on every renderStart, replacing any surface left from a previous
    // render.
    surface_ = std::make_unique<TextureSurfaceMaterial>(texture);
    surface_->renderStart(renderer);
}

void TextureColorMtl::renderFinish(VUtils::VRayRenderer* renderer) {
    if (surface_) surface_->renderFinish(renderer);
    // The reset after finishing means a second renderFinish, or one without a renderStart, does
    // nothing further.
    surface_.reset();
}

VUtils::BSDFSampler* TextureColorMtl::acquireBSDF(const VUtils::VRayContext& rc) {
    // Returns null while no render is running, so callers must handle a missing BSDF.
    return surface_ ? surface_->acquireBSDF(rc) : nullptr;
}

void TextureColorMtl::returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    if (surface_) surface_->returnBSDF(rc, bsdf);
}

namespace {

constexpr VUtils::PluginID kTextureColorMtlId = 0x484f535454455801ull;

class TextureColorMtlDesc : public VUtils::VRayPluginDesc {
public:
    TextureColorMtlDesc() {
        params_.addParamPlugin("texture", VUtils::EXT_TEXTURE, -1, "The texture whose colour the surface shows",
                               nullptr);
    }
    VUtils::PluginID pluginTypeId() const override { return kTextureColorMtlId; }
    // Each instance gets its own new parameter list; destroyPlugin deletes the instance that
    // createPlugin made.
    VUtils::PluginBase* createPlugin() override { return new TextureColorMtl(this, params_.newParameterList()); }
    void destroyPlugin(VUtils::PluginBase* plugin) override { delete plugin; }
    bool hasInterface(VUtils::InterfaceID id) const override {
        return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_BSDF;
    }
    const char* pluginTypeName() const override { return "TextureColorMtl"; }
    // Built into the host: the plug-in manager lists it without a registration.
    void registerWithHost(VUtils::PluginHost*) override {}
    void detachFromHost(VUtils::PluginHost*) override {}
    const char* pluginCategory() const override { return "Host Materials"; }

    const VUtils::VRayParameterListDesc& params() const { return params_; }

private:
    VUtils::VRayParameterListDesc params_;
};

// Function-local static: it is built on first use and shared by every caller.
TextureColorMtlDesc& descriptor() {
    static TextureColorMtlDesc desc;
    return desc;
}

} // namespace

VUtils::VRayPluginDesc& textureColorMtlDescriptor() { return descriptor(); }
const VUtils::VRayParameterListDesc& textureColorMtlParameters() { return descriptor().params(); }

} // namespace vrayhost
