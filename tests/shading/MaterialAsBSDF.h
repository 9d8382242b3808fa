// The material base as the render host's material, handing out its BSDFs as the host plug-ins
// do: UVW (and tangent-frame derivatives) from the given generator, or the hit's own UVW
// without one; BSDFs taken from and given back to the material's pools; opacity as the
// material answers it, so shadow rays skip an opaque material without asking it.
#pragma once

#include <vray/plugin.h>
#include <vray/uvwgen.h>

#include "material/OrvMaterialBase.h"

namespace orv_test {

// UVW and derivatives straight from the hit, as the renderer plug-in library's surface
// generator gives them on the render host's surfaces.
class HitUVWGen : public VUtils::UVWGenInterface {
public:
    VUtils::simd::Vector3f getUVW(const VUtils::VRayContext& rc) override { return rc.isect.uvw; }
    int getUVWDerivatives(const VUtils::VRayContext& rc, VUtils::simd::Vector3f derivs[3], int) override {
        derivs[0] = rc.isect.dPdu;
        derivs[1] = rc.isect.dPdv;
        derivs[2] = rc.isect.faceNormal;
        return 1;
    }
};

class MaterialAsBSDF : public VUtils::BSDFInterface {
public:
    explicit MaterialAsBSDF(OrvMaterialBase& material, VUtils::UVWGenInterface* uvwgen = nullptr)
        : material(material), uvwgen(uvwgen) {}
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        return material.createBSDF(rc, uvwgen ? uvwgen->getUVW(rc) : rc.isect.uvw, uvwgen);
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override {
        material.releaseBSDF(rc, bsdf);
    }
    int opaqueFlag() override { return material.opaque ? 1 : 0; }

    OrvMaterialBase& material;
    VUtils::UVWGenInterface* uvwgen;
};

}  // namespace orv_test
