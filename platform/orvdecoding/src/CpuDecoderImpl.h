// The concrete CPUDecoder, visible to the sampler so that it can share the model.
#pragma once

#include "SurfaceModel.h"

#include <OrvDecoding/OrvDecoding.h>

namespace orv {
namespace decoding {
namespace v1_9 {

// Finiteness of directions by one comparison: x - x is 0 for a finite x and NaN otherwise,
// so the sum is NaN exactly when a component is not finite.
inline bool finiteDirection(const float* d) {
    const float z = (d[0] - d[0]) + (d[1] - d[1]) + (d[2] - d[2]);
    return z == z;
}
inline bool finiteDirections(const float* a, const float* b) {
    const float z = (a[0] - a[0]) + (a[1] - a[1]) + (a[2] - a[2]) + (b[0] - b[0]) + (b[1] - b[1]) + (b[2] - b[2]);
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
