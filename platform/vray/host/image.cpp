#include <vrayhost/image.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vrayhost {

double Image::mean() const {
    if (rgb.empty()) return 0.0;
    double s = 0.0;
    for (float v : rgb) s += v;
    return s / double(rgb.size());
}

double Image::blockMean(int x0, int y0, int x1, int y1, int channel) const {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(width, x1);
    y1 = std::min(height, y1);
    if (x1 <= x0 || y1 <= y0 || channel < 0 || channel > 2) return 0.0;
    double s = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) s += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)];
    return s / double((x1 - x0) * (y1 - y0));
}

namespace {

unsigned char toSrgb8(float linear) {
    if (!(linear > 0.0f)) return 0;   // also NaN
    if (linear >= 1.0f) return 255;
    const float v = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

} // namespace

namespace {

// libpng reports errors by longjmp: this function holds no object with a destructor.
bool writeRgb8(FILE* file, const unsigned char* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<unsigned char*>(pixels + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const Image& image, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
        return fail("empty or inconsistent image");
    std::vector<unsigned char> bytes(image.rgb.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = toSrgb8(image.rgb[i]);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail("cannot open '" + path + "' for writing");
    if (!writeRgb8(file.get(), bytes.data(), image.width, image.height)) return fail("libpng: cannot write '" + path + "'");
    if (std::fflush(file.get()) != 0) return fail("cannot write '" + path + "'");
    return true;
}

} // namespace vrayhost
