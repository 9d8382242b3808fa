// The decoding library's car-paint sample, opened once per test program.
#pragma once

#include <OrvDecoding/OrvDecoding.h>

namespace orv_test {

class CarPaintSample {
public:
    CarPaintSample();  // throws std::runtime_error when the library cannot provide it
    ~CarPaintSample();
    CarPaintSample(const CarPaintSample&) = delete;
    CarPaintSample& operator=(const CarPaintSample&) = delete;

    const orv::decoding::v1_9::CPUDecoder* cpu() const { return cpu_; }
    const orv::decoding::v1_9::Sampler* sampler() const { return sampler_; }

private:
    orv::decoding::v1_9::OrvFileHandle file_ = nullptr;
    orv::decoding::v1_9::CPUDecoder* cpu_ = nullptr;
    orv::decoding::v1_9::Sampler* sampler_ = nullptr;
};

// The shared instance.
const CarPaintSample& carPaintSample();

}  // namespace orv_test
