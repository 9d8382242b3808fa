/*
 * Makes a private copy of one texture of a loaded material, chosen by channel number, together
 * with the value range of each of its channels. load loads the material through OrvData, maps the
 * channel to a slot and copies that slot's image. Colour textures of a spectral material become
 * 3-channel RGB through the material's matrix. When the material cannot be loaded or the copy
 * fails, no copy is kept and the selection is forgotten.
 */
#include "materialdata/OrvTextureBase.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace {

using Texture = MARVESK::utils::Texture<float>;

// Indexed by channel number: kChannelSlots[c] is the slot that channel c reads, so the order must
// follow the channel numbering.
const TextureSlotId kChannelSlots[kTextureChannelCount] = {
    DiffuseColor, SpecularColor, Normal, SpecularLobe, AnisoRotation, ClearcoatNormal, SpecularRoughness,
    TransmissionRoughness, Height, Fresnel, SheenColor, SheenLobe, TransmissionColor, Alpha,
};

} // namespace

bool textureSlotForChannel(std::int32_t channel, TextureSlotId& slot) {
    if (channel < 0 || channel >= kTextureChannelCount) {
        return false;
    }
    slot = kChannelSlots[channel];
    return true;
}

bool isColorChannel(std::int32_t channel) {
    return channel == static_cast<std::int32_t>(TextureChannel::DiffuseColor)
        || channel == static_cast<std::int32_t>(TextureChannel::SpecularColor)
        || channel == static_cast<std::int32_t>(TextureChannel::SheenColor);
}

Texture* spectralToRgbTexture(const qv::Image<float>& source, const qv::RowMatrix& bandsToRgb) {
    // The result has depth 1 and three channels and belongs to the caller. When the band count
    // does not match the matrix, it is returned with no values written.
    auto rgb = std::make_unique<Texture>(qv::ImageSize{source.width(), source.height(), 1, 3});
    const std::uint64_t bands = source.channels();
    if (bands != static_cast<std::uint64_t>(bandsToRgb.rows()) || bandsToRgb.cols() != 3 || source.data() == nullptr) {
        return rgb.release();
    }
    const std::uint64_t texels = source.width() * source.height();
    for (std::uint64_t t = 0; t < texels; ++t) {
        const Eigen::Map<const Eigen::Matrix<float, 1, Eigen::Dynamic>> row(source.data() + t * bands,
                                                                            static_cast<Eigen::Index>(bands));
        // Each texel's row of bands times the bands×3 matrix gives its RGB triple.
        Eigen::Map<Eigen::Matrix<float, 1, 3>>(rgb->data() + t * 3) = row * bandsToRgb;
    }
    return rgb.release();
}

void channelRanges(const qv::Image<float>& image, std::vector<float>& minimum, std::vector<float>& maximum) {
    const std::uint64_t channels = image.channels();
    minimum.assign(channels, 0.0f);
    maximum.assign(channels, 0.0f);
    const float* data = image.data();
    if (data == nullptr || channels == 0) {
        return;
    }
    const std::uint64_t texels = image.width() * image.height() * image.depth();
    for (std::uint64_t c = 0; c < channels; ++c) {
        // Seeded from the first texel, so the loop below starts at the second.
        minimum[c] = maximum[c] = data[c];
    }
    for (std::uint64_t t = 1; t < texels; ++t) {
        for (std::uint64_t c = 0; c < channels; ++c) {
            const float value = data[t * channels + c];
            minimum[c] = std::min(minimum[c], value);
            maximum[c] = std::max(maximum[c], value);
        }
    }
}

void OrvTextureBase::dropCopy() {
    texture.reset();
    channelMin.clear();
    channelMax.clear();
}

void OrvTextureBase::copyFrom(const TextureSlot& source, bool convertSpectral) {
    texture.ownsImage = true;
    texture.image = convertSpectral ? spectralToRgbTexture(*source.image, material->spectralToRgb)
                                    : new Texture(static_cast<const qv::Image<float>&>(*source.image));
    texture.widthMm = source.widthMm;
    texture.heightMm = source.heightMm;
    channelRanges(*texture.image, channelMin, channelMax);
}

bool OrvTextureBase::load(VUtils::LogSink* /*log*/) {
    std::lock_guard<std::recursive_mutex> lock(mutex);

    const TextureSlot* source = nullptr;
    bool loaded = false;
    if (!key.path.empty()) {
        // Nothing has changed since the last successful copy, so the copy is kept.
        if (loadedKey == key && loadedTextureId == textureId) {
            return true;
        }
        loaded = OrvData::load(nullptr);
        TextureSlotId slotId = DiffuseColor;
        // An out-of-range channel leaves source null: the material stays loaded but no texture is
        // copied.
        if (loaded && textureSlotForChannel(textureId, slotId)) {
            source = &material->textures[slotId];
        }
    }

    dropCopy();
    if (!loaded) {
        // Forget the selection too, so that loading it again tries again.
        loadedKey = MaterialKey();
        loadedTextureId = -1;
        // Reports success even here; callers see the failure only as an empty copy.
        return true;
    }
    loadedKey = key;
    loadedTextureId = textureId;

    if (source != nullptr && source->hasData()) {
        try {
            // Only colour channels of a spectral material are converted; every other channel is
            // copied band for band.
            copyFrom(*source, material->isSpectral && isColorChannel(textureId));
        } catch (const std::exception&) {
            // A failed copy, e.g. an allocation error, ends in the same state as a failed load.
            dropCopy();
            loadedKey = MaterialKey();
            loadedTextureId = -1;
        }
    }
    return true;
}
