// What a CPUDecoder evaluates: the paint parameters at a surface coordinate,
// either uniform (car paint) or looked up from parameter textures (SVBRDF
// kinds). Immutable once built; the decoder and its sampler share it.
#pragma once

#include "ColorMath.h"
#include "FileModel.h"
#include "SettledPaint.h"

#include <memory>
#include <vector>

namespace orv {
namespace detail {

// A parameter texture, owned, looked up at the nearest texel with wrapping.
struct ParamTexture {
    std::uint32_t width = 0, height = 0, channels = 0;
    std::vector<float> samples;

    bool empty() const { return samples.empty(); }
    // Channel c (clamped to the last one) at coordinate (u, v) in [0, 1) wrapped.
    float at(float u, float v, std::uint32_t c) const;
};

struct SurfaceModel {
    const decoding::v1_9::OrvRepresentation* representation = nullptr;  // identity only, never dereferenced later
    paint::PaintParams uniform;  // car paint, and the defaults of the textured kinds
    ParamTexture diffuse, specular, roughness;
    bool textured = false;
    color::Mat3 toOutput = color::identity();  // representation space -> requested space
    bool outputIsIdentity = true;
    float widthMM = 1, heightMM = 1;
    int widthPixel = 0, heightPixel = 0;

    paint::PaintTerms uniformTerms;  // of `uniform`, found once
    paint::SettledPaint settled;     // `uniform` settled, colours in the requested space (untextured only)

    // Sanitised parameters at a surface coordinate (non-finite coordinates count as 0).
    paint::PaintParams paramsAt(const float* uv) const;

    // f(params, terms) at a surface coordinate (finite): a uniform paint's own, not copied.
    template <class F>
    auto withParamsAt(const float* uv, F&& f) const {
        if (!textured) return f(uniform, uniformTerms);
        const paint::PaintParams p = paramsAt(uv);
        return f(p, paint::paintTerms(p));
    }
};

// Builds the model of a representation; throws FormatError / invalid_argument.
std::shared_ptr<const SurfaceModel> buildSurfaceModel(const decoding::v1_9::OrvRepresentation& rep,
                                                      const std::string& colorSpace);

}  // namespace detail
}  // namespace orv
