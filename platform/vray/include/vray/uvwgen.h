// UVW generator interface: texture coordinates and their derivatives at a shading point.
#pragma once

#include <vray/pluginbase.h>
#include <vray/simd.h>

namespace VUtils {

class VRayContext;

class UVWGenInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return UVW_GENERATOR_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_UVWGEN"; }
    virtual simd::Vector3f getUVW(const VRayContext& rc) = 0;
    // Fills dP/du, dP/dv, dP/dw (world vectors); answers 0 when it cannot.
    virtual int getUVWDerivatives(const VRayContext&, simd::Vector3f derivs[3], int) { (void)derivs; return 0; }
};

} // namespace VUtils
