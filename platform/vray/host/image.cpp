#include <vrayhost/image.h>

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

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

std::string temporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

namespace {

bool writeRgb8File(const unsigned char* pixels, int width, int height, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::string temp = temporaryPathFor(path);
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
        if (!file) return fail("cannot open '" + temp + "' for writing");
        const bool written = writeRgb8(file.get(), pixels, width, height);
        const bool flushed = written && std::fflush(file.get()) == 0;
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !flushed || !closed) {
            ::unlink(temp.c_str());
            return fail(written ? "cannot write '" + path + "'" : "libpng: cannot write '" + path + "'");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot rename the finished file to '" + path + "'");
    }
    return true;
}

// Reads with libpng's simplified API, which reports errors without longjmp into our frames.
bool readRgb8File(const std::string& path, Rgb8Image& out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        if (error) *error = "cannot read '" + path + "': " + img.message;
        return false;
    }
    img.format = PNG_FORMAT_RGB;
    Rgb8Image result;
    result.width = int(img.width);
    result.height = int(img.height);
    result.bytes.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, result.bytes.data(), 0, nullptr)) {
        if (error) *error = "cannot read '" + path + "': " + img.message;
        png_image_free(&img);
        return false;
    }
    out = std::move(result);
    return true;
}

} // namespace

bool writePng(const Image& image, const std::string& path, std::string* error, float exposure) {
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        if (error) *error = "empty or inconsistent image";
        return false;
    }
    const float scale = std::exp2(exposure);
    std::vector<unsigned char> bytes(image.rgb.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = toSrgb8(image.rgb[i] * scale);
    return writeRgb8File(bytes.data(), image.width, image.height, path, error);
}

bool writePng8(const Rgb8Image& image, const std::string& path, std::string* error) {
    if (image.width <= 0 || image.height <= 0 || image.bytes.size() != size_t(image.width) * size_t(image.height) * 3) {
        if (error) *error = "empty or inconsistent image";
        return false;
    }
    return writeRgb8File(image.bytes.data(), image.width, image.height, path, error);
}

bool readPng8(const std::string& path, Rgb8Image& out, std::string* error) { return readRgb8File(path, out, error); }

ImageCheck checkImage(const Image& linear) {
    ImageCheck c;
    c.black = true;
    for (float v : linear.rgb) {
        if (!std::isfinite(v)) ++c.nonFinite;
        else if (v > 1e-4f) c.black = false;
    }
    return c;
}

ImageCheck checkImage(const Rgb8Image& png) {
    ImageCheck c;
    c.black = std::none_of(png.bytes.begin(), png.bytes.end(), [](unsigned char b) { return b > kBlackPngByte; });
    return c;
}

} // namespace vrayhost
