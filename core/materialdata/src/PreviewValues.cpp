/*
 * Derives one set of preview values (diffuse, specular, roughness, transparency) for a decoded
 * material from its textures or its decoder. computePreviewValues picks the estimate by
 * representation type. Volumetric materials use absorption and scattering at one point, car paint
 * evaluates the decoder on a grid, and SVBRDF materials use texture means. The values are computed
 * once per material and published through an atomic flag.
 */
#include "materialdata/PreviewValues.h"

#include "materialdata/DecodedMaterial.h"

#include <qv/ImageStatistics.h>

#include <OrvDecoding/OrvDecoding.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinScattering = 1e-6;
constexpr int kCarPaintGrid = 10;

// (sin θ cos φ, sin θ sin φ, cos θ) in single precision.
std::array<float, 3> direction(float theta, float phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

} // namespace

// Returns true whenever the slot has data, even when its channel count is neither 1 nor 3 and the
// colour is left black.
bool averageColor(const TextureSlot& slot, float rgb[3]) {
    if (!slot.hasData()) {
        return false;
    }
    // Means of the finite samples only: a few NaN or infinite texels must not make the colour so.
    const qv::PixelValue means = qv::channelMeans(*slot.image);
    if (means.size() == 1) {
        rgb[0] = rgb[1] = rgb[2] = means[0];
    } else if (means.size() == 3) {
        for (int c = 0; c < 3; ++c) {
            rgb[c] = means[c];
        }
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
    }
    return true;
}

float meanSampleOr(const TextureSlot& slot, float fallback) {
    return slot.hasData() ? static_cast<float>(qv::meanValue(*slot.image)) : fallback;
}

float volumetricReflectance(float sigmaA, float sigmaS) {
    if (static_cast<double>(sigmaS) < kMinScattering) {
        return 0.0f;
    }
    // With no absorption x is 1 and the reflectance 1; with sigmaA equal to sigmaS, x is 3 and the
    // result 3 - √8 ≈ 0.17. It falls towards 0 as absorption grows.
    const float x = 2.0f * sigmaA / sigmaS + 1.0f;
    return x - std::sqrt(x * x - 1.0f);
}

float volumetricTransparency(const std::vector<float>& sigmaA, const std::vector<float>& sigmaS) {
    const std::size_t n = sigmaS.size();
    if (n == 0) {
        return 1.0f;
    }
    float extinction = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // Bands missing from sigmaA count as zero absorption.
        extinction += (i < sigmaA.size() ? sigmaA[i] : 0.0f) + sigmaS[i];
    }
    // The mean extinction over the bands decides the value: a mean of 1 gives e^-1.5 ≈ 0.22.
    const float transparency = std::exp(-1.5f * extinction / static_cast<float>(n));
    // Negative or non-finite coefficients must not show as more than clear glass.
    return transparency >= 0.0f ? std::min(transparency, 1.0f) : 0.0f;
}

void padToEqualLength(std::vector<float>& a, std::vector<float>& b) {
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0.0f);
    b.resize(n, 0.0f);
}

std::array<float, 3> channelsToRgb(const std::vector<float>& values, bool spectral, const qv::RowMatrix& spectralToRgb) {
    std::array<float, 3> rgb{};
    if (spectral) {
        if (static_cast<std::size_t>(spectralToRgb.rows()) != values.size() || spectralToRgb.cols() != 3) {
            return rgb;
        }
        for (std::size_t b = 0; b < values.size(); ++b) {
            for (int k = 0; k < 3; ++k) {
                rgb[k] += values[b] * spectralToRgb(static_cast<Eigen::Index>(b), k);
            }
        }
        return rgb;
    }
    // Two channels, or none, leave black.
    if (values.size() == 1) {
        rgb = {values[0], values[0], values[0]};
    } else if (values.size() >= 3) {
        rgb = {values[0], values[1], values[2]};
    }
    return rgb;
}

std::array<float, 3> clampUnit(std::array<float, 3> rgb) {
    for (float& c : rgb) {
        // NaN fails c > 0 and becomes 0.
        c = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
    }
    return rgb;
}

CarPaintPreview estimateCarPaint(const orv::decoding::v1_9::CPUDecoder& decoder) {
    const float quarterPi = static_cast<float>(kPi / 4.0);
    const float pi = static_cast<float>(kPi);
    // The light is 45° off the normal. One view looks straight along the normal and the other uses
    // mirrorView's fixed angle; their sums feed the diffuse and the specular values.
    const std::array<float, 3> light = direction(quarterPi, 0.0f);
    const std::array<float, 3> normalView = direction(0.0f, pi);
    const std::array<float, 3> mirrorView = direction(0.6981317f, pi);
    // Undoes the light cosine of a 45° light and the 1/π of a Lambertian albedo.
    const float albedoScale = static_cast<float>(kPi / std::cos(kPi / 4.0));

    std::array<float, 3> a{}, b{};
    for (int i = 0; i < kCarPaintGrid; ++i) {
        for (int j = 0; j < kCarPaintGrid; ++j) {
            // u and v each run over 0, 0.1, ..., 0.9, giving 100 samples.
            const float uv[2] = {static_cast<float>(i) / kCarPaintGrid, static_cast<float>(j) / kCarPaintGrid};
            float value[3] = {};
            decoder.eval(value, nullptr, light.data(), normalView.data(), uv, nullptr, 0);
            for (int k = 0; k < 3; ++k) a[k] += albedoScale * value[k];
            float specular[3] = {};
            decoder.eval(specular, nullptr, light.data(), mirrorView.data(), uv, nullptr, 0);
            for (int k = 0; k < 3; ++k) b[k] += specular[k];
        }
    }
    CarPaintPreview preview;
    constexpr float kSamples = kCarPaintGrid * kCarPaintGrid;
    for (int k = 0; k < 3; ++k) {
        // The mean over the grid, times 4 and capped at 1: a constant diffuse evaluation of 0.1
        // gives 0.1 × albedoScale ≈ 0.444, then 1.78, so 1.
        preview.diffuse[k] = std::min(a[k] / kSamples * 4.0f, 1.0f);
        preview.specular[k] = std::min(b[k] / kSamples * 4.0f, 1.0f);
    }
    return preview;
}

void DecodedMaterial::computePreviewValues() {
    // The acquire load pairs with the release store at the end, so a thread that sees true also
    // sees the preview fields.
    if (previewComputed.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> lock(previewMutex_);
    // Checked again under the mutex because another thread may have finished meanwhile; relaxed
    // suffices because the mutex orders it.
    if (previewComputed.load(std::memory_order_relaxed)) {
        return;
    }
    // These defaults remain for None and for car paint without a decoder, so such a material
    // previews with a red diffuse colour.
    std::array<float, 3> diffuse{1.0f, 0.0f, 0.0f};
    std::array<float, 3> specular{0.0f, 0.0f, 0.0f};
    float roughness = 0.5f;
    float transparency = 0.0f;

    switch (representationType) {
    case RepresentationType::Volumetric: {
        std::vector<float> sigmaA, sigmaS;
        // A single sample at uv (0, 0) stands for the whole material.
        sampleSigma(0.0f, 0.0f, sigmaA, sigmaS);
        std::vector<float> reflectance(sigmaA.size());
        for (std::size_t i = 0; i < sigmaA.size(); ++i) {
            reflectance[i] = volumetricReflectance(sigmaA[i], sigmaS[i]);
        }
        transparency = volumetricTransparency(sigmaA, sigmaS);
        diffuse = clampUnit(channelsToRgb(reflectance, isSpectral, spectralToRgb));
        specular = {0.0f, 0.0f, 0.0f};
        roughness = 0.5f;
        break;
    }
    case RepresentationType::CarPaint:
        if (cpuDecoder != nullptr) {
            const CarPaintPreview paint = estimateCarPaint(*cpuDecoder);
            diffuse = paint.diffuse;
            specular = paint.specular;
            roughness = 0.1f;
            transparency = 0.0f;
        }
        break;
    case RepresentationType::SvbrdfWard:
    case RepresentationType::SvbrdfGGX:
    case RepresentationType::EPSvbrdfGGX:
        if (!averageColor(textures[DiffuseColor], diffuse.data())) {
            diffuse = {0.0f, 0.0f, 0.0f};
        }
        if (!averageColor(textures[SpecularColor], specular.data())) {
            specular = {0.0f, 0.0f, 0.0f};
        }
        roughness = meanSampleOr(textures[SpecularLobe], 0.2f);
        // One minus the mean alpha, or 0 when there is no alpha texture.
        transparency = textures[Alpha].hasData() ? 1.0f - meanSampleOr(textures[Alpha], 1.0f) : 0.0f;
        break;
    case RepresentationType::None:
        break;
    }
    previewDiffuse = diffuse;
    previewSpecular = specular;
    previewRoughness = roughness;
    previewTransparency = transparency;
    previewComputed.store(true, std::memory_order_release);
}

// An unreadable texture gives an empty vector, and padding then fills it with zeros up to the
// other's length. With three absorption bands and no scattering texture, sigmaS becomes three
// zeros and every reflectance 0.
void DecodedMaterial::sampleSigma(float u, float v, std::vector<float>& sigmaA, std::vector<float>& sigmaS) const {
    if (!textures[SigmaA].sampleAll(u, v, sigmaA)) {
        sigmaA.clear();
    }
    if (!textures[SigmaS].sampleAll(u, v, sigmaS)) {
        sigmaS.clear();
    }
    padToEqualLength(sigmaA, sigmaS);
}
