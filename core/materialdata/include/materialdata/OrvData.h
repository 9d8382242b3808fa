// The material record behind every host object: the selection, the texture placement,
// and, while loaded, one counted reference to a pool entry whose decoder objects and
// textures it borrows.
#pragma once

#include "materialdata/DecodedMaterial.h"
#include "materialdata/MaterialKey.h"
#include "materialdata/TextureSet.h"

#include <OrvDecoding/OrvDecoding.h>
#include <qv/ColorTransform.h>
#include <vray/log.h>
#include <vray/simd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

class OrvData {
public:
    MaterialKey key;
    float uvUnitSize = 1.0f;  // millimetres per UV unit
    std::int32_t flipV = 0;  // non-zero mirrors the v axis
    bool cacheDecoder = false;  // leave the entry cached in the pool when letting go of it
    float rotationDeg = 0.0f;
    VUtils::simd::Vector3f uvCounterRotation[3];  // rotation by −rotationDeg, as rows
    VUtils::simd::Vector3f uvRotation[3];  // rotation by +rotationDeg, as rows (normal maps, frames)
    VUtils::simd::Vector3f offset{0.0f, 0.0f, 0.0f, 0.0f};  // in UV units
    VUtils::simd::Vector3f uvTransform[4];  // columns X, Y, Z and translation T, in millimetres
    DecodedMaterial* material = nullptr;  // loaded exactly when not null
    orv::decoding::v1_9::CPUDecoder* cpuDecoder = nullptr;  // the entry's, borrowed
    orv::decoding::v1_9::Sampler* sampler = nullptr;  // the entry's, borrowed
    const TextureSet* textures = nullptr;  // the entry's, borrowed
    bool isSpectral = false;
    qv::RowMatrix spectralToRgb;  // own copy; one row per band, three columns
    std::recursive_mutex mutex;  // derived loads hold it while calling this load

    OrvData() = default;
    OrvData(const OrvData&) = delete;
    OrvData& operator=(const OrvData&) = delete;

    // True when the material of `key` is loaded (also when it already was). A failure is
    // logged through `log` (when given) and leaves the record unloaded; nothing is thrown.
    virtual bool load(VUtils::LogSink* log);
    // Returns the entry to the pool; nothing happens when nothing is loaded.
    virtual void unload(VUtils::LogSink* log);
    // Rebuilds the rotations and uvTransform from the placement fields.
    virtual void updateUVTransform();
    virtual ~OrvData();

    // Host UVW to surface millimetres (first two components).
    VUtils::simd::Vector3f transformUVW(const VUtils::simd::Vector3f& uvw) const;

    // Lookups at a surface position in millimetres. Each answers false and leaves its
    // output alone when the slot has no data.
    bool sampleScalar(const TextureSlot& slot, float u, float v, float& value) const;
    bool sampleVector3(const TextureSlot& slot, float u, float v, VUtils::simd::Vector3f& value) const;
    // One channel as grey, three as RGB, other counts black; spectral bands through the
    // band matrix (black when the band count does not match its rows).
    bool sampleColor(const TextureSlot& slot, float u, float v, VUtils::simd::Color3f& value) const;
    // The colour of one texel's worth of channels (n of them), as sampleColor gives it.
    VUtils::simd::Color3f colorOfChannels(const float* values, std::size_t n) const {
        if (isSpectral) return colorOfBands(values, n);
        if (n == 1) return VUtils::simd::Color3f(values[0], values[0], values[0]);
        if (n == 3) return VUtils::simd::Color3f(values[0], values[1], values[2]);
        return VUtils::simd::Color3f(0.0f, 0.0f, 0.0f);
    }
    // The colour of a spectral slot's bands blended under `taps`.
    VUtils::simd::Color3f colorOfBandsAt(const TextureLookup& slot, const TexelTaps& taps) const;
    bool sampleChannels(const TextureSlot& slot, float u, float v, float* values, std::size_t count) const;
    bool sampleNearest(const TextureSlot& slot, float u, float v, std::uint32_t& bits) const;

    // A slot of the loaded material, or null while unloaded.
    const TextureSlot* slot(TextureSlotId id) const;

private:
    void releaseMaterial(VUtils::LogSink* log);
    // Bands through the band matrix; black when their count does not match its rows.
    VUtils::simd::Color3f colorOfBands(const float* values, std::size_t n) const;
};
