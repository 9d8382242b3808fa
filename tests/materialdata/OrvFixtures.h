// Small material files written with the decoding library's writer into a per-test
// temporary directory, and the library's object counters as "what is still alive".
#pragma once

#include <OrvDecoding/OrvDecoding.h>
#include <OrvDecoding/OrvWriter.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fixtures {

namespace w = orv::writer;

constexpr const char* kGGX = "com.lumeq.GGXSpecularModel";
constexpr const char* kWard = "com.lumeq.WardSpecularModel";
constexpr const char* kCharlie = "com.lumeq.CharlieSheenModel";
constexpr const char* kNonRefractiveDirac = "com.lumeq.NonRefractiveDiracTransmissionModel";
constexpr const char* kRefractiveDirac = "com.lumeq.RefractiveDiracTransmissionModel";
constexpr const char* kGGXTransmission = "com.lumeq.GGXTransmissionModel";

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::wstring wpath() const;
    // Writes the file under `name` and answers its full path.
    std::wstring write(const w::File& file, const std::string& name) const;
    // Writes raw bytes (for files the reader must refuse).
    std::wstring writeBytes(const std::string& bytes, const std::string& name) const;

private:
    std::string path_;
};

std::wstring widen(const std::string& ascii);

// A texture whose sample i is value(i); `kind` Data unless said otherwise.
w::Texture texture(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   const std::function<float(std::size_t)>& value, float widthMM = 10.0f, float heightMM = 10.0f,
                   w::TextureKind kind = w::TextureKind::Data);
w::Texture constantTexture(const std::string& name, std::uint32_t channels, const std::vector<float>& texel,
                           std::uint32_t width = 2, std::uint32_t height = 2);

// A GGX SVBRDF with diffuse, specular and lobe textures.
w::Representation svbrdf(const std::string& specularModel = kGGX);
// A car paint with the evaluator's properties.
w::Representation carPaint();
// A volumetric medium; spectral ones carry 31 bands 400..700 nm.
w::Representation volumetric(bool spectral, const std::vector<float>& sigmaA, const std::vector<float>& sigmaS);

w::File singleMaterial(const w::Representation& representation, const std::wstring& displayName = L"Fixture");

// Decoding-library objects currently alive (created minus destroyed, opened minus closed).
struct Live {
    std::int64_t files = 0;
    std::int64_t textureDecoders = 0;
    std::int64_t cpuDecoders = 0;
    std::int64_t samplers = 0;
    bool operator==(const Live& o) const {
        return files == o.files && textureDecoders == o.textureDecoders && cpuDecoders == o.cpuDecoders
            && samplers == o.samplers;
    }
};
Live live();
std::ostream& operator<<(std::ostream& out, const Live& l);
std::int64_t filesOpened();
std::int64_t textureDecodersCreated();

std::vector<float> wavelengths31();

} // namespace fixtures
