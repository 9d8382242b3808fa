// OrvDecoding: reads Orv material files (see FORMAT.md) and decodes their
// representations into textures, and evaluates / samples them on the CPU.
//
// Conventions of the whole interface:
// - Handles are opaque; a null handle means failure. Material and
//   representation handles are owned by their file and stay valid (and equal
//   for equal indices) until the file is closed.
// - Every failing call records a reason that orvGetLastErrorText() returns on
//   the same thread. Null handles, null buffers and out-of-range indices are
//   failures, never crashes.
// - Wide text is wchar_t; wide-text sizes are in bytes (characters times
//   sizeof(wchar_t)), including the terminating zero.
// - Narrow text queries take (buffer, size): at most `size` bytes are written,
//   terminator included. Text that does not fit, or that the object does not
//   have, gives false and an empty buffer (when size >= 1).
// - Directions are three floats in the local shading frame (z = normal);
//   surface coordinates are two floats, millimetres over the representation's
//   physical size (1 spans the material once).
// - TextureDecoder, CPUDecoder and Sampler own copies of everything they need:
//   they outlive the file, and CPUDecoder / Sampler also each other. All their
//   const operations may be called from many threads at once.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ORV_DECODING_API __declspec(dllimport)
#elif defined(ORV_DECODING_BUILDING)
#define ORV_DECODING_API __attribute__((visibility("default")))
#else
#define ORV_DECODING_API
#endif

namespace orv {
namespace decoding {
namespace v1_9 {

struct OrvFile;
struct OrvMaterial;
struct OrvRepresentation;

typedef OrvFile* OrvFileHandle;
typedef OrvMaterial* OrvMaterialHandle;
typedef OrvRepresentation* OrvRepresentationHandle;

// A compatibility class the caller can handle, up to and including `version`.
struct VersionedCompatibilityProfile {
    const char* name;
    int version;
};

// Types reported by getPropertyType; the value is also the `type` argument of
// getProperty.
enum OrvPropertyType : int {
    ORV_PROPERTY_INVALID = 0,
    ORV_PROPERTY_BOOL = 1,    // one uint8_t (0 or 1)
    ORV_PROPERTY_INT32 = 2,   // one int32_t
    ORV_PROPERTY_STRING = 3,  // narrow text, terminator included in the size
    ORV_PROPERTY_FLOAT = 4,   // one float
    ORV_PROPERTY_FLOAT3 = 5,  // three floats
};

// Optional progress report of the long-running creators: fraction in [0, 1].
// Returning false cancels the creation (which then fails).
typedef bool (*OrvProgressCallback)(float fraction, void* userData);

// ---------------------------------------------------------------- files

// Opens a file. Only the header and the index are kept in memory; texture
// data are read when a decoder needs them, straight into the caller's buffer,
// and the file stays open until the handle and every decoder made from it are
// gone. deferTextureData: false also asks the system to bring the whole file
// into its cache now (for a file on a slow disk); true reads nothing ahead.
// verifyChecksums: true checks the checksum of every texture blob when a
// decoder for its node is created and again, over the caller's buffer, when
// it is read (the index checksum is always checked). Returns null on failure
// (missing, truncated, corrupt or unsupported file).
ORV_DECODING_API OrvFileHandle orvOpenFileW(const wchar_t* path, bool deferTextureData, bool verifyChecksums);

// Closes *file and sets it to null. Does nothing for null or *file == null.
ORV_DECODING_API void orvCloseFile(OrvFileHandle* file);

// Number of materials; 0 on failure (null file).
ORV_DECODING_API int orvGetNumberOfMaterials(OrvFileHandle file);

// Material i; null when i is out of range or the file is null.
ORV_DECODING_API OrvMaterialHandle orvGetMaterial(OrvFileHandle file, int index);

// The material the file marks as default; null when it marks none.
ORV_DECODING_API OrvMaterialHandle orvGetDefaultMaterial(OrvFileHandle file);

// Display name. With (null, 0): the bytes needed (terminator included). With a
// buffer: writes at most sizeBytes bytes (truncating the name when needed,
// always terminated) and returns the bytes written. 0 on failure (null
// material, buffer smaller than one character, negative size).
ORV_DECODING_API int orvGetMaterialDisplayName(OrvMaterialHandle material, wchar_t* buffer, int sizeBytes);

// ---------------------------------------------------------------- representations

// Number of representations; 0 on failure (null material).
ORV_DECODING_API int orvGetNumberOfRepresentations(OrvMaterialHandle material);

// Representation i; null when i is out of range or the material is null.
ORV_DECODING_API OrvRepresentationHandle orvGetRepresentation(OrvMaterialHandle material, int index);

// The first representation (in file order, which is the writer's order of
// preference) that this library version can decode; it is the same handle that
// orvGetRepresentation gives for its index. Null when none can be decoded.
ORV_DECODING_API OrvRepresentationHandle orvGetBestSDKSupportedRepresentation(OrvMaterialHandle material);

// True when the representation's compatibility class is among `profiles` with
// a version at least its own, and each feature it requires is among
// `profiles` or `extraProfiles` (again with a sufficient version). False on no
// match and on failure (null representation, null profiles with count > 0,
// negative counts).
ORV_DECODING_API bool orvCheckRepresentationCompatibility(OrvRepresentationHandle representation,
                                                          const VersionedCompatibilityProfile* profiles, int count,
                                                          const VersionedCompatibilityProfile* extraProfiles,
                                                          int extraCount);

// True when the representation's textures hold spectral bands; false for RGB
// data and on failure.
ORV_DECODING_API bool orvGetRepresentationIsSpectral(OrvRepresentationHandle representation);

// Description text; same size rules and failure result (0) as
// orvGetMaterialDisplayName.
ORV_DECODING_API int orvGetRepresentationDescriptionText(OrvRepresentationHandle representation, wchar_t* buffer,
                                                         int sizeBytes);

// ---------------------------------------------------------------- diagnostics

// Reason of the calling thread's last failure ("" when none yet). The pointer
// stays valid until the next call into this library on the same thread.
ORV_DECODING_API const char* orvGetLastErrorText();
ORV_DECODING_API void orvClearLastError();

// Process-wide counters, for tests that prove "opened once" / "released".
// Layer decoders count as texture decoders.
struct OrvCounters {
    std::int64_t filesOpened;       // successful orvOpenFileW calls
    std::int64_t filesClosed;       // orvCloseFile calls that closed a file
    std::int64_t openFailures;      // orvOpenFileW calls that returned null
    std::int64_t textureDecodersCreated;
    std::int64_t textureDecodersDestroyed;
    std::int64_t cpuDecodersCreated;
    std::int64_t cpuDecodersDestroyed;
    std::int64_t samplersCreated;
    std::int64_t samplersDestroyed;
    // Texture decoders destroyed while layer decoders made from them were still alive.
    std::int64_t decodersDestroyedBeforeTheirLayers;
};
ORV_DECODING_API OrvCounters orvGetCounters();
ORV_DECODING_API void orvResetCounters();

// ---------------------------------------------------------------- texture decoding

// Decodes the textures of one representation (or one of its layers). Colour
// textures come in the colour space given to create(); spectral textures
// come as bands at the wavelengths given to createSpectral(); other textures
// (normals, roughness, alpha, ...) come as stored.
class ORV_DECODING_API TextureDecoder {
public:
    // colorSpace: "<space>[,<white point>]" such as "sRGB,E", "ACEScg,E",
    // "XYZ" or "Rec709,E". threadCount >= 1 (1: decode on the calling thread);
    // flags: 0. Null on failure (null representation, unknown colour space,
    // a node that cannot be decoded, a texture that would decode to more
    // than 4 times its stored size and more than 64 KiB (see FORMAT.md),
    // cancelled by the callback). Texture data is not read here: damaged data
    // fails getTextureData.
    static TextureDecoder* create(OrvRepresentationHandle representation, const char* colorSpace, int threadCount,
                                  int flags, OrvProgressCallback progress, void* progressUserData);

    // wavelengthsNm: `count` wavelengths in nanometres (count >= 1). Null on
    // failure (as create(), and for a representation that is not spectral).
    static TextureDecoder* createSpectral(OrvRepresentationHandle representation, const float* wavelengthsNm,
                                          int count, int threadCount, int flags, OrvProgressCallback progress,
                                          void* progressUserData);

    // Releases the decoder; the pointer is invalid afterwards.
    virtual void destroy() = 0;

    // Number of layers of this decoder's node (0 for a plain node).
    virtual int getNumLayers() const = 0;
    // Decoder of layer i, decoded the same way as this one; the caller destroys
    // it. Null on failure (as create(), and for an index out of range).
    virtual TextureDecoder* createLayerDecoder(int layer, OrvProgressCallback progress,
                                               void* progressUserData) const = 0;

    // Model queries; false (and empty text) when the node has no such entry.
    virtual bool getRepresentationClass(char* buffer, int size) const = 0;
    virtual bool getBrdfSpecularModelType(char* buffer, int size) const = 0;
    virtual bool getBrdfSheenModelType(char* buffer, int size) const = 0;
    virtual bool getBrdfSpecularFresnelVariant(char* buffer, int size) const = 0;
    virtual bool getBrdfEnergyCompensationVariant(char* buffer, int size) const = 0;
    virtual bool getTransmissionModelType(char* buffer, int size) const = 0;
    virtual bool getClearCoatTransmissionModelType(char* buffer, int size) const = 0;
    virtual bool getClearCoatTransmissionModelVariant(char* buffer, int size) const = 0;
    // Also reports whether the node declares a specular variant and a Fresnel
    // variant (either pointer may be null). False when it has no specular
    // variant text.
    virtual bool getBrdfSpecularModelVariant(char* buffer, int size, bool* hasSpecularVariant,
                                             bool* hasFresnelVariant) const = 0;
    virtual bool hasSheen() const = 0;
    virtual bool hasTransmissionModel() const = 0;
    virtual bool hasClearCoat() const = 0;

    // Typed properties. getPropertyType: ORV_PROPERTY_INVALID for a bad index.
    // getProperty copies the value into destination when `type` is the
    // property's type and destinationBytes is large enough; false otherwise.
    virtual int getNumProperties() const = 0;
    virtual bool getPropertyName(int index, char* buffer, int size) const = 0;
    virtual int getPropertyType(int index) const = 0;
    virtual bool getProperty(int index, void* destination, int destinationBytes, int type) const = 0;

    // Textures. level: 0 (no mip levels). getTextureSize reports extents,
    // channels and bytesPerChannel (4); false for a bad index or level.
    // getTextureData writes width*height*depth*channels samples, channel
    // fastest, then x, y, layer; bytesPerChannel must be 4 (float32). False on
    // a bad index, level or size, or when the data cannot be read or fails its
    // checksum (the reason names the texture, e.g. "texture 'Normal': data
    // checksum mismatch"); after a read failure the destination holds zeros.
    virtual int getNumTextures() const = 0;
    virtual bool getTextureName(int index, char* buffer, int size) const = 0;
    virtual bool getTextureSize(int index, int level, int* width, int* height, int* depth, int* channels,
                                int* bytesPerChannel) const = 0;
    virtual bool getTextureData(int index, int level, int bytesPerChannel, void* destination) const = 0;
    // Physical size the texture covers, in millimetres; false for a bad index.
    virtual bool getTextureSizeMM(int index, float* widthMM, float* heightMM) const = 0;

protected:
    TextureDecoder() = default;
    virtual ~TextureDecoder() = default;
    TextureDecoder(const TextureDecoder&) = delete;
    TextureDecoder& operator=(const TextureDecoder&) = delete;
};

// ---------------------------------------------------------------- CPU evaluation

// Evaluates a representation's reflectance (car paint: flakes and base colour
// seen through the clear coat, without the coat's own reflection, which the
// renderer adds; SVBRDF kinds: their parameter textures) at a surface point.
class ORV_DECODING_API CPUDecoder {
public:
    // Null on failure (null representation, unknown colour space, volumetric or
    // non-evaluable representation, corrupt data, cancelled).
    static CPUDecoder* create(OrvRepresentationHandle representation, const char* colorSpace, int threadCount,
                              OrvProgressCallback progress, void* progressUserData);

    virtual void destroy() = 0;

    // Writes 3 values in the decoder's colour space: BRDF times the cosine of
    // dir1 (the light direction), for light towards dir1 and viewer towards
    // dir2. lobes, when not null, receives 9 more floats: the coat (always 0),
    // flake and base contributions. uvFootprint: null (point evaluation). flags: 0.
    // Writes zeros and returns false on bad arguments (null pointers,
    // non-finite directions); below-horizon directions give zeros and true.
    virtual bool eval(float* value, float* lobes, const float* dir1, const float* dir2, const float* uv,
                      const float* uvFootprint, int flags) const = 0;

    // Physical size of the material in millimetres and in pixels, as the file
    // states them (callers guard against non-positive sizes).
    virtual float getWidthMM() const = 0;
    virtual float getHeightMM() const = 0;
    virtual int getWidthPixel() const = 0;
    virtual int getHeightPixel() const = 0;

protected:
    CPUDecoder() = default;
    virtual ~CPUDecoder() = default;
    CPUDecoder(const CPUDecoder&) = delete;
    CPUDecoder& operator=(const CPUDecoder&) = delete;
};

// Importance-samples a CPUDecoder's reflectance.
class ORV_DECODING_API Sampler {
public:
    // The sampler copies the decoder's model and does not keep the pointer.
    // Null on failure (null arguments, a decoder of another representation,
    // a representation without a sampler).
    static Sampler* create(OrvRepresentationHandle representation, const CPUDecoder* decoder,
                           OrvProgressCallback progress, void* progressUserData);

    virtual void destroy() = 0;

    // u: two uniform numbers in [0, 1). Writes the sampled light direction
    // into dir1 and returns its density per unit solid angle (may lie below
    // the horizon, then its value is zero). Returns 0 and writes (0, 0, 1) on
    // bad arguments or a viewer direction at or below the horizon.
    virtual float sample(const float* u, const float* dir2, const float* uv, float* dir1) const = 0;

    // Density of sample() producing dir1 given dir2; 0 on bad arguments.
    virtual float pdf(const float* dir1, const float* dir2, const float* uv) const = 0;

protected:
    Sampler() = default;
    virtual ~Sampler() = default;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
};

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
