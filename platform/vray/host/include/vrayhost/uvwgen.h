// The host's UVW generator plug-in, "SurfaceUVWGen": UVW from the hit's surface coordinates,
// scaled, rotated about w and offset, and the world derivatives of that UVW. Material plug-ins
// connect it through a plug-in parameter of UVW_GENERATOR_INTERFACE_ID (for example "uvwgen").
#pragma once

#include <vray/params.h>
#include <vray/plugin.h>
#include <vray/pluginlib.h>
#include <vray/uvwgen.h>

namespace vrayhost {

// uvw' = R(rotation) * (scale_u * u, scale_v * v) + (offset_u, offset_v), w unchanged; rotation in
// degrees, counter-clockwise in the uv plane.
class SurfaceUVWGen : public VUtils::VRayPlugin, public VUtils::UVWGenInterface {
public:
    SurfaceUVWGen(VUtils::PluginDesc* desc, VUtils::VRayParameterList* params);

    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override;
    VUtils::PluginBase* owner() override { return this; }
    int applyParameter(VUtils::VRayPluginParameter* param) override;

    VUtils::simd::Vector3f getUVW(const VUtils::VRayContext& rc) override;
    // dP/du', dP/dv' of the generated coordinates from the hit's dP/du, dP/dv (through the per-hit
    // surface object when it answers), and the face normal as dP/dw. Answers 0 without a hit or
    // when a scale is 0 (the coordinates then have no derivative along that axis). The mode is
    // not used: every mode answers the same derivatives.
    int getUVWDerivatives(const VUtils::VRayContext& rc, VUtils::simd::Vector3f derivs[3], int mode) override;

    float scaleU = 1.0f, scaleV = 1.0f;
    float offsetU = 0.0f, offsetV = 0.0f;
    float rotation = 0.0f;

private:
    void updateTransform();
    // Rows of the 2x2 matrix R * S.
    float m00_ = 1.0f, m01_ = 0.0f, m10_ = 0.0f, m11_ = 1.0f;
};

// The descriptor of "SurfaceUVWGen", built into the host (no library to load).
VUtils::VRayPluginDesc& surfaceUVWGenDescriptor();
const VUtils::VRayParameterListDesc& surfaceUVWGenParameters();

} // namespace vrayhost
