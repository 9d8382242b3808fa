// Built while the material base has no BSDF side yet: there are no pools, and every shading
// point gets no BSDF (the renderer shades it black). Replaced by MaxOrvMaterialBSDF.cpp as soon as
// the material base declares createBSDF.
#include "MaxOrvMaterial.h"

void MaxOrvMaterial::startBSDFPools(int) {}

void MaxOrvMaterial::stopBSDFPools() {}

VUtils::BSDFSampler* MaxOrvMaterial::takeBSDF(VUtils::VRayContext&, const VUtils::simd::Vector3f&) { return nullptr; }

void MaxOrvMaterial::giveBackBSDF(VUtils::VRayContext&, VUtils::BSDFSampler*) {}
