/*
 * Builds small material files with the writer library in a private temporary directory, and
 * reports how many decoding-library objects are still alive. TempDir makes a unique directory with
 * mkdtemp and removes it with all its contents when destroyed; write and writeBytes put files in
 * it and answer their full paths as wide strings. texture and constantTexture fill sample buffers
 * that svbrdf, carPaint and volumetric place in representations, and singleMaterial wraps one
 * representation in a one-material file. live turns the library's global created and destroyed
 * counters into counts of objects still alive, so a test can compare a snapshot taken before with
 * one taken after.
 */
#include "OrvFixtures.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fixtures {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer that
    // ends in those six characters; &pattern[0] gives it.
    std::string pattern = (boost::filesystem::temp_directory_path() / "orv-materialdata-XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors go into an error_code that is then ignored, so the destructor never throws, even when
    // some contents cannot be removed.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

// Each char becomes one wchar_t of the same value, so the result is right for ASCII text;
// multi-byte UTF-8 sequences are not decoded.
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring TempDir::wpath() const { return widen(path_); }

std::wstring TempDir::write(const w::File& file, const std::string& name) const {
    const std::string full = path_ + "/" + name;
    w::writeFile(file, full);
    return widen(full);
}

std::wstring TempDir::writeBytes(const std::string& bytes, const std::string& name) const {
    const std::string full = path_ + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the path is returned; a failed write is not reported.
    std::ofstream(full, std::ios::binary) << bytes;
    return widen(full);
}

w::Texture texture(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   const std::function<float(std::size_t)>& value, float widthMM, float heightMM,
                   w::TextureKind kind) {
    w::Texture t = w::Texture::make(name, kind, width, height, channels, widthMM, heightMM);
    // value is called once per sample, in index order, for as many samples as Texture::make
    // allocated.
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
        t.samples[i] = value(i);
    }
    // A spectral texture gets one wavelength per channel, taken from the start of the 31-band
    // list; with 3 channels these are 400, 410 and 420 nm.
    if (kind == w::TextureKind::Spectral) {
        t.wavelengthsNm = wavelengths31();
        t.wavelengthsNm.resize(channels);
    }
    return t;
}

w::Texture constantTexture(const std::string& name, std::uint32_t channels, const std::vector<float>& texel,
                           std::uint32_t width, std::uint32_t height) {
    // The texel repeats across the samples: with texel {a, b, c}, sample 4 gets texel[4 % 3],
    // which is b.
    return texture(name, width, height, channels, [&](std::size_t i) { return texel[i % texel.size()]; });
}

w::Representation svbrdf(const std::string& specularModel) {
    w::Representation r;
    r.description = L"SVBRDF fixture";
    r.compatibilityClass = "OrvSvbrdfGGX";
    r.compatibilityVersion = 1;
    r.colorSpace = "sRGB,E";
    r.widthPixel = 2;
    r.heightPixel = 2;
    r.widthMM = 10.0f;
    r.heightMM = 10.0f;
    r.root.representationClass = "SVBRDF";
    r.root.specularModelType = specularModel;
    // Every texture uses constantTexture's default size of 2 by 2, the same as widthPixel and
    // heightPixel.
    r.root.textures.push_back(constantTexture("DiffuseColor", 3, {0.2f, 0.4f, 0.6f}));
    r.root.textures.push_back(constantTexture("SpecularColor", 3, {0.05f, 0.05f, 0.05f}));
    r.root.textures.push_back(constantTexture("SpecularLobe", 2, {0.3f, 0.5f}));
    return r;
}

w::Representation carPaint() {
    w::Representation r;
    r.description = L"car paint fixture";
    r.compatibilityClass = "OrvCarPaint2";
    r.compatibilityVersion = 2;
    r.colorSpace = "sRGB,E";
    r.widthPixel = 64;
    r.heightPixel = 32;
    r.widthMM = 20.0f;
    r.heightMM = 10.0f;
    r.root.representationClass = "CarPaint2";
    // The property names come from the writer's car-paint constants, so the evaluator finds them
    // under the names it reads.
    r.root.properties.push_back(w::Property::makeFloat3(w::carpaint::kBaseColor, 0.6f, 0.1f, 0.1f));
    r.root.properties.push_back(w::Property::makeFloat3(w::carpaint::kFlakeColor, 0.8f, 0.8f, 0.8f));
    r.root.properties.push_back(w::Property::makeFloat(w::carpaint::kFlakeRoughness, 0.3f));
    r.root.properties.push_back(w::Property::makeFloat(w::carpaint::kFlakeWeight, 0.3f));
    r.root.properties.push_back(w::Property::makeFloat(w::carpaint::kClearcoatRoughness, 0.05f));
    r.root.properties.push_back(w::Property::makeFloat(w::carpaint::kClearcoatIOR, 1.5f));
    r.root.textures.push_back(constantTexture("ClearcoatNormal", 3, {0.0f, 0.0f, 1.0f}));
    r.root.textures.push_back(constantTexture("DiffuseColor", 3, {0.5f, 0.5f, 0.5f}));  // not a car-paint slot
    return r;
}

w::Representation volumetric(bool spectral, const std::vector<float>& sigmaA, const std::vector<float>& sigmaS) {
    w::Representation r;
    r.description = L"volumetric fixture";
    r.compatibilityClass = "OrvVolumetric";
    r.compatibilityVersion = 1;
    r.colorSpace = "sRGB,E";
    r.spectral = spectral;
    // A volumetric representation claims neither CPU evaluation nor a sampler.
    r.cpuEvaluable = false;
    r.samplerAvailable = false;
    r.root.representationClass = "Volumetric";
    const w::TextureKind kind = spectral ? w::TextureKind::Spectral : w::TextureKind::Data;
    // An empty vector leaves that texture out, so tests can build a medium without absorption or
    // without scattering; a non-empty one becomes one texel with one channel per entry.
    if (!sigmaA.empty()) {
        const auto n = static_cast<std::uint32_t>(sigmaA.size());
        r.root.textures.push_back(texture("SigmaA", 1, 1, n, [&](std::size_t i) { return sigmaA[i]; }, 10, 10, kind));
    }
    if (!sigmaS.empty()) {
        const auto n = static_cast<std::uint32_t>(sigmaS.size());
        r.root.textures.push_back(texture("SigmaS", 1, 1, n, [&](std::size_t i) { return sigmaS[i]; }, 10, 10, kind));
    }
    r.root.textures.push_back(constantTexture("PhaseFuncG", 1, {0.2f}));
    return r;
}

w::File singleMaterial(const w::Representation& representation, const std::wstring& displayName) {
    w::File file;
    w::Material material;
    material.displayName = displayName;
    material.representations.push_back(representation);
    file.materials.push_back(material);
    return file;
}

Live live() {
    const auto c = orv::decoding::v1_9::orvGetCounters();
    Live l;
    // The library counters only ever grow, so created minus destroyed gives what is alive now;
    // tests compare two snapshots instead of expecting zero.
    l.files = c.filesOpened - c.filesClosed;
    l.textureDecoders = c.textureDecodersCreated - c.textureDecodersDestroyed;
    l.cpuDecoders = c.cpuDecodersCreated - c.cpuDecodersDestroyed;
    l.samplers = c.samplersCreated - c.samplersDestroyed;
    return l;
}

std::ostream& operator<<(std::ostream& out, const Live& l) {
    return out << "{files " << l.files << ", texture decoders " << l.textureDecoders << ", CPU decoders "
               << l.cpuDecoders << ", samplers " << l.samplers << "}";
}

std::int64_t filesOpened() { return orv::decoding::v1_9::orvGetCounters().filesOpened; }
std::int64_t textureDecodersCreated() { return orv::decoding::v1_9::orvGetCounters().textureDecodersCreated; }

std::vector<float> wavelengths31() {
    std::vector<float> nm;
    // 31 values: 400 nm plus 10 nm steps up to 700 nm.
    for (int i = 0; i <= 30; ++i) nm.push_back(400.0f + 10.0f * static_cast<float>(i));
    return nm;
}

} // namespace fixtures
