// Plug-in descriptors and the library descriptor a plug-in library exports through getLibDesc.
#pragma once

#include <vray/version.h>
#include <vray/pluginbase.h>
#include <vray/pluginhost.h>

namespace VUtils {

#if ORV_VRAY_VERSION >= 6
// The host object; descriptors look its host interface up under PLUGIN_HOST_INTERFACE_ID.
using PluginHost = PluginBase;
#else
// Older renderers hand the host interface itself to the descriptors.
using PluginHost = VRayPluginHostInterface;
#endif

// Describes one plug-in type: identity, factory and registration with the host.
class PluginDesc : public PluginBase {
public:
    virtual PluginID pluginTypeId() const = 0;
    virtual PluginBase* createPlugin() = 0;
    virtual void destroyPlugin(PluginBase* plugin) = 0;
    virtual bool hasInterface(InterfaceID id) const = 0;
    virtual const char* pluginTypeName() const = 0;
    virtual void registerWithHost(PluginHost* host) = 0;
    virtual void detachFromHost(PluginHost* host) = 0;
    virtual int descReserved0() { return 0; }
    virtual const char* pluginCategory() const { return ""; }
    virtual int descReserved1() { return 0; }
    virtual int descReserved2() { return 0; }
};

// Base of the descriptors of renderer plug-ins (BSDFs, textures, ...).
class VRayPluginDesc : public PluginDesc {};

// Receives descriptors one by one; answering 0 stops the enumeration.
class PluginDescEnumCallback {
public:
    virtual int onDescriptor(PluginDesc* desc) = 0;

protected:
    ~PluginDescEnumCallback() = default;
};

class PluginLibDesc : public PluginBase {
public:
    virtual const char* libraryName() const = 0;
    virtual const char* libraryDescription() const = 0;
    // A null callback answers the number of descriptors; otherwise the number visited.
    virtual int enumerateDescriptors(PluginDescEnumCallback* callback) = 0;
};

#if ORV_VRAY_VERSION >= 6
// Tells the renderer which major version a library was built for.
class PluginLibVersionInfoInterface : public PluginInterface {
public:
    virtual int version() const = 0;
};
#endif

using GetLibDescFunction = PluginLibDesc* (*)();

} // namespace VUtils

// Marks the one entry point a plug-in library exports (the rest stays hidden).
#define VRAY_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define VRAY_GET_LIB_DESC_SYMBOL "getLibDesc"
