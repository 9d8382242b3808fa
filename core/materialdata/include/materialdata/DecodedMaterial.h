// One decoded representation of one material: kind, model variants, clear-coat data, the
// parameter textures, the decoder objects that car paint needs, and the spectral-to-RGB
// matrix. The decoder pool creates, shares and destroys these records.
#pragma once

#include "materialdata/MaterialKey.h"
#include "materialdata/MaterialTypes.h"
#include "materialdata/TextureSet.h"

#include <OrvDecoding/OrvDecoding.h>
#include <qv/ColorTransform.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DecodedMaterial {
public:
    MaterialKey key;  // with the resolved file path
    std::wstring displayName;
    RepresentationType representationType = RepresentationType::None;
    orv::decoding::v1_9::CPUDecoder* cpuDecoder = nullptr;  // owned
    orv::decoding::v1_9::Sampler* sampler = nullptr;  // owned, made from cpuDecoder
    std::int32_t refCount = 1;  // changed by the pool only, under its mutex
    bool isSpectral = false;
    qv::RowMatrix spectralToRgb;  // one row per band, 3 columns; a row of bands times it gives RGB
    TextureSet textures;
    bool hasTransmission = false;
    bool coatNonRefractive = false;
    float ior = 1.0f;
    CoatTransmissionKind coatTransmissionKind = CoatTransmissionKind::Dirac;
    bool hasFresnel = false;
    bool hasSheen = false;
    FresnelVariant fresnelVariant = FresnelVariant::None;
    SpecularVariant specularVariant = SpecularVariant::Unknown;
    EnergyCompensationVariant energyCompensationVariant = EnergyCompensationVariant::None;
    std::array<float, 3> previewDiffuse{};
    std::array<float, 3> previewSpecular{};
    float previewRoughness = 0.0f;
    float previewTransparency = 0.0f;
    // Atomic because records are shared: readers may test it while a first caller fills
    // the values under previewMutex_.
    std::atomic<bool> previewComputed{false};

    explicit DecodedMaterial(const MaterialKey& materialKey);
    ~DecodedMaterial();
    DecodedMaterial(const DecodedMaterial&) = delete;
    DecodedMaterial& operator=(const DecodedMaterial&) = delete;

    // Back to the undecoded state; keeps key, textures and isSpectral.
    void reset();

    // Fills the record from the file named by key. Throws std::runtime_error with a fixed
    // message; a record whose decode threw is not used again.
    void decode(bool keepCpuDecoder, const std::vector<RepresentationType>& typesNeedingSampler);

    // Fills the preview values once; safe when several holders of a shared entry call it.
    void computePreviewValues();

    // SigmaA and SigmaS at a surface position in millimetres; both vectors come back with
    // equal lengths (the shorter padded with zeros), empty when neither texture exists.
    void sampleSigma(float u, float v, std::vector<float>& sigmaA, std::vector<float>& sigmaS) const;

private:
    std::mutex previewMutex_;
};

// Wavelengths (nm) of the bands that spectral textures are decoded at: 400 to 700 in 10 nm steps.
constexpr int kSpectralBandCount = 31;
const float* spectralWavelengthsNm();
