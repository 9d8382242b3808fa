#include "materialdata/TextureSet.h"

#include "materialdata/TextCase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Which decoder texture fills each slot. "other" covers every class not named in a row
// (the SVBRDF classes among them).
struct SlotSource {
    const char* slotName;
    const char* otherName;      // texture for classes without a row of their own, or null
    const char* svbsdfName;     // "SVBSDF"
    const char* carPaintName;   // "CarPaint" and "CarPaint2"
    const char* volumetricName; // "Volumetric"
    const char* layeredName;    // "TransmissiveLayered"
};

const SlotSource kSlotSources[kTextureSlotCount] = {
    {"DiffuseColor", "DiffuseColor", nullptr, nullptr, nullptr, nullptr},
    {"SpecularColor", "SpecularColor", nullptr, nullptr, nullptr, nullptr},
    {"Normal", "Normal", nullptr, nullptr, nullptr, nullptr},
    {"SpecularLobe", "SpecularLobe", nullptr, nullptr, nullptr, nullptr},
    {"AnisoRotation", "AnisoRotation", nullptr, nullptr, nullptr, nullptr},
    {"Fresnel", "Fresnel", nullptr, nullptr, nullptr, nullptr},
    {"SpecularAmount", "SpecularAmount", nullptr, nullptr, nullptr, nullptr},
    {"ClearcoatIOR", "ClearcoatIOR", "IOR", nullptr, nullptr, nullptr},
    {"ClearcoatNormal", "ClearcoatNormal", "Normal", "ClearcoatNormal", nullptr, nullptr},
    {"TransmissionRoughness", nullptr, "TransmissionRoughness", nullptr, nullptr, nullptr},
    {"SpecularRoughness", nullptr, "SpecularRoughness", nullptr, nullptr, nullptr},
    {"CoatTransmissionColor", nullptr, "TransmissionColor", nullptr, nullptr, nullptr},
    {"InternalReflectionAmount", nullptr, "InternalReflectionAmount", nullptr, nullptr, nullptr},
    {"PhaseFuncG", nullptr, nullptr, nullptr, "PhaseFuncG", nullptr},
    {"SigmaA", nullptr, nullptr, nullptr, "SigmaA", nullptr},
    {"SigmaS", nullptr, nullptr, nullptr, "SigmaS", nullptr},
    {"Height", "Height", nullptr, nullptr, nullptr, "Height"},
    {"Alpha", "Alpha", nullptr, nullptr, nullptr, "Alpha"},
    {"TransmissionColor", "TransmissionColor", nullptr, nullptr, nullptr, nullptr},
    {"SheenColor", "SheenColor", nullptr, nullptr, nullptr, nullptr},
    {"SheenLobe", "SheenLobe", nullptr, nullptr, nullptr, nullptr},
};

bool validSlot(TextureSlotId id) { return id >= 0 && id < kTextureSlotCount; }

// Brings a texel index into 0 .. extent-1 by a remainder made non-negative. position is a
// whole number; inside the 64-bit range the remainder is taken in integers, beyond it in double
// (exact as well, only slower), so that large positions do not overflow an integer.
std::size_t wrapIndex(float position, std::uint64_t extent) {
    constexpr float kIntegerRange = 9.2233715e18f;  // largest float below 2^63
    if (position >= -kIntegerRange && position <= kIntegerRange) {
        const auto n = static_cast<std::int64_t>(extent);
        std::int64_t r = static_cast<std::int64_t>(position);
        if (r >= 0 && r < n) return static_cast<std::size_t>(r);  // inside the image: no division
        r %= n;
        if (r < 0) r += n;
        return static_cast<std::size_t>(r);
    }
    const double n = static_cast<double>(extent);
    double r = std::fmod(static_cast<double>(position), n);
    if (r < 0.0) {
        r += n;
    }
    const std::size_t i = static_cast<std::size_t>(r);
    return i < extent ? i : 0;  // r + n can round up to n for tiny negative r
}

float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

} // namespace

const char* sourceTextureName(TextureSlotId id, const std::string& representationClass) {
    if (!validSlot(id)) {
        return nullptr;
    }
    const SlotSource& s = kSlotSources[id];
    if (equalsIgnoreCase(representationClass, std::string("SVBSDF"))) {
        return s.svbsdfName;
    }
    if (equalsIgnoreCase(representationClass, std::string("CarPaint"))
        || equalsIgnoreCase(representationClass, std::string("CarPaint2"))) {
        return s.carPaintName;
    }
    if (equalsIgnoreCase(representationClass, std::string("Volumetric"))) {
        return s.volumetricName;
    }
    if (equalsIgnoreCase(representationClass, std::string("TransmissiveLayered"))) {
        return s.layeredName;
    }
    return s.otherName;
}

const char* textureSlotName(TextureSlotId id) {
    return validSlot(id) ? kSlotSources[id].slotName : "";
}

void TextureSlot::reset() {
    if (ownsImage && image != nullptr) {
        delete image;
    }
    image = nullptr;
    widthMm = 1.0f;
    heightMm = 1.0f;
    ownsImage = false;
}

void TextureSlot::texelPosition(float u, float v, float& x, float& y) const {
    const float uNorm = widthMm > 0.0f ? u / widthMm : 0.0f;
    const float vNorm = heightMm > 0.0f ? v / heightMm : 0.0f;
    // Texel centres lie at half-integer positions.
    x = static_cast<float>(image->width()) * uNorm - 0.5f;
    y = static_cast<float>(image->height()) * vNorm - 0.5f;
}

void TextureSlot::bilinear(float u, float v, float* out, std::size_t count) const {
    float x = 0.0f;
    float y = 0.0f;
    texelPosition(u, v, x, y);
    // The sampler writes the image's channels; only those beyond them are zeroed here.
    const std::size_t written = static_cast<std::size_t>(std::min<std::uint64_t>(count, image->channels()));
    if (written < count) std::memset(out + written, 0, (count - written) * sizeof(float));
    image->sampleBilinear(x, y, out, true, true, count, 0);
}

bool TextureSlot::sampleScalar(float u, float v, float& value) const {
    if (!hasData()) {
        return false;
    }
    bilinear(u, v, &value, 1);
    return true;
}

bool TextureSlot::sampleAll(float u, float v, std::vector<float>& values) const {
    if (!hasData()) {
        return false;
    }
    values.resize(static_cast<std::size_t>(image->channels()));
    bilinear(u, v, values.data(), values.size());
    return true;
}

bool TextureSlot::sampleChannels(float u, float v, float* values, std::size_t count) const {
    if (!hasData()) {
        return false;
    }
    // Channels beyond the image's are zeroed by bilinear() and left unwritten by the sampler.
    bilinear(u, v, values, count);
    return true;
}

// Below 1e9 texels, with the rounding of the product, a coordinate stays far inside the 32-bit
// range. A zero scale maps every finite position to the same texel.
float TextureLookup::reach(float scale) {
    constexpr float kReachTexels = 1e9f;
    if (scale == 0.0f) return std::numeric_limits<float>::max();
    if (!(scale > 0.0f && std::isfinite(scale))) return -1.0f;
    return kReachTexels / scale;
}

std::uint32_t TextureLookup::wrappedNearestBits(float u, float v) const {
    const float column = std::floor(finiteOrZero(texelX(u)) + 0.5f);
    const float row = std::floor(finiteOrZero(texelY(v)) + 0.5f);
    const std::size_t i = wrapIndex(finiteOrZero(column), width);
    const std::size_t j = wrapIndex(finiteOrZero(row), height);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &data[(j * width + i) * channels], sizeof(bits));
    return bits;
}

bool TextureSlot::sampleNearest(float u, float v, std::uint32_t& bits) const {
    if (!hasData()) {
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    texelPosition(u, v, x, y);
    const float column = std::floor(finiteOrZero(x) + 0.5f);
    const float row = std::floor(finiteOrZero(y) + 0.5f);
    const std::size_t i = wrapIndex(finiteOrZero(column), image->width());
    const std::size_t j = wrapIndex(finiteOrZero(row), image->height());
    const float value = image->data()[(j * image->width() + i) * image->channels()];
    std::memcpy(&bits, &value, sizeof(bits));
    return true;
}
