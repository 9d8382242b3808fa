// Plain values that viewports show for a measured material: estimators per representation
// kind. DecodedMaterial::computePreviewValues drives them; the formulas live here.
#pragma once

#include "materialdata/TextureSet.h"

#include <OrvDecoding/OrvDecoding.h>
#include <qv/RowMatrix.h>

#include <array>
#include <vector>

// Mean colour of a texture over all texels and layers, of the finite samples only (so always
// finite): one channel gives grey, three give RGB, any other count gives black. False when the
// slot has no data.
bool averageColor(const TextureSlot& slot, float rgb[3]);

// Mean of every finite sample of the slot's image, or `fallback` when it has no data.
float meanSampleOr(const TextureSlot& slot, float fallback);

// Diffuse reflectance of a semi-infinite medium from its absorption and scattering
// coefficients: with x = 2·sigmaA/sigmaS + 1, r = x − sqrt(x² − 1). A medium that does not
// scatter (sigmaS below 1e-6) reflects nothing.
float volumetricReflectance(float sigmaA, float sigmaS);

// Transparency shown for a medium: exp(−1.5 · mean extinction). A medium without
// coefficients is fully transparent.
float volumetricTransparency(const std::vector<float>& sigmaA, const std::vector<float>& sigmaS);

// Pads the shorter of two coefficient vectors with zeros so both have equal length.
void padToEqualLength(std::vector<float>& a, std::vector<float>& b);

// RGB of per-channel values: spectral values through the band matrix (black when the
// channel count does not match its rows), else one channel as grey, three or more as their
// first three, two as black.
std::array<float, 3> channelsToRgb(const std::vector<float>& values, bool spectral, const qv::RowMatrix& spectralToRgb);

// Each component limited to [0, 1]; values not above 0 (NaN included) become 0.
std::array<float, 3> clampUnit(std::array<float, 3> rgb);

struct CarPaintPreview {
    std::array<float, 3> diffuse{};
    std::array<float, 3> specular{};
};

// A 10 × 10 grid of decoder evaluations over the material: a diffuse estimate from a 45°
// light seen from the normal, a specular one from a light at 40° on the mirror side.
CarPaintPreview estimateCarPaint(const orv::decoding::v1_9::CPUDecoder& decoder);
