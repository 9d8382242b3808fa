// The record behind texture maps: one parameter texture of a material, copied so that the
// decoded material can go back to the pool right after loading. Colour textures of
// spectral materials are converted to RGB while copying.
#pragma once

#include "materialdata/MaterialKey.h"
#include "materialdata/OrvData.h"
#include "materialdata/TextureSet.h"

#include <cstdint>
#include <vector>

enum class TextureChannel : std::int32_t {
    DiffuseColor = 0,
    SpecularColor = 1,
    NormalMap = 2,
    Roughness = 3,
    AnisotropyRotation = 4,
    ClearcoatNormal = 5,
    ClearcoatRoughnessOuter = 6,
    ClearcoatRoughnessInner = 7,
    Displacement = 8,
    Fresnel = 9,
    SheenColor = 10,
    SheenRoughness = 11,
    TransparencyColor = 12,
    Alpha = 13,
};

constexpr std::int32_t kTextureChannelCount = 14;

// The slot that a channel value selects; false for values outside the table.
bool textureSlotForChannel(std::int32_t channel, TextureSlotId& slot);
// Colour channels are converted from spectral bands to RGB.
bool isColorChannel(std::int32_t channel);

class OrvTextureBase : public OrvData {
public:
    std::int32_t textureId = 0;  // a TextureChannel value
    TextureSlot texture;  // own copy; its image is owned
    std::vector<float> channelMin;  // per channel of the copy
    std::vector<float> channelMax;
    std::int32_t loadedTextureId = -1;  // textureId of the copy, −1 when there is none
    MaterialKey loadedKey;  // key of the copy

    OrvTextureBase() = default;

    // Always true; the log sink is not used. Afterwards `texture` holds the selected
    // texture or is empty. A dropped copy also forgets its key, so the same selection
    // loads again next time.
    bool load(VUtils::LogSink* log) override;

private:
    void dropCopy();
    void copyFrom(const TextureSlot& source, bool convertSpectral);
};

// A copy of `source` with every texel's bands times `bandsToRgb` (three channels, layer 0);
// black when the band count does not match the matrix rows.
MARVESK::utils::Texture<float>* spectralToRgbTexture(const qv::Image<float>& source, const qv::RowMatrix& bandsToRgb);

// Smallest and largest value of each channel over all texels and layers.
void channelRanges(const qv::Image<float>& image, std::vector<float>& minimum, std::vector<float>& maximum);
