// Filling the volumetric part of a BSDF's parameter block at one surface position: the band
// coefficients go into storage that the BSDF owns and reuses, so that once its vectors have
// grown to the material's band count nothing is allocated per shading point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <materialdata/DecodedMaterial.h>
#include <materialdata/TextureSet.h>
#include <qv/detail/BilinearAddressing.h>

#include "bsdf/OrvBSDFVolumetric.h"

namespace VUtils {

namespace volumefill {

// Every channel of a repeating bilinear lookup at (u, v), in millimetres: the texels and weights
// of TextureLookup::bilinear, with the channel count known only here. The channels are
// contiguous in each texel, so the blend runs over them as over one array.
inline void bilinearBands(const TextureLookup& t, float u, float v, float* __restrict out) {
    const float x = t.xScale != 0.0f ? u * t.xScale - 0.5f : -0.5f;
    const float y = t.yScale != 0.0f ? v * t.yScale - 0.5f : -0.5f;
    const qv::detail::AxisTaps ax = qv::detail::axisTaps(x, t.width, true);
    const qv::detail::AxisTaps ay = qv::detail::axisTaps(y, t.height, true);
    const std::size_t n = std::size_t(t.channels);
    const float* row0 = t.data + ay.first * t.width * n;
    const float* row1 = t.data + ay.second * t.width * n;
    const float* __restrict t00 = row0 + ax.first * n;
    const float* __restrict t10 = row0 + ax.second * n;
    const float* __restrict t01 = row1 + ax.first * n;
    const float* __restrict t11 = row1 + ax.second * n;
    const float fx = ax.secondWeight, fy = ay.secondWeight;
    for (std::size_t c = 0; c < n; ++c) {
        const float lower = (1.0f - fx) * t00[c] + fx * t10[c];
        const float upper = (1.0f - fx) * t01[c] + fx * t11[c];
        out[c] = (1.0f - fy) * lower + fy * upper;
    }
}

// Both coefficient vectors at (u, v): each slot's bands, the shorter (or an absent one) padded
// with zeros to the longer's count, as DecodedMaterial::sampleSigma gives them.
inline void sampleSigma(const DecodedMaterial& material, float u, float v, std::vector<float>& sigmaA,
                        std::vector<float>& sigmaS) {
    const TextureLookup a = TextureLookup::of(material.textures[SigmaA]);
    const TextureLookup s = TextureLookup::of(material.textures[SigmaS]);
    const std::size_t na = a.present() ? std::size_t(a.channels) : 0;
    const std::size_t ns = s.present() ? std::size_t(s.channels) : 0;
    const std::size_t n = std::max(na, ns);
    if (sigmaA.size() != n) sigmaA.resize(n);
    if (sigmaS.size() != n) sigmaS.resize(n);
    if (na) bilinearBands(a, u, v, sigmaA.data());
    if (ns) bilinearBands(s, u, v, sigmaS.data());
    std::fill(sigmaA.begin() + std::ptrdiff_t(na), sigmaA.end(), 0.0f);
    std::fill(sigmaS.begin() + std::ptrdiff_t(ns), sigmaS.end(), 0.0f);
}

// Any other material answers through its own sampleSigma.
template <class Material>
void sampleSigma(const Material& material, float u, float v, std::vector<float>& sigmaA, std::vector<float>& sigmaS) {
    material.sampleSigma(u, v, sigmaA, sigmaS);
}

}  // namespace volumefill

// `material` is the loaded material (a DecodedMaterial, whose coefficient textures are read
// here directly, or anything with sampleSigma(u, v, sigmaA, sigmaS) into two float vectors);
// u, v the transformed surface position; phaseG the PhaseFuncG sample, or 0 without the
// texture. The BSDF's setup cleans what the textures hold.
template <class Material>
void fillVolumetricBlock(OrvBSDFVolumetric& bsdf, const Material& material, float u, float v, float worldUnitSize,
                         float phaseG) {
    VolumetricBSDFParams& block = bsdf.block;
    block.worldUnitSize = worldUnitSize;
    volumefill::sampleSigma(material, u, v, bsdf.sigmaAStorage, bsdf.sigmaSStorage);
    bsdf.adoptSigmaStorage();
    block.phaseG = phaseG;
}

}  // namespace VUtils
