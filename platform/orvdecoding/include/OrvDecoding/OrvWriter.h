// OrvWriter: builds Orv material files (see FORMAT.md) from plain data, for
// tests, fixtures and tools. Everything the reader exposes is data here, so a
// fixture can produce any model string, flag, property, texture or layering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace writer {

// Property types; the values equal orv::decoding::v1_9::OrvPropertyType.
enum class PropertyType : std::uint32_t { Bool = 1, Int32 = 2, String = 3, Float = 4, Float3 = 5 };

struct Property {
    std::string name;
    PropertyType type = PropertyType::Float;
    std::vector<std::uint8_t> value;  // little-endian payload of `type`

    static Property makeBool(const std::string& name, bool v);
    static Property makeInt(const std::string& name, std::int32_t v);
    static Property makeString(const std::string& name, const std::string& v);
    static Property makeFloat(const std::string& name, float v);
    static Property makeFloat3(const std::string& name, float r, float g, float b);
};

// How the decoder treats a texture's samples.
enum class TextureKind : std::uint32_t {
    Data = 0,      // passed through unchanged (normals, roughness, alpha, ...)
    Color = 1,     // 3 channels of linear RGB in the representation's colour space
    Spectral = 2,  // one channel per entry of `wavelengthsNm`
};

struct Texture {
    std::string name;
    TextureKind kind = TextureKind::Data;
    std::uint32_t width = 0, height = 0, depth = 1, channels = 1;
    float widthMM = 1.0f, heightMM = 1.0f;
    std::vector<float> wavelengthsNm;  // Spectral only, ascending
    std::vector<float> samples;        // channel fastest, then x, y, layer

    // A zero-filled texture of the given extents.
    static Texture make(const std::string& name, TextureKind kind, std::uint32_t width, std::uint32_t height,
                        std::uint32_t channels, float widthMM, float heightMM);
    float& at(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint32_t layer = 0);
};

// One decoder node: a representation's root or one of its layers.
struct Node {
    std::string representationClass;  // e.g. "SVBRDF", "CarPaint2", "SVBSDF", "Volumetric"
    // Model strings; an absent one makes its query answer false.
    std::optional<std::string> specularModelType;
    std::optional<std::string> specularModelVariant;
    std::optional<std::string> specularFresnelVariant;
    std::optional<std::string> sheenModelType;
    std::optional<std::string> energyCompensationVariant;
    std::optional<std::string> transmissionModelType;
    std::optional<std::string> clearCoatTransmissionModelType;
    std::optional<std::string> clearCoatTransmissionModelVariant;
    bool hasSheen = false;
    bool hasTransmission = false;
    bool hasClearCoat = false;
    bool hasFresnelVariant = false;  // reported with the specular variant
    bool decodable = true;           // false: creating a decoder for this node fails
    std::vector<Property> properties;
    std::vector<Texture> textures;
    std::vector<Node> layers;
};

struct Profile {
    std::string name;
    std::int32_t version = 1;
};

struct Representation {
    std::wstring description;
    std::string compatibilityClass;  // e.g. "OrvSvbrdfGGX"
    std::int32_t compatibilityVersion = 1;
    std::vector<Profile> requiredFeatures;
    bool spectral = false;
    bool cpuEvaluable = true;      // false: CPUDecoder::create fails
    bool samplerAvailable = true;  // false: Sampler::create fails
    std::string colorSpace = "Rec709,E";  // space of the Color textures and colour properties
    std::uint32_t widthPixel = 0, heightPixel = 0;
    float widthMM = 1.0f, heightMM = 1.0f;
    Node root;
};

struct Material {
    std::wstring displayName;
    std::vector<Representation> representations;
};

struct File {
    std::vector<Material> materials;
    std::int32_t defaultMaterial = -1;  // index, or -1 for none
};

// Properties that the car-paint evaluator reads (colours in the
// representation's colour space, each component in [0, 1]).
namespace carpaint {
constexpr const char* kBaseColor = "BaseColor";                // Float3, diffuse base
constexpr const char* kFlakeColor = "FlakeColor";              // Float3, flake reflectance
constexpr const char* kFlakeRoughness = "FlakeRoughness";      // Float, GGX alpha of the flake lobe
constexpr const char* kFlakeWeight = "FlakeWeight";            // Float in [0, 1]: flake share under the coat
constexpr const char* kClearcoatRoughness = "ClearcoatRoughness";  // Float, GGX alpha of the coat
constexpr const char* kClearcoatIOR = "ClearcoatIOR";          // Float, coat index of refraction
}  // namespace carpaint

// Serialises a file into its bytes. Throws std::invalid_argument when the data
// cannot be written (sample counts that do not match the extents, colour
// textures without 3 channels, spectral textures without matching wavelengths).
std::vector<std::uint8_t> serialize(const File& file);

// Serialises and writes to a path (UTF-8). Throws std::invalid_argument as
// serialize() and std::runtime_error when the file cannot be written.
void writeFile(const File& file, const std::string& path);

}  // namespace writer
}  // namespace orv
