// Renders of sample materials through the 3ds Max module (max-host plays the renderer inside
// 3ds Max) and through the material base directly in the render host (as the renderer plug-in
// library shades), on the scene of the render host's "sphere" scene.
#pragma once

#include "OrvPluginFixtures.h"

#include <material/OrvMaterialBase.h>
#include <maxhost/materialrender.h>
#include <vray/uvwgen.h>
#include <vrayhost/renderhost.h>

#include <SampleMaterials.h>

#include <cstdint>
#include <string>

namespace orvplugin {

// The sample material of that file name, written into the temporary directory.
inline std::wstring writeSample(const std::string& fileName, std::uint32_t resolution = 16) {
    for (const auto& s : orv::samples::makeSampleMaterials(resolution))
        if (s.fileName == fileName) return writeOrvFile(s.file, fileName);
    return std::wstring();
}

// The renderer plug-in library's UVW generator on the render host's surfaces: the hit's
// coordinates and derivatives.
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

// The material base as the render host's material, shading as the renderer plug-in library's
// material does: createBSDF with the hit's UVW and the UVW generator.
class MaterialBaseBSDF : public VUtils::BSDFInterface {
public:
    explicit MaterialBaseBSDF(OrvMaterialBase& material) : material_(material) {}
    VUtils::BSDFSampler* acquireBSDF(const VUtils::VRayContext& rc) override {
        return material_.createBSDF(rc, rc.isect.uvw, &uvwGen_);
    }
    void returnBSDF(const VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) override { material_.releaseBSDF(rc, bsdf); }
    // As the library's material answers, so that shadow rays treat both paths alike.
    int opaqueFlag() override { return material_.opaque ? 1 : 0; }

private:
    OrvMaterialBase& material_;
    HitUVWGen uvwGen_;
};

// The material base loaded with the key the module's material makes of these defaults.
inline bool loadMaterialBase(OrvMaterialBase& material, const std::wstring& path) {
    material.key.path = path;
    material.key.setColorSpace("sRGB,E");
    material.updateUVTransform();
    return material.load(nullptr);
}

// One render of the material base on the sphere scene, with pools for the render's threads.
inline vrayhost::RenderResult renderMaterialBase(OrvMaterialBase& material, const vrayhost::RenderOptions& options) {
    MaterialBaseBSDF bsdf(material);
    material.initBSDFPools(options.threads);
    vrayhost::RenderHost host(vrayhost::sphereOnPlaneScene(&bsdf, &bsdf), options);
    vrayhost::RenderResult result = host.render();
    material.freeBSDFPools();
    return result;
}

} // namespace orvplugin
