#include <vrayhost/image.h>

#include <vrayhost/inputfile.h>

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A FIFO or a character device (a pipe, a terminal, /dev/stdout) takes the bytes as they are;
// renaming a file over it would put a regular file in its place. So does the file a symbolic
// link names (rename would replace the link). Opening does not wait for a FIFO's reader: without
// one the write fails at once. `extraFlags`: O_TRUNC for a regular file, O_CREAT for a link to
// nothing yet.
bool writeInPlace(const std::vector<unsigned char>& bytes, const std::string& path, int extraFlags,
                  std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | extraFlags, 0666);
    if (fd < 0) {
        if (errno == ENXIO) return fail("cannot write '" + path + "': a FIFO that nobody reads");
        return fail("cannot open '" + path + "' for writing: " + std::strerror(errno));
    }
    struct stat st {};
    const bool expected = ::fstat(fd, &st) == 0
                          && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || (S_ISREG(st.st_mode) && extraFlags != 0));
    if (!expected) {
        ::close(fd);
        return fail("cannot write '" + path + "': it changed while it was opened");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) return fail("cannot write '" + path + "': " + std::strerror(errno));
    return true;
}

} // namespace

bool writeFileBytes(const std::vector<unsigned char>& bytes, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat entry {}, st {};
    const bool link = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) && link) return writeInPlace(bytes, path, O_TRUNC, error);
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return writeInPlace(bytes, path, 0, error);
        if (!S_ISREG(st.st_mode)) {
            const char* kind = S_ISDIR(st.st_mode)   ? "a directory"
                               : S_ISBLK(st.st_mode) ? "a block device"
                                                     : "not a regular file";
            return fail("cannot write '" + path + "': it is " + std::string(kind) + ", which an image does not replace");
        }
    } else if (link) {
        return writeInPlace(bytes, path, O_CREAT | O_TRUNC, error);
    }
    const std::string temp = temporaryPathFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot open '" + temp + "' for writing");
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        return fail("cannot write '" + path + "'");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot rename the finished file to '" + path + "'");
    }
    return true;
}

namespace {

bool writeRgb8File(const unsigned char* pixels, int width, int height, const std::string& path, std::string* error) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) {
        if (error) *error = "cannot write '" + path + "': out of memory";
        return false;
    }
    const bool written = writeRgb8(memory, pixels, width, height);
    const bool closed = std::fclose(memory) == 0;
    std::vector<unsigned char> bytes;
    if (written && closed) bytes.assign(buffer, buffer + size);
    std::free(buffer);
    if (!written || !closed) {
        if (error) *error = "libpng: cannot write '" + path + "'";
        return false;
    }
    return writeFileBytes(bytes, path, error);
}

// Reads with libpng's simplified API, which reports errors without longjmp into our frames. The
// file is opened first as a regular file, so that a FIFO is refused instead of waited on.
bool readRgb8File(const std::string& path, Rgb8Image& out, std::string* error) {
    std::string reason;
    const int fd = openRegularFile(path, reason);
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
        img.format = PNG_FORMAT_RGB;
        result.width = int(img.width);
        result.height = int(img.height);
        result.bytes.resize(PNG_IMAGE_SIZE(img));
        ok = png_image_finish_read(&img, nullptr, result.bytes.data(), 0, nullptr) != 0;
    }
    if (!ok && error) *error = "cannot read '" + path + "': " + img.message;
    png_image_free(&img);
    std::fclose(file);
    if (ok) out = std::move(result);
    return ok;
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
