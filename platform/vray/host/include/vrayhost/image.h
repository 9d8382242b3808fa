// Float RGB images of the render host and their PNG output.
#pragma once

#include <vray/simd.h>

#include <string>
#include <vector>

namespace vrayhost {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;   // row-major, three floats per pixel

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3, 0.0f) {}
    VUtils::simd::Color3f at(int x, int y) const {
        const float* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return VUtils::simd::Color3f(p[0], p[1], p[2]);
    }
    float* pixel(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // Mean of every channel of every pixel.
    double mean() const;
    // Mean of one channel over a rectangle [x0, x1) x [y0, y1).
    double blockMean(int x0, int y0, int x1, int y1, int channel) const;
};

// Writes 8-bit sRGB (values clamped to [0, 1]); false with a reason in `error` on failure.
bool writePng(const Image& image, const std::string& path, std::string* error = nullptr);

} // namespace vrayhost
