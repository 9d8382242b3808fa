/*
 * Implements the shared descriptor behaviour and the two plug-in descriptors. Registration finds
 * the host interface, registers the descriptor and then its parameters when the description
 * exists. Creation wraps construction so that a throwing constructor yields null. Each descriptor
 * reports the plug-in interface plus either the BSDF or the texture interface.
 */
#include "VRayOrvDescriptors.h"

#include "BRDFOrvMtlSurface.h"
#include "OrvTexture.h"
#include "VRayOrvIds.h"

#include <vray/pluginhost.h>

#include <exception>

namespace {

// Before version 6 the renderer hands the host interface itself to descriptors.
VUtils::VRayPluginHostInterface* hostInterfaceOf(VUtils::PluginHost* host) {
#if ORV_VRAY_VERSION >= 6
    return VUtils::queryInterface<VUtils::VRayPluginHostInterface>(host, VUtils::PLUGIN_HOST_INTERFACE_ID);
#else
    return host;
#endif
}

template <class Plugin>
VUtils::PluginBase* makePlugin(OrvPluginDesc* desc) {
    try {
        // An allocation failure throws std::bad_alloc, a std::exception, so it also yields null.
        return new Plugin(desc);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// Instances come from new in makePlugin, so delete pairs with it.
void OrvPluginDesc::destroyPlugin(VUtils::PluginBase* plugin) { delete plugin; }

void OrvPluginDesc::registerWithHost(VUtils::PluginHost* host) {
    VUtils::VRayPluginHostInterface* hostInterface = hostInterfaceOf(host);
    if (hostInterface == nullptr) return;
    hostInterface->registerDescriptor(this);
    // Without a description the type registers with no parameters.
    if (params_) params_->registerParameters(hostInterface, this);
}

void OrvPluginDesc::detachFromHost(VUtils::PluginHost* host) {
    if (VUtils::VRayPluginHostInterface* hostInterface = hostInterfaceOf(host)) hostInterface->removeDescriptor(this);
}

VUtils::VRayParameterList* OrvPluginDesc::newParameterList() const {
    // Without a description the plug-ins' constructors get null and bind no parameter caches.
    return params_ ? params_->newParameterList() : nullptr;
}

VUtils::PluginID BRDFOrvMtlSurfaceDesc::pluginTypeId() const { return ORV_MTL_SURFACE_PLUGIN_ID; }

VUtils::PluginBase* BRDFOrvMtlSurfaceDesc::createPlugin() {
    return makePlugin<BRDFOrvMtlSurface>(this);
}

bool BRDFOrvMtlSurfaceDesc::hasInterface(VUtils::InterfaceID id) const {
    return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_BSDF;
}

VUtils::PluginID OrvTextureDesc::pluginTypeId() const { return ORV_TEXTURE_PLUGIN_ID; }

VUtils::PluginBase* OrvTextureDesc::createPlugin() { return makePlugin<OrvTexture>(this); }

bool OrvTextureDesc::hasInterface(VUtils::InterfaceID id) const {
    return id == VUtils::EXT_VRAY_PLUGIN || id == VUtils::EXT_TEXTURE;
}
