// Opens a car-paint fixture and holds its CPU decoder and sampler.
#pragma once

#include "Fixtures.h"

#include <array>
#include <cmath>
#include <random>

namespace orvtest {

struct Vec {
    float x, y, z;
};

// Unit vector about +z; the max keeps sin²θ from going negative when cosTheta rounds just past ±1.
inline Vec sphericalDirection(float cosTheta, float phi) {
    const float s = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    return {s * std::cos(phi), s * std::sin(phi), cosTheta};
}

class CarPaintHarness {
public:
    // Writes a file with one material and one representation, then opens it; any failed step
    // returns early and leaves decoder_ or sampler_ null, so callers must check ok() before
    // calling decoder() or sampler().
    explicit CarPaintHarness(const orv::writer::Representation& rep, const char* name = "carpaint.orv",
                             const char* space = "Rec709,E")
        : file_(name) {
        orv::writer::Material m;
        m.representations.push_back(rep);
        file_.write(orv::writer::File{{m}, 0});
        handle_.file = dec::orvOpenFileW(file_.widePath().c_str(), false, true);
        if (!handle_.file) return;
        rep_ = dec::orvGetRepresentation(dec::orvGetMaterial(handle_.file, 0), 0);
        decoder_ = dec::CPUDecoder::create(rep_, space, 1, nullptr, nullptr);
        if (decoder_) sampler_ = dec::Sampler::create(rep_, decoder_, nullptr, nullptr);
    }
    ~CarPaintHarness() {
        // The sampler goes before the decoder it was created with; afterwards handle_ closes the
        // file and then file_ deletes it, by reverse member order.
        if (sampler_) sampler_->destroy();
        if (decoder_) decoder_->destroy();
    }
    bool ok() const { return decoder_ && sampler_; }
    const dec::CPUDecoder& decoder() const { return *decoder_; }
    const dec::Sampler& sampler() const { return *sampler_; }
    dec::OrvRepresentationHandle representation() const { return rep_; }

    // Value (BRDF times cos(theta_i)) for light along wi and viewer along wo.
    std::array<float, 3> eval(const Vec& wi, const Vec& wo, const float uv[2]) const {
        std::array<float, 3> v{};
        // The lobe pointer and trailing arguments are null or 0, so only the summed value is
        // filled.
        decoder_->eval(v.data(), nullptr, &wi.x, &wo.x, uv, nullptr, 0);
        return v;
    }

private:
    TempFile file_;
    FileCloser handle_;
    dec::OrvRepresentationHandle rep_ = nullptr;
    dec::CPUDecoder* decoder_ = nullptr;
    dec::Sampler* sampler_ = nullptr;
};

}  // namespace orvtest
