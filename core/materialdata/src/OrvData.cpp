/*
 * Ties a material key to a decoded material shared through DecoderPool and offers sampling of its
 * textures. load asks the pool for the entry of the current key, copies its decoder, sampler and
 * spectral settings into this object and points textures at the entry's slots. unload and the
 * destructor hand the entry back through releaseMaterial and clear the copied pointers. load,
 * unload and the destructor lock the recursive mutex, which lets load call unload while holding
 * it. The sampling methods forward to TextureSlot, and the colour methods turn spectral bands into
 * RGB with the entry's spectralToRgb matrix.
 */
#include "materialdata/OrvData.h"

#include "materialdata/DecoderPool.h"
#include "materialdata/TextConversion.h"
#include "materialdata/UvTransform.h"

#include <qv/Image.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace {

using VUtils::simd::Color3f;
using VUtils::simd::Vector3f;

// Log lines must never fail: a name that is not valid UTF-16 is shown with "?" instead.
std::string printableName(const std::wstring& name) {
    try {
        return toUtf8(name);
    } catch (const std::exception&) {
        return toAscii(name, '?');
    }
}

} // namespace

OrvData::~OrvData() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    releaseMaterial(nullptr);
}

bool OrvData::load(VUtils::LogSink* log) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The entry already held has the same key, so the pool is not asked again.
    if (material != nullptr && material->key == key) {
        return true;
    }
    if (material != nullptr) {
        // The old entry goes back to the pool before the new key is requested.
        unload(log);
    }
    std::string failure;
    try {
        if (log != nullptr) {
            log->info("[Orv] Open file: \"%s\"", toUtf8(key.path).c_str());
        }
        DecodedMaterial* entry = DecoderPool::instance().load(key, false, {RepresentationType::CarPaint});
        if (entry == nullptr) {
            // toAscii replaces characters outside ASCII with '?' where toUtf8 would throw on a
            // malformed name.
            failure = "Cannot load " + toAscii(key.path, '?') + ": " + DecoderPool::instance().lastError();
        } else {
            material = entry;
            cpuDecoder = entry->cpuDecoder;
            sampler = entry->sampler;
            isSpectral = entry->isSpectral;
            spectralToRgb = entry->spectralToRgb;
            if (cpuDecoder != nullptr && log != nullptr) {
                log->detail("[Orv] Size: %dx%d pix", cpuDecoder->getWidthPixel(), cpuDecoder->getHeightPixel());
                log->detail("[Orv] Size: %.1fx%.1f mm", static_cast<double>(cpuDecoder->getWidthMM()),
                            static_cast<double>(cpuDecoder->getHeightMM()));
            }
            textures = &entry->textures;
            return true;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Also reached when an exception comes after material was set, e.g. from the size logging, so
    // a half-finished load is released.
    unload(log);
    if (log != nullptr) {
        log->error("[Orv] %s", failure.c_str());
    }
    return false;
}

void OrvData::unload(VUtils::LogSink* log) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    releaseMaterial(log);
}

void OrvData::releaseMaterial(VUtils::LogSink* log) {
    if (material == nullptr) {
        return;
    }
    // The release may destroy the entry, and its name with it: the line is made first, and only
    // when it is logged, so that the destructor's release makes no copy that could fail.
    const std::string name = log != nullptr ? printableName(material->displayName) : std::string();
    DecoderPool::instance().release(material, cacheDecoder);
    material = nullptr;
    cpuDecoder = nullptr;
    sampler = nullptr;
    textures = nullptr;
    if (log != nullptr) {
        log->info("[Orv] Unloaded material '%s'\n", name.c_str());
    }
}

void OrvData::updateUVTransform() {
    // The counter-rotation is the same rotation with the angle negated, e.g. 30° and -30°.
    makeUvRotation(-rotationDeg, uvCounterRotation);
    makeUvRotation(rotationDeg, uvRotation);
    makeUvTransform(uvUnitSize, flipV != 0, rotationDeg, offset, uvTransform);
}

Vector3f OrvData::transformUVW(const Vector3f& uvw) const { return applyUvTransform(uvTransform, uvw); }

const TextureSlot* OrvData::slot(TextureSlotId id) const {
    // Null while nothing is loaded, or for an id outside 0 .. kTextureSlotCount-1.
    if (textures == nullptr || id < 0 || id >= kTextureSlotCount) {
        return nullptr;
    }
    return &(*textures)[id];
}

bool OrvData::sampleScalar(const TextureSlot& slot, float u, float v, float& value) const {
    return slot.sampleScalar(u, v, value);
}

bool OrvData::sampleVector3(const TextureSlot& slot, float u, float v, Vector3f& value) const {
    float values[3];
    if (!slot.sampleChannels(u, v, values, 3)) {
        return false;
    }
    value = Vector3f(values[0], values[1], values[2]);
    return true;
}

bool OrvData::sampleColor(const TextureSlot& slot, float u, float v, Color3f& value) const {
    if (!slot.hasData()) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(slot.image->channels());
    // Enough room for any image the library accepts, kept on the stack: no allocation per lookup.
    float values[qv::kMaxImageChannels];
    slot.sampleChannels(u, v, values, n);
    value = colorOfChannels(values, n);
    return true;
}

Color3f OrvData::colorOfBands(const float* values, std::size_t n) const {
    // The matrix needs one row per band and three columns; otherwise the colour is black, e.g. for
    // 4 bands against a matrix of 3 rows.
    if (static_cast<std::size_t>(spectralToRgb.rows()) != n || spectralToRgb.cols() != 3) {
        return Color3f(0.0f, 0.0f, 0.0f);
    }
    const Eigen::Map<const Eigen::Matrix<float, 1, Eigen::Dynamic>> bands(values, static_cast<Eigen::Index>(n));
    // A 1×n row times the n×3 matrix: each RGB component is the sum over bands of the band value
    // times that band's weight.
    const Eigen::Matrix<float, 1, 3> rgb = bands * spectralToRgb;
    return Color3f(rgb(0), rgb(1), rgb(2));
}

Color3f OrvData::colorOfBandsAt(const TextureLookup& slot, const TexelTaps& taps) const {
    float bands[qv::kMaxImageChannels];
    const std::size_t n = static_cast<std::size_t>(slot.channels);
    // All the slot's channels are blended from the taps first, so the bands are interpolated and
    // only then turned into RGB.
    slot.blend(taps, bands, n);
    return colorOfBands(bands, n);
}

bool OrvData::sampleChannels(const TextureSlot& slot, float u, float v, float* values, std::size_t count) const {
    return slot.sampleChannels(u, v, values, count);
}

bool OrvData::sampleNearest(const TextureSlot& slot, float u, float v, std::uint32_t& bits) const {
    return slot.sampleNearest(u, v, bits);
}
