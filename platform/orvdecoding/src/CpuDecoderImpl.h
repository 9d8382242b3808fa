// The concrete CPUDecoder, visible to the sampler so that it can share the model.
#pragma once

#include "SurfaceModel.h"

#include <OrvDecoding/OrvDecoding.h>

namespace orv {
namespace decoding {
namespace v1_9 {

// True when all n values are finite: x - x is 0 for a finite x and NaN otherwise, so the
// sum is NaN exactly when one of them is not finite (one comparison instead of n).
inline bool allFinite(const float* v, int n) {
    float z = 0.0f;
    for (int i = 0; i < n; ++i) z += v[i] - v[i];
    return z == z;
}

class CpuDecoderImpl final : public CPUDecoder {
public:
    explicit CpuDecoderImpl(std::shared_ptr<const detail::SurfaceModel> model);

    void destroy() override;
    bool eval(float* value, float* lobes, const float* dir1, const float* dir2, const float* uv, const float* uvFootprint,
              int flags) const override;
    float getWidthMM() const override { return model_->widthMM; }
    float getHeightMM() const override { return model_->heightMM; }
    int getWidthPixel() const override { return model_->widthPixel; }
    int getHeightPixel() const override { return model_->heightPixel; }

    const std::shared_ptr<const detail::SurfaceModel>& model() const { return model_; }

private:
    ~CpuDecoderImpl() override;
    std::shared_ptr<const detail::SurfaceModel> model_;
};

}  // namespace v1_9
}  // namespace decoding
}  // namespace orv
