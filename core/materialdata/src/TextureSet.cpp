/*
 * Describes how texture slots are named and filled and how a slot's image is sampled. The
 * slot-source table tells, for each slot and representation class, which decoder texture fills it,
 * and sourceTextureName picks the column by matching the class name regardless of case.
 * TextureSlot holds an image, owned or not, with its physical size, and forwards sampling to
 * TextureLookup. The helpers here wrap texel indices so that coordinates outside the image repeat
 * it.
 */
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

// Indexed by TextureSlotId, so the rows must follow the enum order. A null entry means the class
// does not fill that slot: e.g. ClearcoatIOR is read from "IOR" for SVBSDF and from "ClearcoatIOR"
// for the other classes, and stays empty for the car paint, volumetric and layered classes.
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
        // E.g. position -1 with extent 4: -1 % 4 is -1, and adding 4 gives 3; position 9 gives 1.
        std::int64_t r = static_cast<std::int64_t>(position);
        if (r >= 0 && r < n) return static_cast<std::size_t>(r);  // inside the image: no division
        r %= n;
        if (r < 0) r += n;
        return static_cast<std::size_t>(r);
    }
    const double n = static_cast<double>(extent);
    // fmod keeps the sign of position, hence the correction below.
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
    // A class matches regardless of case, e.g. "svbsdf"; any class not listed here takes the
    // "other" column.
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
    // An invalid id gives an empty string rather than null.
    return validSlot(id) ? kSlotSources[id].slotName : "";
}

void TextureSlot::reset() {
    // Only an owned image is deleted; a borrowed one is just let go. The size returns to 1 × 1 mm.
    if (ownsImage && image != nullptr) {
        delete image;
    }
    image = nullptr;
    widthMm = 1.0f;
    heightMm = 1.0f;
    ownsImage = false;
}

bool TextureSlot::sampleScalar(float u, float v, float& value) const {
    if (!hasData()) {
        return false;
    }
    TextureLookup::of(*this).bilinear<1>(u, v, &value);
    return true;
}

bool TextureSlot::sampleAll(float u, float v, std::vector<float>& values) const {
    if (!hasData()) {
        return false;
    }
    const TextureLookup t = TextureLookup::of(*this);
    // values is resized to the image's channel count, so the caller may pass a vector of any size.
    values.resize(static_cast<std::size_t>(t.channels));
    t.blend(t.taps(u, v), values.data(), values.size());
    return true;
}

bool TextureSlot::sampleChannels(float u, float v, float* values, std::size_t count) const {
    if (!hasData()) {
        return false;
    }
    const TextureLookup t = TextureLookup::of(*this);
    // The caller's buffer must hold count floats.
    t.blend(t.taps(u, v), values, count);
    return true;
}

bool TextureSlot::sampleNearest(float u, float v, std::uint32_t& bits) const {
    if (!hasData()) {
        return false;
    }
    bits = TextureLookup::of(*this).nearestBits(u, v);
    return true;
}

TextureLookup TextureLookup::settled(const TextureSlot& slot) {
    TextureLookup t = of(slot);
    if (!t.present()) return t;
    const std::uint64_t texels = t.width * t.height;
    const std::size_t texelBytes = static_cast<std::size_t>(t.channels) * sizeof(float);
    // uniform ends true only when the bytes of every texel equal those of the first, and the loop
    // stops at the first difference. Because bytes are compared, 0.0 and -0.0 count as different.
    t.uniform = texels > 0 && texelBytes > 0;
    for (std::uint64_t i = 1; i < texels && t.uniform; ++i)
        t.uniform = std::memcmp(t.data, t.data + i * t.channels, texelBytes) == 0;
    return t;
}

std::uint64_t TextureLookup::wrappedNearestTexel(float x, std::uint64_t extent) {
    // Rounds to the nearest texel, with halves going up: x = 3.5 with extent 4 gives 4, wrapped to
    // 0, and x = -0.6 gives -1, wrapped to 3. A non-finite x reads texel 0.
    const float index = std::floor(finiteOrZero(x) + 0.5f);
    return wrapIndex(finiteOrZero(index), extent);
}
