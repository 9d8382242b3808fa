// The material's four calls into the BSDF side of the material base.
#include "MaxOrvMaterial.h"

void MaxOrvMaterial::startBSDFPools(int threadCount) { initBSDFPools(threadCount); }

void MaxOrvMaterial::stopBSDFPools() { freeBSDFPools(); }

VUtils::BSDFSampler* MaxOrvMaterial::takeBSDF(VUtils::VRayContext& rc, const VUtils::simd::Vector3f& uvw) {
    return createBSDF(rc, uvw, nullptr);
}

void MaxOrvMaterial::giveBackBSDF(VUtils::VRayContext& rc, VUtils::BSDFSampler* bsdf) { releaseBSDF(rc, bsdf); }
