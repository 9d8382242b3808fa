/*
 * Evaluates a decoded paint surface on the CPU. CPUDecoder::create checks its arguments, reports
 * progress before and after building a shared surface model, and wraps that model in a
 * CpuDecoderImpl whose eval answers one point query per call. Uniform paints take a precomputed
 * settled path that is already in the requested space. Textured paints look up their parameters at
 * the UV, evaluate the paint and convert the result through the model's output matrix. The
 * constructor and destructor bump diagnostic counters, and destroy deletes the object.
 */
#include "CpuDecoderImpl.h"

#include "Diagnostics.h"

#include <cmath>

namespace orv {
namespace decoding {
namespace v1_9 {
namespace {

// Row-vector product as in ColorMath, out[k] = in[0]·t[k] + in[1]·t[3+k] + in[2]·t[6+k]; an
// identity output matrix skips the multiply.
void toOutput(const detail::SurfaceModel& m, const float in[3], float* out) {
    if (m.outputIsIdentity) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        return;
    }
    const auto& t = m.toOutput;
    for (int k = 0; k < 3; ++k) out[k] = float(in[0] * t[k] + in[1] * t[3 + k] + in[2] * t[6 + k]);
}

// The coat's slot stays 0: the coat reflects in the renderer, not here.
void writeLobes(const float flake[3], const float base[3], float* lobes) {
    for (int k = 0; k < 3; ++k) {
        lobes[k] = 0.0f;
        lobes[3 + k] = flake[k];
        lobes[6 + k] = base[k];
    }
}

// Parameters looked up per call; kept out of the uniform paint's path.
__attribute__((noinline)) bool evalTextured(const detail::SurfaceModel& m, float* value, float* lobes,
                                            const float* dir1, const float* dir2, const float* uv) {
    const paint::Vec3 wi{dir1[0], dir1[1], dir1[2]}, wo{dir2[0], dir2[1], dir2[2]};
    // A non-finite UV coordinate is looked up at 0 instead of being passed to paramsAt.
    const float coord[2] = {std::isfinite(uv[0]) ? uv[0] : 0.0f, std::isfinite(uv[1]) ? uv[1] : 0.0f};
    const paint::PaintParams p = m.paramsAt(coord);
    const paint::PaintValue v = paint::evalPaint(p, paint::paintTerms(p), wi, wo);
    // The value converts the summed lobes once, and the lobes are converted separately only when
    // the caller asks for them.
    const float sum[3] = {v.flake[0] + v.base[0], v.flake[1] + v.base[1], v.flake[2] + v.base[2]};
    toOutput(m, sum, value);
    if (lobes) {
        float flake[3], base[3];
        toOutput(m, v.flake, flake);
        toOutput(m, v.base, base);
        writeLobes(flake, base, lobes);
    }
    return true;
}

}  // namespace

CpuDecoderImpl::CpuDecoderImpl(std::shared_ptr<const detail::SurfaceModel> model) : model_(std::move(model)) {
    detail::counters().cpuDecodersCreated++;
}

CpuDecoderImpl::~CpuDecoderImpl() { detail::counters().cpuDecodersDestroyed++; }

void CpuDecoderImpl::destroy() { delete this; }

bool CpuDecoderImpl::eval(float* value, float* lobes, const float* dir1, const float* dir2, const float* uv,
                          const float* uvFootprint, int flags) const {
    (void)uvFootprint;  // point evaluation only: the paint has no texture detail to filter
    if (!value) return false;
    // Rejected input, including any nonzero flags, zeroes the value and all nine lobe slots before
    // returning false, so the outputs are defined on failure too.
    if (!dir1 || !dir2 || !uv || flags != 0 || !finiteDirections(dir1, dir2)) {
        value[0] = value[1] = value[2] = 0.0f;
        if (lobes)
            for (int i = 0; i < 9; ++i) lobes[i] = 0.0f;
        return false;
    }
    const detail::SurfaceModel& m = *model_;
    if (m.textured) return evalTextured(m, value, lobes, dir1, dir2, uv);
    // Settled in the requested space: nothing to look up or convert.
    const paint::Vec3 wi{dir1[0], dir1[1], dir1[2]}, wo{dir2[0], dir2[1], dir2[2]};
    const paint::LobeWeights w = paint::lobeWeights(m.settled, wi, wo);
    // The value needs only the lobe weights times the settled per-channel scales; the full paint
    // evaluation below runs only when lobes are requested.
    for (int k = 0; k < 3; ++k) value[k] = w.flake * m.settled.flakeScale[k] + w.base * m.settled.baseScale[k];
    if (lobes) {
        const paint::PaintValue v = paint::evalPaint(m.settled, wi, wo);
        writeLobes(v.flake, v.base, lobes);
    }
    return true;
}

CPUDecoder* CPUDecoder::create(OrvRepresentationHandle rep, const char* colorSpace, int threadCount,
                               OrvProgressCallback progress, void* user) {
    // The lambda reports failures by throwing, and nullptr is the fallback result handed to
    // detail::guarded.
    return detail::guarded("CPUDecoder::create", static_cast<CPUDecoder*>(nullptr), [&]() -> CPUDecoder* {
        if (!rep) throw std::invalid_argument("null representation");
        if (!colorSpace) throw std::invalid_argument("null colour space");
        if (threadCount < 1) throw std::invalid_argument("thread count must be at least 1");
        // A progress callback returning false cancels, checked both before and after the model is
        // built.
        if (progress && !progress(0.0f, user)) throw std::runtime_error("cancelled");
        auto model = detail::buildSurfaceModel(*rep, colorSpace);
        if (progress && !progress(1.0f, user)) throw std::runtime_error("cancelled");
        // The caller releases this object through destroy(), which deletes it.
        return new CpuDecoderImpl(std::move(model));
    });
}

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
