// TextureDecoder: answers the node queries and converts texture samples into
// the requested colour space or wavelengths while copying them out.
#include "ColorMath.h"
#include "Diagnostics.h"
#include "FileModel.h"
#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orv {
namespace decoding {
namespace v1_9 {

using detail::FormatError;
using detail::NodeData;
using detail::TextureEntry;

namespace {

// With the capped texture extents, this cap keeps decodedBytes within 64 bits.
constexpr int kMaxRequestedWavelengths = 4096;

// How samples leave the decoder; shared by a decoder and its layer decoders.
struct OutputMode {
    // Selects which fields apply: colorSpace and the matrix in RGB mode, wavelengthsNm in spectral
    // mode.
    bool spectral = false;
    std::string colorSpace;            // RGB mode: requested space
    color::Mat3 colorMatrix{};         // representation space -> requested space
    bool colorIsIdentity = true;
    std::vector<float> wavelengthsNm;  // spectral mode: requested bands
};

// Keeps the file model alive through file_ and reads one node inside it. Layer decoders share the
// file and the output mode, and count themselves in their parent's liveLayers_ so that destroying
// them out of order can be recorded.
class TextureDecoderImpl final : public TextureDecoder {
public:
    TextureDecoderImpl(std::shared_ptr<const detail::FileModel> file, const NodeData& node,
                       std::shared_ptr<const OutputMode> mode,
                       std::shared_ptr<std::atomic<int>> parentLiveLayers = nullptr)
        : file_(std::move(file)), node_(node), mode_(std::move(mode)),
          parentLiveLayers_(std::move(parentLiveLayers)) {
        detail::counters().textureDecodersCreated++;
        // Only layer decoders have a parent counter; the root decoder made by makeDecoder passes
        // none.
        if (parentLiveLayers_) ++*parentLiveLayers_;
    }

    // Refuses a node that cannot be decoded or holds a texture that would
    // decode to too much. Blob checksums are not read here: each is checked
    // by getTextureData while it copies the blob, so a file is read once.
    void verify(OrvProgressCallback progress, void* user) const {
        // Progress is reported as 0 before the checks and 1 after them; a callback that answers
        // false cancels with FormatError.
        if (progress && !progress(0.0f, user)) throw FormatError("cancelled");
        if (!node_.has(format::kNodeDecodable)) throw FormatError("this node cannot be decoded");
        // Every texture of the node is checked here, not just the ones read later, so an oversized
        // one fails creation.
        for (const auto& t : node_.textures) checkDecodedSize(t);
        if (progress && !progress(1.0f, user)) throw FormatError("cancelled");
    }

    // The destructor is private, so deletion goes only through destroy.
    void destroy() override { delete this; }

    int getNumLayers() const override { return int(node_.layers.size()); }

    TextureDecoder* createLayerDecoder(int layer, OrvProgressCallback progress, void* user) const override {
        // The lambda's exceptions are handled by guarded, with nullptr as its fallback answer.
        return detail::guarded("TextureDecoder::createLayerDecoder", static_cast<TextureDecoder*>(nullptr),
                               [&]() -> TextureDecoder* {
                                   if (layer < 0 || std::size_t(layer) >= node_.layers.size())
                                       throw std::invalid_argument("layer " + std::to_string(layer) + " out of range (" +
                                                                   std::to_string(node_.layers.size()) + " layers)");
                                   // This decoder's own counter becomes the child's parent
                                   // counter, and the child's constructor increments it.
                                   auto* d = new TextureDecoderImpl(file_, node_.layers[std::size_t(layer)], mode_,
                                                                    liveLayers_);
                                   try {
                                       d->verify(progress, user);
                                   } catch (...) {
                                       // Destroying the half-made decoder also decrements this
                                       // decoder's live-layer count before the error is rethrown.
                                       d->destroy();
                                       throw;
                                   }
                                   return d;
                               });
    }

    bool getRepresentationClass(char* b, int s) const override { return text(node_.representationClass, b, s); }
    bool getBrdfSpecularModelType(char* b, int s) const override { return str(format::kSpecularModelType, b, s); }
    bool getBrdfSheenModelType(char* b, int s) const override { return str(format::kSheenModelType, b, s); }
    bool getBrdfSpecularFresnelVariant(char* b, int s) const override { return str(format::kSpecularFresnelVariant, b, s); }
    bool getBrdfEnergyCompensationVariant(char* b, int s) const override {
        return str(format::kEnergyCompensationVariant, b, s);
    }
    bool getTransmissionModelType(char* b, int s) const override { return str(format::kTransmissionModelType, b, s); }
    bool getClearCoatTransmissionModelType(char* b, int s) const override {
        return str(format::kClearCoatTransmissionModelType, b, s);
    }
    bool getClearCoatTransmissionModelVariant(char* b, int s) const override {
        return str(format::kClearCoatTransmissionModelVariant, b, s);
    }
    bool getBrdfSpecularModelVariant(char* b, int s, bool* hasSpecularVariant, bool* hasFresnelVariant) const override {
        // Both flags are set whether or not the text below fits.
        if (hasSpecularVariant) *hasSpecularVariant = node_.strings[format::kSpecularModelVariant].has_value();
        if (hasFresnelVariant) *hasFresnelVariant = node_.has(format::kNodeHasFresnelVariant);
        return str(format::kSpecularModelVariant, b, s);
    }
    bool hasSheen() const override { return node_.has(format::kNodeHasSheen); }
    bool hasTransmissionModel() const override { return node_.has(format::kNodeHasTransmission); }
    bool hasClearCoat() const override { return node_.has(format::kNodeHasClearCoat); }

    int getNumProperties() const override { return int(node_.properties.size()); }
    bool getPropertyName(int i, char* b, int s) const override {
        const auto* p = property(i, "getPropertyName");
        return p && text(p->name, b, s);
    }
    int getPropertyType(int i) const override {
        const auto* p = property(i, "getPropertyType");
        return p ? int(p->type) : ORV_PROPERTY_INVALID;
    }
    bool getProperty(int i, void* dest, int destBytes, int type) const override {
        const auto* p = property(i, "getProperty");
        if (!p) return false;
        // A null destination and a mismatched type are refused with the same message.
        if (!dest || type != int(p->type)) {
            detail::setLastError("TextureDecoder::getProperty: '" + p->name + "' is not of the requested type");
            return false;
        }
        // Strings need one extra byte for the terminator: a 3-byte value needs destBytes of at
        // least 4.
        const std::size_t needed = p->value.size() + (p->type == format::kPropString ? 1 : 0);
        if (destBytes < 0 || std::size_t(destBytes) < needed) {
            detail::setLastError("TextureDecoder::getProperty: destination too small for '" + p->name + "'");
            return false;
        }
        // An empty value copies nothing; an empty string writes only its terminator.
        if (!p->value.empty()) std::memcpy(dest, p->value.data(), p->value.size());
        if (p->type == format::kPropString) static_cast<char*>(dest)[p->value.size()] = '\0';
        return true;
    }

    int getNumTextures() const override { return int(node_.textures.size()); }
    bool getTextureName(int i, char* b, int s) const override {
        const auto* t = texture(i, "getTextureName");
        return t && text(t->name, b, s);
    }
    bool getTextureSize(int i, int level, int* w, int* h, int* d, int* c, int* bytesPerChannel) const override {
        const auto* t = texture(i, "getTextureSize");
        if (!t || !checkLevel(level, "getTextureSize")) return false;
        if (w) *w = int(t->width);
        if (h) *h = int(t->height);
        if (d) *d = int(t->depth);
        // Reports the output channel count: for a spectral texture this is the number of requested
        // bands in spectral mode or 3 in RGB mode; other textures report their stored count.
        if (c) *c = int(outputChannels(*t));
        if (bytesPerChannel) *bytesPerChannel = 4;
        return true;
    }
    bool getTextureData(int i, int level, int bytesPerChannel, void* dest) const override {
        const auto* t = texture(i, "getTextureData");
        if (!t || !checkLevel(level, "getTextureData")) return false;
        if (bytesPerChannel != 4 || !dest) {
            detail::setLastError("TextureDecoder::getTextureData: only float32 samples into a valid destination");
            return false;
        }
        // Computed before decoding so that the catch can clear the whole destination.
        const std::uint64_t outCount = t->texelCount() * outputChannels(*t);
        return detail::guarded("TextureDecoder::getTextureData", false, [&] {
            try {
                decodeInto(*t, static_cast<float*>(dest));
            } catch (...) {
                // Any failure, including a checksum mismatch, zeroes every output float before the
                // exception reaches guarded, which answers false.
                std::fill_n(static_cast<float*>(dest), outCount, 0.0f);  // never hand out half-converted data
                throw;
            }
            return true;
        });
    }
    bool getTextureSizeMM(int i, float* widthMM, float* heightMM) const override {
        const auto* t = texture(i, "getTextureSizeMM");
        if (!t) return false;
        if (widthMM) *widthMM = t->widthMM;
        if (heightMM) *heightMM = t->heightMM;
        return true;
    }

private:
    ~TextureDecoderImpl() override {
        auto& c = detail::counters();
        c.textureDecodersDestroyed++;
        // Callers are asked to destroy layer decoders before the decoder they came from.
        if (liveLayers_->load() > 0) c.decodersDestroyedBeforeTheirLayers++;
        if (parentLiveLayers_) --*parentLiveLayers_;
    }

    // An absent string clears the buffer when possible and answers false, whereas a present empty
    // string answers true.
    static bool text(const std::optional<std::string>& t, char* b, int s) {
        if (!t) {
            if (b && s > 0) b[0] = '\0';
            return false;
        }
        return detail::copyNarrowText(*t, b, s);
    }
    static bool text(const std::string& t, char* b, int s) { return detail::copyNarrowText(t, b, s); }
    bool str(format::ModelStringKey key, char* b, int s) const { return text(node_.strings[key], b, s); }

    const detail::PropertyEntry* property(int i, const char* op) const {
        if (i < 0 || std::size_t(i) >= node_.properties.size()) {
            detail::setLastError(std::string("TextureDecoder::") + op + ": property index out of range");
            return nullptr;
        }
        return &node_.properties[std::size_t(i)];
    }
    const TextureEntry* texture(int i, const char* op) const {
        if (i < 0 || std::size_t(i) >= node_.textures.size()) {
            detail::setLastError(std::string("TextureDecoder::") + op + ": texture index out of range");
            return nullptr;
        }
        return &node_.textures[std::size_t(i)];
    }
    // Textures have a single level; any other level sets the error and fails.
    static bool checkLevel(int level, const char* op) {
        if (level == 0) return true;
        detail::setLastError(std::string("TextureDecoder::") + op + ": only level 0 exists");
        return false;
    }

    std::uint32_t outputChannels(const TextureEntry& t) const {
        if (t.kind != format::kTextureSpectral) return t.channels;
        return mode_->spectral ? std::uint32_t(mode_->wavelengthsNm.size()) : 3u;
    }

    // Example: 1000 texels with 3 output channels give 12000 bytes.
    std::uint64_t decodedBytes(const TextureEntry& t) const { return t.texelCount() * outputChannels(t) * 4; }

    // Refuses a texture that would decode to far more than the file stores for
    // it; extents and requested bands are capped, so the product fits 64 bits.
    void checkDecodedSize(const TextureEntry& t) const {
        const std::uint64_t decoded = decodedBytes(t);
        // Small decoded sizes always pass; larger ones must stay within a fixed multiple of the
        // bytes stored for the blob.
        if (decoded <= format::kSmallDecodedTextureBytes || decoded <= format::kMaxDecodeExpansion * t.blobSize) return;
        throw FormatError("texture '" + t.name + "' would decode to " + byteText(decoded) + " (" +
                          std::to_string(outputChannels(t)) + " channels from " + std::to_string(t.channels) +
                          " stored), more than " + std::to_string(format::kMaxDecodeExpansion) + " times its " +
                          byteText(t.blobSize) + " of stored data");
    }

    static std::string byteText(std::uint64_t bytes) {
        char text[32];
        // Example: 3145728 bytes print as "3.0 MiB".
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1u << 20));
        return text;
    }

    void decodeInto(const TextureEntry& t, float* dest) const {
        // The blob's checksum is taken over each piece while it is in cache;
        // a mismatch fails the call after the destination is cleared.
        const bool verify = file_->verifyChecksums;
        // Only colour textures in RGB mode with a non-identity matrix are converted. The
        // conversion runs on each piece as it is read, and the checked form hands the piece's
        // checksum to the conversion.
        if (t.kind == format::kTextureColor && !mode_->spectral && !mode_->colorIsIdentity) {
            const color::Mat3& m = mode_->colorMatrix;
            if (verify)
                detail::readTextureSamplesChecked(*file_, t, dest, [&m](float* rgb, std::size_t texels, std::uint32_t crc) {
                    return color::applyToRgbChecked(m, rgb, texels, crc);
                });
            else
                detail::readTextureSamples(*file_, t, dest, false,
                                           [&m](float* rgb, std::size_t texels) { color::applyToRgb(m, rgb, texels); });
            return;
        }
        // All remaining non-spectral textures, including colour textures when no conversion is
        // needed, are copied as stored.
        if (t.kind != format::kTextureSpectral) {
            detail::readTextureSamples(*file_, t, dest, verify);
            return;
        }
        // Spectral: the file's bands are converted per texel as they are read.
        const std::size_t nb = t.channels;
        if (mode_->spectral) {
            // Maps the file's bands to the requested ones; dest moves on by outputs() floats per
            // texel.
            const color::SpectralResampler resample(t.wavelengthsNm, mode_->wavelengthsNm.data(),
                                                    mode_->wavelengthsNm.size());
            detail::readTexturePieces(*file_, t, verify, [&](const float* in, std::size_t texels) {
                resample.apply(in, texels, dest);
                dest += texels * resample.outputs();
            });
            return;
        }
        // For RGB output, each band gets three weights: its XYZ weights multiplied by the inverse
        // of the requested space's RGB-to-XYZ matrix. w[b * 3 + k] is band b's share of channel k.
        const auto xyz = color::spectralToXyzWeights(t.wavelengthsNm);
        const color::Mat3 toRgb = color::invert(color::rgbToXyz(color::parseColorSpace(mode_->colorSpace)));
        std::vector<float> w(nb * 3);
        for (std::size_t b = 0; b < nb; ++b)
            for (int k = 0; k < 3; ++k)
                w[b * 3 + k] = float(xyz[b][0] * toRgb[k] + xyz[b][1] * toRgb[3 + k] + xyz[b][2] * toRgb[6 + k]);
        detail::readTexturePieces(*file_, t, verify, [&](const float* in, std::size_t texels) {
            // Example with nb = 2: r = in[0] * w[0] + in[1] * w[3]. in moves on by nb stored bands
            // and dest by 3.
            for (std::size_t x = 0; x < texels; ++x, in += nb, dest += 3) {
                float r = 0, g = 0, b = 0;
                for (std::size_t i = 0; i < nb; ++i) {
                    r += in[i] * w[i * 3];
                    g += in[i] * w[i * 3 + 1];
                    b += in[i] * w[i * 3 + 2];
                }
                dest[0] = r;
                dest[1] = g;
                dest[2] = b;
            }
        });
    }

    std::shared_ptr<const detail::FileModel> file_;
    // Valid only as long as file_ keeps the model alive.
    const NodeData& node_;  // lives in *file_
    std::shared_ptr<const OutputMode> mode_;
    // Layer decoders made from this one and still alive, and the same count of the parent.
    std::shared_ptr<std::atomic<int>> liveLayers_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> parentLiveLayers_;
};

const detail::FileModel& ownerOf(OrvRepresentationHandle rep) { return *rep->file; }

TextureDecoder* makeDecoder(OrvRepresentationHandle rep, std::shared_ptr<OutputMode> mode, OrvProgressCallback progress,
                            void* user) {
    // shared_from_this needs the file model to be owned by a shared_ptr already.
    auto file = ownerOf(rep).shared_from_this();
    auto* d = new TextureDecoderImpl(std::move(file), rep->root, std::move(mode));
    try {
        // As in createLayerDecoder, a decoder that fails verification is destroyed before the
        // exception reaches the caller's guarded.
        d->verify(progress, user);
    } catch (...) {
        d->destroy();
        throw;
    }
    return d;
}

void checkCommon(OrvRepresentationHandle rep, int threadCount, int flags) {
    if (!rep) throw std::invalid_argument("null representation");
    // Flags must be exactly 0; any bit is rejected.
    if (threadCount < 1) throw std::invalid_argument("thread count must be at least 1");
    if (flags != 0) throw std::invalid_argument("unknown flags");
}

}  // namespace

TextureDecoder* TextureDecoder::create(OrvRepresentationHandle rep, const char* colorSpace, int threadCount, int flags,
                                       OrvProgressCallback progress, void* user) {
    return detail::guarded("TextureDecoder::create", static_cast<TextureDecoder*>(nullptr), [&] {
        checkCommon(rep, threadCount, flags);
        if (!colorSpace) throw std::invalid_argument("null colour space");
        auto mode = std::make_shared<OutputMode>();
        mode->colorSpace = colorSpace;
        color::parseColorSpace(mode->colorSpace);  // rejects unknown names up front
        // Maps the representation's own space to the requested one, which was validated just
        // above.
        mode->colorMatrix = color::conversion(rep->colorSpace, mode->colorSpace);
        mode->colorIsIdentity = color::isIdentity(mode->colorMatrix, 1e-7);
        return makeDecoder(rep, std::move(mode), progress, user);
    });
}

TextureDecoder* TextureDecoder::createSpectral(OrvRepresentationHandle rep, const float* wavelengthsNm, int count,
                                               int threadCount, int flags, OrvProgressCallback progress, void* user) {
    return detail::guarded("TextureDecoder::createSpectral", static_cast<TextureDecoder*>(nullptr), [&] {
        checkCommon(rep, threadCount, flags);
        // Spectral output is only offered for spectral representations.
        if (!rep->has(format::kRepSpectral)) throw std::invalid_argument("the representation is not spectral");
        if (!wavelengthsNm || count < 1 || count > kMaxRequestedWavelengths)
            throw std::invalid_argument("wavelength list must hold 1 to " + std::to_string(kMaxRequestedWavelengths) +
                                        " values");
        auto mode = std::make_shared<OutputMode>();
        mode->spectral = true;
        mode->wavelengthsNm.assign(wavelengthsNm, wavelengthsNm + count);
        // Every requested wavelength must be positive and finite, or creation fails before any
        // decoder is made.
        for (float l : mode->wavelengthsNm)
            if (!std::isfinite(l) || l <= 0) throw std::invalid_argument("wavelengths must be positive and finite");
        return makeDecoder(rep, std::move(mode), progress, user);
    });
}

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
