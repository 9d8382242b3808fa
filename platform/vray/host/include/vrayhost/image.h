// Float RGB images of the render host and their PNG output.
#pragma once

#include <vray/simd.h>
#include <vrayhost/outputfiles.h>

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
    // Positive sizes and three floats for every pixel: what the writers accept.
    bool consistent() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
    // Mean of every channel of every pixel.
    double mean() const;
    // Mean of one channel over a rectangle [x0, x1) x [y0, y1).
    double blockMean(int x0, int y0, int x1, int y1, int channel) const;
};

// 8-bit RGB as stored in a PNG.
struct Rgb8Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;   // row-major, three per pixel
};

// The bytes of a PNG file of 8-bit sRGB of the values times 2^exposure (clamped to [0, 1]; NaN
// becomes 0), and of an OpenEXR file of linear 32-bit float R, G, B channels, the values
// unchanged. False with a reason in `error` (which names `path`) on failure.
bool encodePng(const Image& image, float exposure, const std::string& path, std::vector<unsigned char>& bytes,
               std::string* error = nullptr);
bool encodeExr(const Image& image, const std::string& path, std::vector<unsigned char>& bytes,
               std::string* error = nullptr);

// One image as one file, put in place with writeFileBytes, so a regular file at `path` is either
// the old file or the complete new one. False with a reason in `error` on failure. The files of
// one render go through OutputFiles together (renderoutputs.h).
bool writePng(const Image& image, const std::string& path, std::string* error = nullptr, float exposure = 0.0f);
bool writePng8(const Rgb8Image& image, const std::string& path, std::string* error = nullptr);
bool writeExr(const Image& image, const std::string& path, std::string* error = nullptr);

// Inputs must be regular files: a FIFO, a directory or a device is refused at once.
bool readPng8(const std::string& path, Rgb8Image& out, std::string* error = nullptr);
// R, G and B of an OpenEXR file as floats (a missing channel reads 0).
bool readExr(const std::string& path, Image& out, std::string* error = nullptr);

// Faults of a finished render: non-finite values (EXR) and frames without any light.
struct ImageCheck {
    size_t nonFinite = 0;    // NaN or infinite values
    bool black = false;      // no value above the threshold
};
// A PNG is black when no byte exceeds `kBlackPngByte`; an EXR when no value exceeds 1e-4.
constexpr int kBlackPngByte = 3;
ImageCheck checkImage(const Image& linear);
ImageCheck checkImage(const Rgb8Image& png);

} // namespace vrayhost
