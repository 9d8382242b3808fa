// Renderer plug-in instances and the interfaces they offer: the plug-in hooks, BSDFs and
// textures. Slot order is the renderer's.
#pragma once

#include <vray/version.h>
#include <vray/brdf.h>
#include <vray/params.h>
#include <vray/pluginbase.h>
#include <vray/pluginlib.h>
#include <vray/renderer.h>
#include <vray/simd.h>

namespace VUtils {

// Colour with alpha in the fourth lane.
using AColor = simd::Color3f;

class VRayPluginInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return EXT_VRAY_PLUGIN; }
    const char* interfaceName() const override { return "EXT_VRAY_PLUGIN"; }
    virtual void renderStart(VRayRenderer*) {}
    virtual void renderFinish(VRayRenderer*) {}
    virtual void frameBegin(VRayRenderer*) {}
    virtual void frameEnd(VRayRenderer*) {}
    // 1 when the value was accepted.
    virtual int applyParameter(VRayPluginParameter* param) = 0;
    virtual VRayPluginParameter* getParameter(const char* name) = 0;
};

// Base of plug-in instances: the descriptor that made it and its own parameter list.
class VRayPlugin : public PluginBase, public VRayPluginInterface {
public:
    // Takes ownership of the list (null: the plug-in has no parameters).
    VRayPlugin(PluginDesc* desc, VRayParameterList* params) : desc_(desc), params_(params) {}
    ~VRayPlugin() override { delete params_; }
    VRayPlugin(const VRayPlugin&) = delete;
    VRayPlugin& operator=(const VRayPlugin&) = delete;

    PluginInterface* interfaceFor(InterfaceID id) override {
        if (id == EXT_VRAY_PLUGIN) return static_cast<VRayPluginInterface*>(this);
        return PluginBase::interfaceFor(id);
    }
    PluginBase* owner() override { return this; }

    int applyParameter(VRayPluginParameter* param) override { return params_ ? params_->setParameter(param) : 0; }
    VRayPluginParameter* getParameter(const char* name) override { return params_ ? params_->getParam(name) : nullptr; }

    PluginDesc* getDesc() const { return desc_; }
    VRayParameterList* paramList() const { return params_; }

private:
    PluginDesc* desc_;
    VRayParameterList* params_;
};

class BSDFInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return EXT_BSDF; }
    const char* interfaceName() const override { return "EXT_BSDF"; }
    // A BSDF for this shading point, or null; give it back with returnBSDF on the same thread.
    virtual BSDFSampler* acquireBSDF(const VRayContext& rc) = 0;
    virtual void returnBSDF(const VRayContext& rc, BSDFSampler* bsdf) = 0;
    virtual int opaqueFlag() { return 0; }
#if ORV_VRAY_VERSION >= 6
    virtual int bsdfReserved() { return 0; }
#endif
};

class VRayBSDF : public VRayPlugin, public BSDFInterface {
public:
    using VRayPlugin::VRayPlugin;
    PluginInterface* interfaceFor(InterfaceID id) override {
        if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
        return VRayPlugin::interfaceFor(id);
    }
    PluginBase* owner() override { return this; }
};

class TextureInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return EXT_TEXTURE; }
    const char* interfaceName() const override { return "EXT_TEXTURE"; }
    virtual AColor colorAt(const VRayContext& rc) = 0;
    virtual void colorRange(AColor& minimum, AColor& maximum) = 0;
    virtual simd::Vector3f vectorAt(const VRayContext&) { return simd::Vector3f(0.0f); }
#if ORV_VRAY_VERSION >= 5
    virtual int textureReserved0() { return 0; }
#endif
#if ORV_VRAY_VERSION >= 6
    virtual int textureReserved1() { return 0; }
#endif
};

class VRayTexture : public VRayPlugin, public TextureInterface {
public:
    using VRayPlugin::VRayPlugin;
    PluginInterface* interfaceFor(InterfaceID id) override {
        if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
        return VRayPlugin::interfaceFor(id);
    }
    PluginBase* owner() override { return this; }
};

} // namespace VUtils
