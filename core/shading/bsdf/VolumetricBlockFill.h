// Filling the volumetric part of a BSDF's parameter block at one surface position: the band
// coefficients go into storage that the BSDF owns and reuses, so that once its vectors have
// grown to the material's band count nothing is allocated per shading point.
#pragma once

#include "bsdf/OrvBSDFVolumetric.h"

namespace VUtils {

// `material` is the loaded material, or anything with sampleSigma(u, v, sigmaA, sigmaS) into two
// float vectors of equal length; u, v the transformed surface position; phaseG the PhaseFuncG
// sample, or 0 without the texture. The BSDF's setup cleans what the textures hold.
template <class Material>
void fillVolumetricBlock(OrvBSDFVolumetric& bsdf, const Material& material, float u, float v, float worldUnitSize,
                         float phaseG) {
    VolumetricBSDFParams& block = bsdf.block;
    block.worldUnitSize = worldUnitSize;
    material.sampleSigma(u, v, bsdf.sigmaAStorage, bsdf.sigmaSStorage);
    bsdf.adoptSigmaStorage();
    block.phaseG = phaseG;
}

}  // namespace VUtils
