// Decoded parameter textures of a material: 21 slots, each an image and the physical
// size in millimetres that the whole image covers on the surface.
#pragma once

#include <qv/Texture.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum TextureSlotId : int {
    DiffuseColor = 0,
    SpecularColor = 1,
    Normal = 2,
    SpecularLobe = 3,
    AnisoRotation = 4,
    Fresnel = 5,
    SpecularAmount = 6,
    ClearcoatIOR = 7,
    ClearcoatNormal = 8,
    TransmissionRoughness = 9,
    SpecularRoughness = 10,
    CoatTransmissionColor = 11,
    InternalReflectionAmount = 12,
    PhaseFuncG = 13,
    SigmaA = 14,
    SigmaS = 15,
    Height = 16,
    Alpha = 17,
    TransmissionColor = 18,
    SheenColor = 19,
    SheenLobe = 20,
};

constexpr int kTextureSlotCount = 21;

// The decoder texture that fills a slot for a representation class, or null when that
// class never fills it. Callers match the returned name ignoring case.
const char* sourceTextureName(TextureSlotId id, const std::string& representationClass);

// The slot's own name ("DiffuseColor", ...), for messages.
const char* textureSlotName(TextureSlotId id);

struct TextureSlot {
    MARVESK::utils::Texture<float>* image = nullptr;
    float widthMm = 1.0f;
    float heightMm = 1.0f;
    bool ownsImage = false;

    TextureSlot() = default;
    ~TextureSlot() { reset(); }
    TextureSlot(const TextureSlot&) = delete;
    TextureSlot& operator=(const TextureSlot&) = delete;

    void reset();

    // Lookups at a surface position in millimetres; the texture repeats in both
    // directions. Each returns false and leaves its outputs alone when the slot is empty.
    bool sampleScalar(float u, float v, float& value) const;
    bool sampleAll(float u, float v, std::vector<float>& values) const;
    bool sampleChannels(float u, float v, float* values, std::size_t count) const;
    // Raw bits of the first channel of the nearest texel, unfiltered.
    bool sampleNearest(float u, float v, std::uint32_t& bits) const;

    bool hasData() const { return image != nullptr && image->data() != nullptr; }

private:
    void texelPosition(float u, float v, float& x, float& y) const;
    void bilinear(float u, float v, float* out, std::size_t count) const;
};

struct TextureSet {
    std::array<TextureSlot, kTextureSlotCount> slots;

    TextureSlot& operator[](TextureSlotId id) { return slots[static_cast<std::size_t>(id)]; }
    const TextureSlot& operator[](TextureSlotId id) const { return slots[static_cast<std::size_t>(id)]; }
};
