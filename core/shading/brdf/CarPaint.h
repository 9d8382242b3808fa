// Car-paint lobe: the decoding library evaluates and samples the material; this model
// converts the surface coordinate into the library's (millimetres over the material's
// size) and the library's per-band result into RGB.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <Eigen/Core>
#include <OrvDecoding/OrvDecoding.h>
#include <vray/simd.h>

#include "brdf/HemisphereSampling.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

// The decoder result lives on the stack; spectral materials have 31 bands.
constexpr std::size_t kMaxDecoderChannels = 64;

// 1 / size, or 1 for a size that is not positive.
inline float inverseSizeOrOne(float sizeMM) { return sizeMM > 0.0f ? 1.0f / sizeMM : 1.0f; }

template <class V, class C, class F>
class OrvDecoderBRDFT final : public OrvBRDFModelT<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;
    using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

    // spectralToRgb: one row per spectral band, three columns; no rows for an RGB
    // material. Throws std::invalid_argument for a missing decoder or a matrix the
    // model cannot apply.
    OrvDecoderBRDFT(const orv::decoding::v1_9::CPUDecoder* cpuDecoder, const orv::decoding::v1_9::Sampler* sampler,
                    const Matrix& spectralToRgb)
        : cpuDecoder(cpuDecoder), sampler(sampler) {
        if (!cpuDecoder) throw std::invalid_argument("car-paint model needs a CPU decoder");
        uScale = inverseSizeOrOne(cpuDecoder->getWidthMM());
        vScale = inverseSizeOrOne(cpuDecoder->getHeightMM());
        isSpectral = spectralToRgb.rows() > 0;
        if (isSpectral) {
            if (spectralToRgb.cols() != 3)
                throw std::invalid_argument("spectral-to-RGB matrix must have three columns");
            if (std::size_t(spectralToRgb.rows()) > kMaxDecoderChannels)
                throw std::invalid_argument("spectral-to-RGB matrix has more bands than the car-paint model supports");
        }
        this->spectralToRgb = spectralToRgb;
        channelCount = isSpectral ? std::uint64_t(spectralToRgb.rows()) : 3u;
    }

    // One decoder result as RGB: the values themselves, or the row of band values
    // times the spectral-to-RGB matrix.
    C toRgb(const float* values) const {
        if (!isSpectral) return C(values[0], values[1], values[2]);
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        for (Eigen::Index i = 0; i < spectralToRgb.rows(); ++i)
            for (int j = 0; j < 3; ++j) rgb[j] += values[i] * spectralToRgb(i, j);
        return C(rgb[0], rgb[1], rgb[2]);
    }

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& /*fresnel*/, F& pdf) const override {
        const float uv[2] = {uScale * params->uv[0], vScale * params->uv[1]};
        const float woA[3] = {wo.x, wo.y, wo.z};
        const float wiA[3] = {wi.x, wi.y, wi.z};
        pdf = sampler ? sampler->pdf(wiA, woA, uv) : cosineHemispherePdf(wi.z);
        result = evaluate(wiA, woA, uv);
    }

    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const float uv[2] = {uScale * params->uv[0], vScale * params->uv[1]};
        const float woA[3] = {wo.x, wo.y, wo.z};
        float wiA[3] = {0.0f, 0.0f, 0.0f};
        if (sampler) {
            pdf = sampler->sample(u, woA, uv, wiA);
        } else {
            float density = 0.0f;
            const V d = sampleCosineHemisphere<V>(u[0], u[1], density);
            wiA[0] = d.x;
            wiA[1] = d.y;
            wiA[2] = d.z;
            pdf = density;
        }
        // A zero density is a rejected sample (its weight would not be finite), and the
        // decoder's value below the horizon is zero: neither asks the decoder.
        weight = pdf > 0.0f && wiA[2] > 0.0f ? evaluate(wiA, woA, uv) * (1.0f / pdf) : C(0.0f);
        fresnel = C(0.0f);
        direction = V(wiA[0], wiA[1], wiA[2]);
    }

    void albedo(C& result, const Params* /*params*/, const V& /*wo*/, const V& /*wi*/) const override {
        result = C(0.0f);
    }

    const orv::decoding::v1_9::CPUDecoder* cpuDecoder;
    const orv::decoding::v1_9::Sampler* sampler;
    float uScale = 1.0f;
    float vScale = 1.0f;
    bool isSpectral = false;
    std::uint64_t channelCount = 3;
    Matrix spectralToRgb;

private:
    C evaluate(const float* wi, const float* wo, const float* uv) const {
        // Only the channels the decoder answers are read: only they are cleared (zeros
        // without a call).
        if (!isSpectral) {
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            cpuDecoder->eval(rgb, nullptr, wi, wo, uv, nullptr, 0);
            return C(rgb[0], rgb[1], rgb[2]);
        }
        float values[kMaxDecoderChannels];
        std::fill_n(values, channelCount, 0.0f);
        cpuDecoder->eval(values, nullptr, wi, wo, uv, nullptr, 0);
        return toRgb(values);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::OrvDecoderBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
