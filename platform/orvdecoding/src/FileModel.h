// The parsed index of an Orv file: everything but the texture samples, which
// stay in the file until a decoder reads them.
#pragma once

#include "ByteSource.h"
#include "Format.h"

#include <OrvDecoding/OrvDecoding.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv {
namespace detail {

// Thrown inside the library for bad input; the API boundary turns it into the
// last error text and a null/false result.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TextureEntry {
    std::string name;
    std::uint32_t kind = format::kTextureData;
    std::uint32_t width = 0, height = 0, depth = 0, channels = 0;
    float widthMM = 0, heightMM = 0;
    std::vector<float> wavelengthsNm;
    std::uint64_t blobOffset = 0, blobSize = 0;
    std::uint32_t blobCrc = 0;

    std::uint64_t sampleCount() const { return std::uint64_t(width) * height * depth * channels; }
    std::uint64_t texelCount() const { return std::uint64_t(width) * height * depth; }
};

struct PropertyEntry {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> value;
};

struct NodeData {
    std::optional<std::string> representationClass;
    std::array<std::optional<std::string>, format::kModelStringKeyCount> strings;
    std::uint32_t flags = format::kNodeDecodable;
    std::vector<PropertyEntry> properties;
    std::vector<TextureEntry> textures;
    std::vector<NodeData> layers;

    bool has(std::uint32_t bit) const { return (flags & bit) != 0; }
    const TextureEntry* findTexture(const std::string& name) const;
    const PropertyEntry* findProperty(const std::string& name) const;
};

struct FileModel;

}  // namespace detail

namespace decoding {
namespace v1_9 {

struct OrvRepresentation {
    const detail::FileModel* file = nullptr;  // owner, for decoders that share it
    int materialIndex = 0, index = 0;
    std::wstring description;
    std::optional<std::string> compatibilityClass;
    std::int32_t compatibilityVersion = 0;
    std::vector<std::pair<std::string, std::int32_t>> requiredFeatures;
    std::uint32_t flags = 0;
    std::string colorSpace = "Rec709,E";
    std::uint32_t widthPixel = 0, heightPixel = 0;
    float widthMM = 1.0f, heightMM = 1.0f;
    detail::NodeData root;
    bool hasRoot = false;

    bool has(std::uint32_t bit) const { return (flags & bit) != 0; }
};

struct OrvMaterial {
    std::wstring displayName;
    std::vector<OrvRepresentation> representations;
};

// The handle owns the index; decoders share it read-only and keep it alive
// after the handle is closed.
struct OrvFile {
    std::shared_ptr<detail::FileModel> model;
};

}  // namespace v1_9
}  // namespace decoding

namespace detail {

struct FileModel : std::enable_shared_from_this<FileModel> {
    std::vector<decoding::v1_9::OrvMaterial> materials;
    std::int32_t defaultMaterial = -1;
    std::uint16_t minorVersion = 0;
    std::shared_ptr<const ByteSource> source;
    bool verifyChecksums = true;
};

// Parses header and index of `source`. Throws FormatError with the reason.
std::shared_ptr<FileModel> parseFile(std::shared_ptr<const ByteSource> source, bool verifyChecksums);

// Reads one texture's samples straight into dest (sampleCount() floats), a
// piece at a time, checking the checksum over dest when `verify` is set; each
// piece goes through `convert` (when given) while it is still in cache. dest
// may hold partial data when this throws. Throws FormatError.
void readTextureSamples(const FileModel& file, const TextureEntry& texture, float* dest, bool verify,
                        const std::function<void(float* samples, std::size_t texels)>& convert = nullptr);

// The same with the checksum verified, by `convertChecked(samples, texels,
// crc)`, which converts a piece in place and returns `crc` continued over the
// piece's bytes as they were read (so that one pass over them does both).
void readTextureSamplesChecked(const FileModel& file, const TextureEntry& texture, float* dest,
                               const std::function<std::uint32_t(float*, std::size_t, std::uint32_t)>& convertChecked);

// Hands one texture's samples to `consume` a piece at a time (whole texels,
// about 256 KiB each), so that converting a texture into a different layout
// never holds a second copy of its data. With `verify`, the checksum over all
// pieces is checked after the last one has been consumed. Throws FormatError.
void readTexturePieces(const FileModel& file, const TextureEntry& texture, bool verify,
                       const std::function<void(const float* samples, std::size_t texels)>& consume);

}  // namespace detail
}  // namespace orv
