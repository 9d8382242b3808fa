// Texture coordinates and their derivatives at a shading point: the UVW generator a plug-in is
// connected to, and the derivative interface of the surface that was hit.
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

// Offered by the per-hit surface object (rc.isect.surface) under UVW_DERIVATIVES_INTERFACE_ID.
class UVWDerivativesInterface : public PluginInterface {
public:
    InterfaceID interfaceId() const override { return UVW_DERIVATIVES_INTERFACE_ID; }
    const char* interfaceName() const override { return "EXT_UVW_DERIVATIVES"; }
    // Fills dP/du, dP/dv, dP/dw of a map channel (-1: the surface's own coordinates) at rc's hit.
    // The last argument selects the renderer's variant of the query; 0 is the plain one.
    virtual void getUVWDerivatives(const VRayContext& rc, int channel, simd::Vector3f derivs[3], int mode) = 0;
};

} // namespace VUtils
