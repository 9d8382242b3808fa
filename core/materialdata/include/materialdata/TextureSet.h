// Decoded parameter textures of a material: 21 slots, each an image and the physical
// size in millimetres that the whole image covers on the surface.
#pragma once

#include <qv/Texture.h>
#include <qv/detail/BilinearAddressing.h>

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

private:
    void texelPosition(float u, float v, float& x, float& y) const;
    void bilinear(float u, float v, float* out, std::size_t count) const;
};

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

// A slot's image as per-point lookups read it, settled once while the slot's image stays the
// same: the samples, the extents and the texels per millimetre. Reads the texels TextureSlot's
// lookups read, with the same weights; only the scale is multiplied rather than divided, which
// may move a position by a rounding step.
struct TextureLookup {
    const float* data = nullptr;  // null: the slot has no data
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t channels = 0;
    float xScale = 0.0f;  // texels per millimetre; 0 for an image without a physical size
    float yScale = 0.0f;

    // Inline: a caller may settle a lookup at each shading point.
    static TextureLookup of(const TextureSlot& slot) {
        TextureLookup t;
        if (!slot.hasData()) return t;
        t.data = slot.image->data();
        t.width = slot.image->width();
        t.height = slot.image->height();
        t.channels = slot.image->channels();
        t.xScale = slot.widthMm > 0.0f ? static_cast<float>(t.width) / slot.widthMm : 0.0f;
        t.yScale = slot.heightMm > 0.0f ? static_cast<float>(t.height) / slot.heightMm : 0.0f;
        return t;
    }

    // Positions with |u| <= reach(xScale) and |v| <= reach(yScale) (both finite) give texel
    // coordinates well inside the 32-bit range, so `tapsInReach` needs none of the guards for
    // the others. Negative where no position is in reach (an infinite scale).
    static float reach(float scale);

    bool present() const { return data != nullptr; }

    // Whether the two images put the same texel positions under every surface position: then
    // one TexelTaps serves both.
    bool sameGrid(const TextureLookup& other) const {
        return width == other.width && height == other.height && xScale == other.xScale && yScale == other.yScale;
    }

    // The first min(N, channels) channels of the bilinear lookup, repeating in both directions;
    // the others 0. Only for a present slot.
    template <std::size_t N>
    void bilinear(float u, float v, float* out) const {
        blend<N>(TexelTaps::of(qv::detail::axisTaps(texelX(u), width, true),
                               qv::detail::axisTaps(texelY(v), height, true), width),
                 out);
    }

    // The taps bilinear takes at (u, v), for a position in reach only (see reach): a finite
    // position times a zero scale is 0, and the coordinates need no range check.
    TexelTaps tapsInReach(float u, float v) const {
        return TexelTaps::of(qv::detail::wrapAxis(cellInRange(u * xScale - 0.5f), width),
                             qv::detail::wrapAxis(cellInRange(v * yScale - 0.5f), height), width);
    }

    // bilinear's blend of the texels under `taps`, from tapsInReach of this lookup or of one on
    // the same grid. Only for a present slot.
    template <std::size_t N>
    void blend(const TexelTaps& taps, float* out) const {
        if (channels == N) {
            // The usual case: the texel stride is known here.
            const float *t00 = data + taps.i00 * N, *t10 = data + taps.i10 * N;
            const float *t01 = data + taps.i01 * N, *t11 = data + taps.i11 * N;
            for (std::size_t c = 0; c < N; ++c)
                out[c] = blendTexels(t00[c], t10[c], t01[c], t11[c], taps.fx, taps.fy);
            return;
        }
        const float *t00 = data + taps.i00 * channels, *t10 = data + taps.i10 * channels;
        const float *t01 = data + taps.i01 * channels, *t11 = data + taps.i11 * channels;
        for (std::size_t c = 0; c < N; ++c)
            out[c] = c < channels ? blendTexels(t00[c], t10[c], t01[c], t11[c], taps.fx, taps.fy) : 0.0f;
    }

    // Raw bits of the first channel of the nearest texel, as TextureSlot::sampleNearest. Only
    // for a present slot.
    std::uint32_t nearestBits(float u, float v) const { return nearestBitsAt(u, v, texelX(u), texelY(v)); }

    // nearestBits for a position in reach only (see reach).
    std::uint32_t nearestBitsInReach(float u, float v) const {
        return nearestBitsAt(u, v, u * xScale - 0.5f, v * yScale - 0.5f);
    }

private:
    std::uint32_t wrappedNearestBits(float u, float v) const;
    // Texel centres lie at half-integer positions.
    float texelX(float u) const { return xScale != 0.0f ? u * xScale - 0.5f : -0.5f; }
    float texelY(float v) const { return yScale != 0.0f ? v * yScale - 0.5f : -0.5f; }

    // floor(coord) and the distance past it, as qv::detail::splitCoordinate gives them for a
    // coordinate inside the 32-bit range.
    static qv::detail::CellCoordinate cellInRange(float coord) {
        auto cell = static_cast<std::int32_t>(coord);
        if (static_cast<float>(cell) > coord) --cell;
        return {cell, coord - static_cast<float>(cell)};
    }

    // x and y: the texel coordinates of (u, v).
    std::uint32_t nearestBitsAt(float u, float v, float x, float y) const {
        // Inside the image, truncation is the floor and no wrapping is needed.
        const float column = x + 0.5f;
        const float row = y + 0.5f;
        if (!(column >= 0.0f && column < static_cast<float>(width) && row >= 0.0f &&
              row < static_cast<float>(height)))
            return wrappedNearestBits(u, v);
        const std::uint64_t i = static_cast<std::uint64_t>(column);
        const std::uint64_t j = static_cast<std::uint64_t>(row);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &data[(j * width + i) * channels], sizeof(bits));
        return bits;
    }

    static float blendTexels(float a, float b, float c, float d, float fx, float fy) {
        const float lower = (1.0f - fx) * a + fx * b;
        const float upper = (1.0f - fx) * c + fx * d;
        return (1.0f - fy) * lower + fy * upper;
    }
};

struct TextureSet {
    std::array<TextureSlot, kTextureSlotCount> slots;

    TextureSlot& operator[](TextureSlotId id) { return slots[static_cast<std::size_t>(id)]; }
    const TextureSlot& operator[](TextureSlotId id) const { return slots[static_cast<std::size_t>(id)]; }
};
