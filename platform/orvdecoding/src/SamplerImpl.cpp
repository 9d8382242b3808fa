// Sampler: importance sampling of the same model a CPUDecoder evaluates.
#include "CpuDecoderImpl.h"
#include "Diagnostics.h"

#include <cmath>

namespace orv {
namespace decoding {
namespace v1_9 {
namespace {

class SamplerImpl final : public Sampler {
public:
    explicit SamplerImpl(std::shared_ptr<const detail::SurfaceModel> model) : model_(std::move(model)) {
        detail::counters().samplersCreated++;
    }

    void destroy() override { delete this; }

    float sample(const float* u, const float* dir2, const float* uv, float* dir1) const override {
        if (!dir1) return 0.0f;
        dir1[0] = dir1[1] = 0.0f;
        dir1[2] = 1.0f;
        if (!u || !dir2 || !uv || !finiteDirection(dir2)) return 0.0f;
        const paint::Vec3 wo{dir2[0], dir2[1], dir2[2]};
        if (model_->textured) return sampleTextured(u, wo, uv, dir1);
        paint::Vec3 wi;
        return answered(paint::samplePaint(model_->settled, u[0], u[1], wo, wi), wi, dir1);
    }

    float pdf(const float* dir1, const float* dir2, const float* uv) const override {
        if (!dir1 || !dir2 || !uv || !finiteDirections(dir1, dir2)) return 0.0f;
        const paint::Vec3 wi{dir1[0], dir1[1], dir1[2]}, wo{dir2[0], dir2[1], dir2[2]};
        return model_->textured ? pdfTextured(wi, wo, uv) : paint::pdfPaint(model_->settled, wi, wo);
    }

private:
    ~SamplerImpl() override { detail::counters().samplersDestroyed++; }

    // A drawn direction and its density as the caller receives them: the direction only where
    // the density is positive. Each path writes its own direction from where it found it, so
    // that the copy never reads back, in one wider load, lanes it has just stored one by one.
    static float answered(float pdf, const paint::Vec3& wi, float* dir1) {
        if (!(pdf > 0.0f)) return 0.0f;
        dir1[0] = wi.x;
        dir1[1] = wi.y;
        dir1[2] = wi.z;
        return pdf;
    }

    // Parameters looked up per call; kept out of the uniform paint's path.
    __attribute__((noinline)) float sampleTextured(const float* u, const paint::Vec3& wo, const float* uv,
                                                   float* dir1) const {
        return withParamsAt(uv, [&](const paint::PaintParams& p, const paint::PaintTerms& t) {
            paint::Vec3 wi;
            return answered(paint::samplePaint(p, t, u[0], u[1], wo, wi), wi, dir1);
        });
    }
    __attribute__((noinline)) float pdfTextured(const paint::Vec3& wi, const paint::Vec3& wo, const float* uv) const {
        return withParamsAt(uv, [&](const paint::PaintParams&, const paint::PaintTerms& t) {
            return paint::pdfPaint(t, wi, wo);
        });
    }

    template <class F>
    float withParamsAt(const float* uv, F&& f) const {
        const float coord[2] = {std::isfinite(uv[0]) ? uv[0] : 0.0f, std::isfinite(uv[1]) ? uv[1] : 0.0f};
        return model_->withParamsAt(coord, f);
    }

    std::shared_ptr<const detail::SurfaceModel> model_;
};

}  // namespace

Sampler* Sampler::create(OrvRepresentationHandle rep, const CPUDecoder* decoder, OrvProgressCallback progress,
                         void* user) {
    return detail::guarded("Sampler::create", static_cast<Sampler*>(nullptr), [&]() -> Sampler* {
        if (!rep) throw std::invalid_argument("null representation");
        if (!decoder) throw std::invalid_argument("null CPU decoder");
        const auto* impl = dynamic_cast<const CpuDecoderImpl*>(decoder);
        if (!impl || impl->model()->representation != rep)
            throw std::invalid_argument("the CPU decoder belongs to another representation");
        if (!rep->has(format::kRepSamplerAvailable)) throw std::runtime_error("the representation offers no sampler");
        if (progress && !progress(1.0f, user)) throw std::runtime_error("cancelled");
        return new SamplerImpl(impl->model());
    });
}

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
