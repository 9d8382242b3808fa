// On-disk layout shared by the reader and the writer (FORMAT.md describes it).
#pragma once

#include <cstdint>

namespace orv {
namespace format {

constexpr char kMagic[8] = {'O', 'R', 'V', 'M', 'T', 'L', '\r', '\x1a'};
constexpr std::uint16_t kMajorVersion = 1;
constexpr std::uint16_t kMinorVersion = 0;

// magic(8) major(2) minor(2) flags(4) indexOffset(8) indexSize(8) indexCrc(4) headerCrc(4)
constexpr std::uint32_t kHeaderSize = 40;
constexpr std::uint32_t kRecordHeaderSize = 8;  // tag(4) payloadSize(4)

// Limits that keep a hostile file from driving recursion or arithmetic too far.
constexpr int kMaxNodeDepth = 8;
constexpr std::uint32_t kMaxTextureExtent = 1u << 16;
constexpr std::uint32_t kMaxTextureChannels = 1024;
// The parsed index may take at most this many times its own size in memory
// (plus the slack); files from the writer stay below half of it.
constexpr std::uint64_t kIndexMemoryFactor = 32;
constexpr std::uint64_t kIndexMemorySlack = 1u << 20;
// Decoding may widen a texture (few bands resampled to many wavelengths, or to
// RGB), but to at most this many times its stored bytes, so that a small file
// cannot demand a huge allocation. Widening beyond it is refused when the
// decoder is created, before anything is allocated for the samples.
constexpr std::uint64_t kMaxDecodeExpansion = 4;
// A texture that decodes to at most this many bytes is exempt: a few texels of
// a few bands, as in small fixtures.
constexpr std::uint64_t kSmallDecodedTextureBytes = 64u << 10;

constexpr std::uint32_t makeTag(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// Containers hold nested records; the others hold plain payloads.
constexpr std::uint32_t kTagFile = makeTag('F', 'I', 'L', 'E');
constexpr std::uint32_t kTagDefaultMaterial = makeTag('D', 'E', 'F', 'M');
constexpr std::uint32_t kTagMaterial = makeTag('M', 'A', 'T', 'L');
constexpr std::uint32_t kTagName = makeTag('N', 'A', 'M', 'E');
constexpr std::uint32_t kTagRepresentation = makeTag('R', 'E', 'P', 'R');
constexpr std::uint32_t kTagDescription = makeTag('D', 'E', 'S', 'C');
constexpr std::uint32_t kTagCompatibility = makeTag('C', 'O', 'M', 'P');
constexpr std::uint32_t kTagFeature = makeTag('F', 'E', 'A', 'T');
constexpr std::uint32_t kTagRepresentationFlags = makeTag('R', 'F', 'L', 'G');
constexpr std::uint32_t kTagSize = makeTag('S', 'I', 'Z', 'E');
constexpr std::uint32_t kTagColorSpace = makeTag('C', 'S', 'P', 'C');
constexpr std::uint32_t kTagNode = makeTag('N', 'O', 'D', 'E');
constexpr std::uint32_t kTagClass = makeTag('C', 'L', 'A', 'S');
constexpr std::uint32_t kTagModelString = makeTag('M', 'S', 'T', 'R');
constexpr std::uint32_t kTagNodeFlags = makeTag('N', 'F', 'L', 'G');
constexpr std::uint32_t kTagProperty = makeTag('P', 'R', 'O', 'P');
constexpr std::uint32_t kTagTexture = makeTag('T', 'E', 'X', 'R');

// Keys of MSTR records.
enum ModelStringKey : std::uint32_t {
    kSpecularModelType = 1,
    kSpecularModelVariant = 2,
    kSpecularFresnelVariant = 3,
    kSheenModelType = 4,
    kEnergyCompensationVariant = 5,
    kTransmissionModelType = 6,
    kClearCoatTransmissionModelType = 7,
    kClearCoatTransmissionModelVariant = 8,
    kModelStringKeyCount = 9,
};

// Bits of RFLG.
constexpr std::uint32_t kRepSpectral = 1u << 0;
constexpr std::uint32_t kRepCpuEvaluable = 1u << 1;
constexpr std::uint32_t kRepSamplerAvailable = 1u << 2;

// Bits of NFLG.
constexpr std::uint32_t kNodeHasSheen = 1u << 0;
constexpr std::uint32_t kNodeHasTransmission = 1u << 1;
constexpr std::uint32_t kNodeHasClearCoat = 1u << 2;
constexpr std::uint32_t kNodeHasFresnelVariant = 1u << 3;
constexpr std::uint32_t kNodeDecodable = 1u << 4;

// Texture kinds (TEXR).
enum TextureKind : std::uint32_t { kTextureData = 0, kTextureColor = 1, kTextureSpectral = 2 };

// Property types (PROP); equal to OrvPropertyType.
enum PropertyType : std::uint32_t {
    kPropBool = 1,
    kPropInt32 = 2,
    kPropString = 3,
    kPropFloat = 4,
    kPropFloat3 = 5,
};

}  // namespace format
}  // namespace orv
