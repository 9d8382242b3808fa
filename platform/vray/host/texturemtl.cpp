#include <vrayhost/texturemtl.h>

#include <vray/context.h>

namespace vrayhost {

using VUtils::simd::Color3f;

Color3f TextureColorBSDF::getDiffuseColor(Color3f& lightColor) {
    lightColor = Color3f(0.0f);
    return Color3f(0.0f);
}

Color3f TextureColorBSDF::getReflectance(Color3f& lightColor) { return getDiffuseColor(lightColor); }

Color3f TextureColorBSDF::evaluate(const VUtils::VRayContext&, const VUtils::simd::Vector3f&, Color3f& lightColor,
                                   Color3f& origLightColor, float, int) {
    lightColor = Color3f(0.0f);
    origLightColor = Color3f(0.0f);
    return Color3f(0.0f);
}

void TextureColorBSDF::traceForward(VUtils::VRayContext& rc, int) {
    rc.result.color += Color3f(color.r, color.g, color.b, 0.0f);
    rc.result.transp = Color3f(0.0f);
    rc.result.alpha = Color3f(1.0f);
    rc.result.alphaTransp = Color3f(0.0f);
}

TextureColorMtl::TextureColorMtl(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params)
    : VRayBSDF(desc, params) {
    if (params) params->setParamCache("texture", &texturePlugin_);
}

void TextureColorMtl::renderStart(VUtils::VRayRenderer* renderer) {
    const int threads = renderer ? renderer->renderThreadCount() : 0;
    pools_.reset(threads > 0 ? new Pool[size_t(threads)] : nullptr);
    poolCount_ = threads > 0 ? threads : 0;
}

void TextureColorMtl::renderFinish(VUtils::VRayRenderer*) {
    pools_.reset();
    poolCount_ = 0;
}

VUtils::BSDFSampler* TextureColorMtl::acquireBSDF(const VUtils::VRayContext& rc) {
    const int i = rc.getThreadIndex();
    if (i < 0 || i >= poolCount_) return nullptr;
    TextureColorBSDF* bsdf = pools_[size_t(i)].take();
    auto* texture = VUtils::queryInterface<VUtils::TextureInterface>(texturePlugin_, VUtils::EXT_TEXTURE);
    bsdf->color = texture ? texture->colorAt(rc) : Color3f(0.0f);
    return bsdf;
}

void TextureColorMtl::returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) {
    const int i = rc.getThreadIndex();
    if (!bsdf || i < 0 || i >= poolCount_) return;
    pools_[size_t(i)].giveBack(static_cast<Pool::Element*>(static_cast<TextureColorBSDF*>(bsdf)));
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

TextureColorMtlDesc& descriptor() {
    static TextureColorMtlDesc desc;
    return desc;
}

} // namespace

VUtils::VRayPluginDesc& textureColorMtlDescriptor() { return descriptor(); }
const VUtils::VRayParameterListDesc& textureColorMtlParameters() { return descriptor().params(); }

} // namespace vrayhost
