// Decoded parameter textures of a material: 21 slots, each an image and the physical
// size in millimetres that the whole image covers on the surface.
#pragma once

#include <qv/Texture.h>
#include <qv/detail/BilinearAddressing.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
};

// Where a surface position in millimetres lies on an image's texel grid, along one axis: the
// image covers sizeMm and repeats, and texel centres lie at half-integer coordinates. Without a
// physical size every position lies at -0.5.
inline float texelCoordinate(float positionMm, float sizeMm, std::uint64_t extent) {
    const float periods = sizeMm > 0.0f ? positionMm / sizeMm : 0.0f;
    return static_cast<float>(extent) * periods - 0.5f;
}

// The four texels a bilinear lookup blends, as indices row * width + column (the same in any
// image of that width, whatever its channel count), with the weights of the second column and
// the second row.
struct TexelTaps {
    std::uint64_t i00, i10, i01, i11;
    float fx, fy;

    static TexelTaps of(const qv::detail::AxisTaps& x, const qv::detail::AxisTaps& y, std::uint64_t width) {
        const std::uint64_t row0 = y.first * width, row1 = y.second * width;
        return {row0 + x.first, row0 + x.second, row1 + x.first, row1 + x.second, x.secondWeight, y.secondWeight};
    }
};

// Every lookup of a slot's image: position to texels to blend. A material settles one per slot
// at load; the slot's own lookups make one on the spot.
struct TextureLookup {
    const float* data = nullptr;  // null: the slot has no data
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0;
    float widthMm = 1.0f;
    float heightMm = 1.0f;
    // Every texel holds the same bits in every channel: a lookup anywhere reads the first
    // texel, and needs no texel position. Found only by `settled`.
    bool uniform = false;

    static TextureLookup of(const TextureSlot& slot) {
        TextureLookup t;
        if (!slot.hasData()) return t;
        t.data = slot.image->data();
        t.width = slot.image->width();
        t.height = slot.image->height();
        t.channels = slot.image->channels();
        t.widthMm = slot.widthMm;
        t.heightMm = slot.heightMm;
        return t;
    }

    // `of`, and whether the image is uniform: for lookups settled once per material, since it
    // reads every texel.
    static TextureLookup settled(const TextureSlot& slot);

    bool present() const { return data != nullptr; }

    // Whether the two images put the same texels under every surface position: then one
    // TexelTaps serves both.
    bool sameGrid(const TextureLookup& other) const {
        return width == other.width && height == other.height && widthMm == other.widthMm &&
               heightMm == other.heightMm;
    }

    // The texels under (u, v), repeating in both directions; a non-finite coordinate reads as 0.
    TexelTaps taps(float u, float v) const {
        return TexelTaps::of(qv::detail::axisTaps(texelCoordinate(u, widthMm, width), width, true),
                             qv::detail::axisTaps(texelCoordinate(v, heightMm, height), height, true), width);
    }

    // The first min(N, channels) channels of the texels under `taps` blended, the others 0; taps
    // of this lookup or of one on the same grid. Only for a present slot.
    template <std::size_t N>
    void blend(const TexelTaps& taps, float* out) const {
        if (uniform || channels != N) return blend(taps, out, N);
        // As many channels as asked for: the texel stride is known here.
        for (std::size_t c = 0; c < N; ++c)
            out[c] = qv::detail::bilinearBlend(data[taps.i00 * N + c], data[taps.i10 * N + c], data[taps.i01 * N + c],
                                               data[taps.i11 * N + c], taps.fx, taps.fy);
    }

    // blend for a count known only at run time.
    void blend(const TexelTaps& taps, float* out, std::size_t count) const {
        if (uniform) return firstTexel(out, count);
        const float *t00 = data + taps.i00 * channels, *t10 = data + taps.i10 * channels;
        const float *t01 = data + taps.i01 * channels, *t11 = data + taps.i11 * channels;
        const std::size_t blended = static_cast<std::size_t>(std::min<std::uint64_t>(count, channels));
        for (std::size_t c = 0; c < blended; ++c)
            out[c] = qv::detail::bilinearBlend(t00[c], t10[c], t01[c], t11[c], taps.fx, taps.fy);
        for (std::size_t c = blended; c < count; ++c) out[c] = 0.0f;
    }

    template <std::size_t N>
    void bilinear(float u, float v, float* out) const {
        if (uniform) return firstTexel(out, N);
        blend<N>(taps(u, v), out);
    }

    // Raw bits of the first channel of the nearest texel. Only for a present slot.
    std::uint32_t nearestBits(float u, float v) const {
        const std::uint64_t i = uniform ? 0 : nearestTexel(texelCoordinate(u, widthMm, width), width);
        const std::uint64_t j = uniform ? 0 : nearestTexel(texelCoordinate(v, heightMm, height), height);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &data[(j * width + i) * channels], sizeof(bits));
        return bits;
    }

private:
    // What a uniform image holds everywhere: the first min(count, channels) channels of its first
    // texel, the others 0.
    void firstTexel(float* out, std::size_t count) const {
        const std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(count, channels));
        for (std::size_t c = 0; c < read; ++c) out[c] = data[c];
        for (std::size_t c = read; c < count; ++c) out[c] = 0.0f;
    }

    // The texel whose centre lies nearest to coordinate x: floor(x + 0.5), brought into the
    // image by a remainder made non-negative; a non-finite coordinate counts as 0.
    static std::uint64_t nearestTexel(float x, std::uint64_t extent) {
        const float index = x + 0.5f;
        // Inside the image truncation is the floor and nothing wraps.
        if (index >= 0.0f && index < static_cast<float>(extent)) return static_cast<std::uint64_t>(index);
        return wrappedNearestTexel(x, extent);
    }
    static std::uint64_t wrappedNearestTexel(float x, std::uint64_t extent);
};

struct TextureSet {
    std::array<TextureSlot, kTextureSlotCount> slots;

    TextureSlot& operator[](TextureSlotId id) { return slots[static_cast<std::size_t>(id)]; }
    const TextureSlot& operator[](TextureSlotId id) const { return slots[static_cast<std::size_t>(id)]; }
};
