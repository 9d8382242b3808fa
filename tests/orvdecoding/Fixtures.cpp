/*
 * Builds fixture files for the decoding tests and patches their bytes. TempFile gives a
 * per-process path under TMPDIR or /tmp, writes raw bytes or a writer File there, and deletes the
 * file on destruction. carPaintRepresentation and richFile assemble writer structures covering car
 * paint, SVBRDF layers, every property type, and colour, data, volume and spectral textures. The
 * little-endian helpers read and write header fields, so a test can alter bytes and then call
 * repairChecksums to make the index and header checksums agree again.
 */
#include "Fixtures.h"

#include "Crc32.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace orvtest {

using namespace orv::writer;

TempFile::TempFile(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps parallel test processes apart; an empty TMPDIR counts as unset.
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvdec-" + std::to_string(::getpid()) + "-" + name;
}

// The result of std::remove is ignored, so a file that was never written causes no error.
TempFile::~TempFile() { std::remove(path_.c_str()); }

// Widens byte by byte, so only ASCII paths pass through unchanged.
std::wstring TempFile::widePath() const { return std::wstring(path_.begin(), path_.end()); }

void TempFile::write(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream is checked after writing, so a failed open and a short write both throw.
    if (!out) throw std::runtime_error("cannot write " + path_);
}

Representation carPaintRepresentation(float flakeWeight, float flakeRoughness, float coatRoughness, float coatIor) {
    Representation r;
    r.description = L"car paint";
    r.compatibilityClass = "OrvCarPaint2";
    r.compatibilityVersion = 2;
    r.widthPixel = 64;
    r.heightPixel = 32;
    r.widthMM = 50.0f;
    r.heightMM = 25.0f;
    r.root.representationClass = "CarPaint2";
    r.root.hasClearCoat = true;
    r.root.clearCoatTransmissionModelType = "com.lumeq.RefractiveDiracTransmissionModel";
    // test_carpaint's TextbookPaint repeats these two colours, so changing them here breaks its
    // comparison.
    r.root.properties = {
        Property::makeFloat3(carpaint::kBaseColor, 0.1f, 0.2f, 0.6f),
        Property::makeFloat3(carpaint::kFlakeColor, 0.8f, 0.7f, 0.5f),
        Property::makeFloat(carpaint::kFlakeWeight, flakeWeight),
        Property::makeFloat(carpaint::kFlakeRoughness, flakeRoughness),
        Property::makeFloat(carpaint::kClearcoatRoughness, coatRoughness),
        Property::makeFloat(carpaint::kClearcoatIOR, coatIor),
    };
    Texture n = Texture::make("ClearcoatNormal", TextureKind::Data, 4, 4, 3, 50.0f, 25.0f);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) n.at(x, y, 2) = 1.0f;
    r.root.textures.push_back(n);
    return r;
}

File richFile() {
    File f;
    // Indexes the materials assigned at the end, so it names Second rather than the first
    // material.
    f.defaultMaterial = 1;

    Material plain;
    plain.displayName = L"Plain \u00e9 \U0001F600";  // non-ASCII and beyond the BMP
    // Same class as the SVBRDF below but version 9 rather than 3, and listed ahead of it.
    Representation unsupported;
    unsupported.description = L"from a newer writer";
    unsupported.compatibilityClass = "OrvSvbrdfGGX";
    unsupported.compatibilityVersion = 9;
    unsupported.root.representationClass = "SVBRDF";
    plain.representations.push_back(unsupported);

    Representation svbrdf;
    svbrdf.description = L"GGX with everything";
    svbrdf.compatibilityClass = "OrvSvbrdfGGX";
    svbrdf.compatibilityVersion = 3;
    svbrdf.requiredFeatures = {{"CCNoRefract", 1}};
    svbrdf.widthPixel = 3;
    svbrdf.heightPixel = 2;
    svbrdf.widthMM = 30.0f;
    svbrdf.heightMM = 20.0f;
    Node& n = svbrdf.root;
    n.representationClass = "SVBRDF";
    n.specularModelType = "com.lumeq.GGXSpecularModel";
    n.specularModelVariant = "Walter2007";
    n.specularFresnelVariant = "SimpleFresnel";
    n.hasFresnelVariant = true;
    n.sheenModelType = "com.lumeq.CharlieSheenModel";
    n.hasSheen = true;
    n.energyCompensationVariant = "TabulatedAlbedos";
    n.transmissionModelType = "com.lumeq.NonRefractiveDiracTransmissionModel";
    n.hasTransmission = true;
    n.clearCoatTransmissionModelType = "com.lumeq.NonRefractiveDiracTransmissionModel";
    n.clearCoatTransmissionModelVariant = "DSPBR2020x";
    n.hasClearCoat = true;
    n.properties = {Property::makeFloat("ClearcoatIOR", 1.33f), Property::makeFloat3("Tint", 0.1f, 0.2f, 0.3f),
                    Property::makeInt("Count", -7), Property::makeBool("Flag", true),
                    Property::makeString("Note", "hello")};
    Texture diffuse = Texture::make("DiffuseColor", TextureKind::Color, 3, 2, 3, 30.0f, 20.0f);
    // 3×2×3 = 18 samples running from 0 to 0.85 in steps of 0.05, so each sample has a distinct
    // value.
    for (std::size_t i = 0; i < diffuse.samples.size(); ++i) diffuse.samples[i] = 0.05f * float(i);
    Texture lobe = Texture::make("SpecularLobe", TextureKind::Data, 3, 2, 2, 30.0f, 20.0f);
    // 12 samples running from -1.5 to 1.25 in steps of 0.25, negatives included.
    for (std::size_t i = 0; i < lobe.samples.size(); ++i) lobe.samples[i] = -1.5f + 0.25f * float(i);
    Texture volume = Texture::make("Height", TextureKind::Data, 2, 2, 1, 30.0f, 20.0f);
    volume.depth = 2;
    // 2×2 texels × 1 channel × depth 2 need exactly these 8 values.
    volume.samples = {1, 2, 3, 4, 5, 6, 7, 8};
    n.textures = {diffuse, lobe, volume};
    Node layer0;
    layer0.representationClass = "SVBSDF";
    layer0.transmissionModelType = "com.lumeq.GGXTransmissionModel";
    layer0.textures.push_back(Texture::make("IOR", TextureKind::Data, 1, 1, 1, 5.0f, 5.0f));
    Node layer1;
    layer1.representationClass = "SVBRDF";
    layer1.decodable = false;
    n.layers = {layer0, layer1};
    plain.representations.push_back(svbrdf);

    Material second;
    second.displayName = L"Second";
    second.representations.push_back(carPaintRepresentation());
    Representation volumetric;
    volumetric.description = L"spectral volume";
    volumetric.compatibilityClass = "OrvVolumetric";
    volumetric.compatibilityVersion = 1;
    volumetric.spectral = true;
    volumetric.cpuEvaluable = false;
    volumetric.root.representationClass = "Volumetric";
    Texture sigma = Texture::make("SigmaA", TextureKind::Spectral, 2, 1, 3, 10.0f, 10.0f);
    sigma.wavelengthsNm = {400.0f, 500.0f, 700.0f};
    // Two texels with one sample per wavelength give 2×3 = 6 values.
    sigma.samples = {1, 2, 4, 10, 20, 40};
    volumetric.root.textures.push_back(sigma);
    second.representations.push_back(volumetric);

    f.materials = {plain, second};
    return f;
}

std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t o) {
    // Little-endian: byte o holds the lowest 8 bits.
    return std::uint32_t(b[o]) | (std::uint32_t(b[o + 1]) << 8) | (std::uint32_t(b[o + 2]) << 16) |
           (std::uint32_t(b[o + 3]) << 24);
}

void writeU32(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void writeU64(std::vector<std::uint8_t>& b, std::size_t o, std::uint64_t v) {
    writeU32(b, o, std::uint32_t(v));
    writeU32(b, o + 4, std::uint32_t(v >> 32));
}

std::uint64_t indexOffset(const std::vector<std::uint8_t>& b) {
    // A 64-bit offset at bytes 16 to 23, read as two 32-bit halves with the low half first.
    return std::uint64_t(readU32(b, 16)) | (std::uint64_t(readU32(b, 20)) << 32);
}

void repairChecksums(std::vector<std::uint8_t>& b) {
    const std::uint64_t off = indexOffset(b);
    // The index size is the 64-bit field at bytes 24 to 31.
    const std::uint64_t size = std::uint64_t(readU32(b, 24)) | (std::uint64_t(readU32(b, 28)) << 32);
    // Rewritten only when the index lies inside the buffer; comparing size with b.size() - off
    // avoids the overflow that off + size could hit, and an out-of-range index keeps its old
    // checksum.
    if (off <= b.size() && size <= b.size() - off) writeU32(b, 32, orv::crc32(b.data() + off, std::size_t(size)));
    // The header checksum covers bytes 0 to 35, which include the index checksum just written, so
    // this step must run second.
    writeU32(b, 36, orv::crc32(b.data(), 36));
}

long findRecord(const std::vector<std::uint8_t>& b, const char tag[4]) {
    // Scans byte by byte from the index start, so a match inside record data also counts; the
    // bound keeps all four compared bytes inside b, and an offset past the end yields -1.
    for (std::size_t i = std::size_t(indexOffset(b)); i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], tag, 4) == 0) return long(i);
    return -1;
}

}  // namespace orvtest
