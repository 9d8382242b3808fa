#include "materialdata/TextureLoading.h"

#include "DecoderObjects.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using decoderobjects::Owned;
using orv::decoding::v1_9::TextureDecoder;
using Texture = MARVESK::utils::Texture<float>;

char classicUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Replaces the slot's content with `image` (null for an unreadable texture).
void storeInSlot(TextureSlot& slot, std::unique_ptr<Texture> image, float widthMm, float heightMm) {
    slot.reset();
    slot.image = image.release();
    slot.widthMm = widthMm;
    slot.heightMm = heightMm;
    slot.ownsImage = true;
}

// The texture at `index` with its physical size, or null when any part of it cannot be read:
// a zero-filled image must not pass for decoded data.
std::unique_ptr<Texture> readTexture(const TextureDecoder& decoder, int index, float& widthMm, float& heightMm) {
    widthMm = 0.0f;
    heightMm = 0.0f;
    int width = 0, height = 0, depth = 0, channels = 0, bytesPerChannel = 0;
    if (!decoder.getTextureSize(index, 0, &width, &height, &depth, &channels, &bytesPerChannel)) {
        return nullptr;
    }
    if (width <= 0 || height <= 0 || depth <= 0 || channels <= 0) {
        return nullptr;
    }
    // Resizing refuses absurd extents with "Invalid size parameters"; that ends the decode.
    auto texture = std::make_unique<Texture>(qv::ImageSize{static_cast<std::uint64_t>(width),
                                                           static_cast<std::uint64_t>(height),
                                                           static_cast<std::uint64_t>(depth),
                                                           static_cast<std::uint64_t>(channels)});
    if (texture->data() == nullptr) {
        return nullptr;
    }
    // The library checks each texture's data only as it reads it: damaged data fails the whole
    // decode with its reason, so a material never loads with a texture silently missing.
    if (!decoder.getTextureData(index, 0, 4, texture->data())) {
        throw std::runtime_error(std::string("Cannot read texture data from Orv file: ")
                                 + orv::decoding::v1_9::orvGetLastErrorText());
    }
    float w = 0.0f, h = 0.0f;
    if (!decoder.getTextureSizeMM(index, &w, &h)) {
        return nullptr;
    }
    widthMm = w;
    heightMm = h;
    return texture;
}

} // namespace

bool ClassicLessIgnoreCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return classicUpper(x) < classicUpper(y); });
}

TextureNameMap textureNameMapForClass(const std::string& representationClass) {
    TextureNameMap names;
    for (int id = 0; id < kTextureSlotCount; ++id) {
        const auto slot = static_cast<TextureSlotId>(id);
        if (const char* name = sourceTextureName(slot, representationClass)) {
            names.emplace(name, slot);
        }
    }
    return names;
}

void readDecoderTextures(TextureSet& set, const TextureNameMap& names, const TextureDecoder& decoder) {
    const int count = decoder.getNumTextures();
    for (int i = 0; i < count; ++i) {
        char buffer[256] = {};
        if (!decoder.getTextureName(i, buffer, 255)) {
            continue;
        }
        const auto found = names.find(std::string(buffer));
        if (found == names.end()) {
            continue;
        }
        float widthMm = 0.0f, heightMm = 0.0f;
        std::unique_ptr<Texture> texture = readTexture(decoder, i, widthMm, heightMm);
        storeInSlot(set[found->second], std::move(texture), widthMm, heightMm);
    }
}

void loadFromDecoder(TextureSet& set, const TextureDecoder* decoder, const TextureDecoder* firstLayer) {
    if (decoder == nullptr) {
        return;
    }
    bool classKnown = false;
    const std::string representationClass =
        decoderobjects::queryText(*decoder, &TextureDecoder::getRepresentationClass, &classKnown, 128);
    if (!classKnown) {
        return;  // a decoder of unknown class contributes nothing, not even through its layers
    }
    readDecoderTextures(set, textureNameMapForClass(representationClass), *decoder);

    const int layers = decoder->getNumLayers();
    if (layers <= 1) {
        return;
    }
    int layer = 0;
    if (firstLayer != nullptr) {
        loadFromDecoder(set, firstLayer, nullptr);
        layer = 1;
    }
    for (; layer < decoder->getNumLayers(); ++layer) {
        Owned<TextureDecoder> layerDecoder(decoder->createLayerDecoder(layer, nullptr, nullptr));
        if (!layerDecoder) {
            throw std::runtime_error("Cannot create decoder for layer");
        }
        loadFromDecoder(set, layerDecoder.get(), nullptr);
    }
}
