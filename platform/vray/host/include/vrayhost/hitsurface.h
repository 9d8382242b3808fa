// The per-hit surface object the host puts into every intersection (IntersectionData::surface):
// it answers the UVW derivative query from the hit's own surface derivatives.
#pragma once

#include <vray/context.h>
#include <vray/pluginbase.h>
#include <vray/uvwgen.h>

namespace vrayhost {

class HitSurface : public VUtils::PluginBase, public VUtils::UVWDerivativesInterface {
public:
    VUtils::PluginInterface* interfaceFor(VUtils::InterfaceID id) override {
        if (id == VUtils::UVW_DERIVATIVES_INTERFACE_ID) return static_cast<VUtils::UVWDerivativesInterface*>(this);
        return PluginBase::interfaceFor(id);
    }
    VUtils::PluginBase* owner() override { return this; }

    // The scenes have one set of surface coordinates, so every channel answers it: dP/du and
    // dP/dv of the hit, and w along the face normal (a unit step off the surface).
    void getUVWDerivatives(const VUtils::VRayContext& rc, int, VUtils::simd::Vector3f derivs[3], int) override {
        derivs[0] = rc.isect.dPdu;
        derivs[1] = rc.isect.dPdv;
        derivs[2] = rc.isect.faceNormal;
    }
};

} // namespace vrayhost
