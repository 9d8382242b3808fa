// The host side that plug-in descriptors register with.
#pragma once

#include <vray/pluginbase.h>

namespace VUtils {

class PluginDesc;
class VRayParameterListDesc;

class VRayPluginHostInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return PLUGIN_HOST_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_PLUGIN_HOST"; }
    virtual void registerDescriptor(PluginDesc* desc) = 0;
    virtual void removeDescriptor(PluginDesc* desc) = 0;
    // Called through VRayParameterListDesc::registerParameters.
    virtual void registerParameterList(PluginDesc* desc, const VRayParameterListDesc* params) = 0;
};

} // namespace VUtils
