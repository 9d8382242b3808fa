/*
 * Sets up the decoding library's car-paint sample material for tests. The constructor writes the
 * generated sample to a temporary file, opens it, then builds a CPU decoder and a sampler on the
 * first representation of its first material, throwing on any failed step. The destructor tears
 * these down in reverse order.
 */
#include "CarPaintSample.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <OrvDecoding/OrvWriter.h>
#include <SampleMaterials.h>
#include <gtest/gtest.h>

namespace orv_test {

namespace dec = orv::decoding::v1_9;

CarPaintSample::CarPaintSample() {
    std::string path;
    for (orv::samples::Sample& s : orv::samples::makeSampleMaterials(16)) {
        if (s.fileName != "car_paint.orv") continue;
        // The process id keeps parallel test processes from overwriting each other's file in the
        // shared temp directory.
        path = testing::TempDir() + "orv_car_paint_" + std::to_string(::getpid()) + ".orv";
        orv::writer::writeFile(s.file, path);
    }
    if (path.empty()) throw std::runtime_error("the decoding library has no car-paint sample");
    const std::wstring wide(path.begin(), path.end());
    file_ = dec::orvOpenFileW(wide.c_str(), false, true);
    // The file is removed before the open result is checked, so it is deleted even when opening
    // fails.
    std::remove(path.c_str());  // read whole at open
    if (!file_) throw std::runtime_error(std::string("cannot open the sample: ") + dec::orvGetLastErrorText());
    dec::OrvRepresentationHandle rep = dec::orvGetRepresentation(dec::orvGetMaterial(file_, 0), 0);
    cpu_ = dec::CPUDecoder::create(rep, "sRGB,E", 1, nullptr, nullptr);
    if (!cpu_) throw std::runtime_error(std::string("no CPU decoder: ") + dec::orvGetLastErrorText());
    sampler_ = dec::Sampler::create(rep, cpu_, nullptr, nullptr);
    if (!sampler_) throw std::runtime_error(std::string("no sampler: ") + dec::orvGetLastErrorText());
}

// The sampler is created from cpu_, so it is destroyed before the decoder.
CarPaintSample::~CarPaintSample() {
    if (sampler_) sampler_->destroy();
    if (cpu_) cpu_->destroy();
    dec::orvCloseFile(&file_);
}

const CarPaintSample& carPaintSample() {
    // The function-local static is built on the first call only; if its constructor throws, the
    // next call tries again.
    static CarPaintSample sample;
    return sample;
}

}  // namespace orv_test
