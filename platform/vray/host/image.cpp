/*
 * Provides image statistics, linear-to-sRGB conversion and PNG input and output for the render
 * host. Float images are scaled by an exposure, mapped to 8-bit sRGB, encoded to PNG in memory
 * through libpng's low-level write API, and then written with writeFileBytes. 8-bit PNGs are read
 * through libpng's simplified API from a descriptor opened as a regular file. checkImage reports
 * black or non-finite content. Errors go to an optional string, and a failed step leaves the
 * caller's output untouched.
 */
#include <vrayhost/image.h>

#include <vrayhost/inputfile.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vrayhost {

// Averages every channel of every pixel together. An empty image gives 0.
double Image::mean() const {
    if (rgb.empty()) return 0.0;
    double s = 0.0;
    for (float v : rgb) s += v;
    return s / double(rgb.size());
}

// The half-open block [x0, x1) × [y0, y1) is clamped to the image. An empty block after clamping,
// or a channel outside 0..2, gives 0. For example, (−2, 0, 3, 2) averages 3 × 2 = 6 samples.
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

// The negated test sends NaN and negatives to 0, and 1 or more to 255. Between them the piecewise
// sRGB curve applies: 0.5 → 1.055·0.5^(1/2.4) − 0.055 ≈ 0.7354, times 255 ≈ 187.5, rounded to 188.
unsigned char toSrgb8(float linear) {
    if (!(linear > 0.0f)) return 0;   // also NaN
    if (linear >= 1.0f) return 255;
    const float v = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
}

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
    // libpng jumps back here with a nonzero value on any error, and both structs are released.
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

namespace {

// The memstream's buffer and size are valid only after fclose. Bytes are copied only when both
// writing and closing succeeded, and the buffer is freed on every path.
bool encodeRgb8(const unsigned char* pixels, int width, int height, const std::string& path,
                std::vector<unsigned char>& bytes, std::string* error) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) {
        if (error) *error = "cannot write '" + path + "': out of memory";
        return false;
    }
    const bool written = writeRgb8(memory, pixels, width, height);
    const bool closed = std::fclose(memory) == 0;
    if (written && closed) bytes.assign(buffer, buffer + size);
    std::free(buffer);
    if (!written || !closed) {
        if (error) *error = "libpng: cannot write '" + path + "'";
        return false;
    }
    return true;
}

// Reads with libpng's simplified API, which reports errors without longjmp into our frames. The
// file is opened first as a regular file, so that a FIFO is refused instead of waited on.
bool readRgb8File(const std::string& path, Rgb8Image& out, std::string* error) {
    std::string reason;
    const int fd = openRegularFile(path, reason);
    // On success fdopen takes over the descriptor. On failure it is closed here, and the message
    // uses fdopen's errno instead of the open reason.
    FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        if (error) *error = "cannot read '" + path + "': " + (fd >= 0 ? std::string(std::strerror(errno)) : reason);
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    Rgb8Image result;
    bool ok = png_image_begin_read_from_stdio(&img, file) != 0;
    if (ok) {
        // RGB is requested after begin_read, so the file's own layout is converted to 3 bytes per
        // pixel. PNG_IMAGE_SIZE sizes the buffer to match, and stride 0 means packed rows.
        img.format = PNG_FORMAT_RGB;
        result.width = int(img.width);
        result.height = int(img.height);
        result.bytes.resize(PNG_IMAGE_SIZE(img));
        ok = png_image_finish_read(&img, nullptr, result.bytes.data(), 0, nullptr) != 0;
    }
    if (!ok && error) *error = "cannot read '" + path + "': " + img.message;
    // Both the image state and the file are released whether or not reading succeeded.
    png_image_free(&img);
    std::fclose(file);
    if (ok) out = std::move(result);
    return ok;
}

} // namespace

bool encodePng(const Image& image, float exposure, const std::string& path, std::vector<unsigned char>& bytes,
               std::string* error) {
    if (!image.consistent()) {
        if (error) *error = "empty or inconsistent image";
        return false;
    }
    // Exposure is in stops: 1 doubles every value and −1 halves it.
    const float scale = std::exp2(exposure);
    std::vector<unsigned char> pixels(image.rgb.size());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = toSrgb8(image.rgb[i] * scale);
    return encodeRgb8(pixels.data(), image.width, image.height, path, bytes, error);
}

bool writePng(const Image& image, const std::string& path, std::string* error, float exposure) {
    std::vector<unsigned char> bytes;
    return encodePng(image, exposure, path, bytes, error) && writeFileBytes(bytes, path, error);
}

bool writePng8(const Rgb8Image& image, const std::string& path, std::string* error) {
    // The byte count must be exactly width × height × 3.
    if (image.width <= 0 || image.height <= 0 || image.bytes.size() != size_t(image.width) * size_t(image.height) * 3) {
        if (error) *error = "empty or inconsistent image";
        return false;
    }
    std::vector<unsigned char> bytes;
    return encodeRgb8(image.bytes.data(), image.width, image.height, path, bytes, error)
           && writeFileBytes(bytes, path, error);
}

bool readPng8(const std::string& path, Rgb8Image& out, std::string* error) { return readRgb8File(path, out, error); }

ImageCheck checkImage(const Image& linear) {
    ImageCheck c;
    // The image is black unless some finite value exceeds 1e-4. Non-finite values are counted and
    // never clear black.
    c.black = true;
    for (float v : linear.rgb) {
        if (!std::isfinite(v)) ++c.nonFinite;
        else if (v > 1e-4f) c.black = false;
    }
    return c;
}

ImageCheck checkImage(const Rgb8Image& png) {
    ImageCheck c;
    // Black when no byte exceeds kBlackPngByte. nonFinite keeps its default, since bytes cannot be
    // non-finite.
    c.black = std::none_of(png.bytes.begin(), png.bytes.end(), [](unsigned char b) { return b > kBlackPngByte; });
    return c;
}

} // namespace vrayhost
