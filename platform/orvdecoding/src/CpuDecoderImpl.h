// The concrete CPUDecoder, visible to the sampler so that it can share the model.
#pragma once

#include "SurfaceModel.h"

#include <OrvDecoding/OrvDecoding.h>

namespace orv {
namespace decoding {
namespace v1_9 {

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
