// The descriptors of the library's two plug-in types. Each owns the description of its
// parameters, which stays null when it could not be built; every user checks.
#pragma once

#include <vray/params.h>
#include <vray/pluginlib.h>

#include <memory>

// What both descriptors share: destruction of instances, registration with the renderer's host
// and the parameter description.
class OrvPluginDesc : public VUtils::VRayPluginDesc {
public:
    void destroyPlugin(VUtils::PluginBase* plugin) override;
    void registerWithHost(VUtils::PluginHost* host) override;
    void detachFromHost(VUtils::PluginHost* host) override;

    // Null when the list could not be built.
    const VUtils::VRayParameterListDesc* parameters() const { return params_.get(); }
    void adoptParameters(std::unique_ptr<VUtils::VRayParameterListDesc> params) { params_ = std::move(params); }
    // A fresh per-instance list, or null without a description.
    VUtils::VRayParameterList* newParameterList() const;

private:
    std::unique_ptr<VUtils::VRayParameterListDesc> params_;
};

// "VRayOrvMtlSurface": the BSDF plug-in.
class BRDFOrvMtlSurfaceDesc : public OrvPluginDesc {
public:
    VUtils::PluginID pluginTypeId() const override;
    // Null when the instance cannot be made; nothing is thrown at the renderer.
    VUtils::PluginBase* createPlugin() override;
    bool hasInterface(VUtils::InterfaceID id) const override;
    const char* pluginTypeName() const override { return "VRayOrvMtlSurface"; }
    const char* pluginCategory() const override { return "Orv Materials [gpuSupport=(none)]"; }
};

// "VRayOrvTexture": the texture plug-in.
class OrvTextureDesc : public OrvPluginDesc {
public:
    VUtils::PluginID pluginTypeId() const override;
    VUtils::PluginBase* createPlugin() override;
    bool hasInterface(VUtils::InterfaceID id) const override;
    const char* pluginTypeName() const override { return "VRayOrvTexture"; }
    const char* pluginCategory() const override { return "Orv Textures [gpuSupport=(none)]"; }
};
