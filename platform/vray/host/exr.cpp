// OpenEXR output and input of the render host (linear float RGB).
#include <vrayhost/image.h>

#include <vrayhost/inputfile.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPixelType.h>
#include <OpenEXR/ImfStdIO.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vrayhost {

namespace {

// OpenEXR input from a descriptor that openRegularFile gave.
class DescriptorInput : public Imf::IStream {
public:
    // The size is read once from fstat. If fstat fails, size_ stays 0 and read reports false after
    // every call. The object owns fd from here and closes it in its destructor.
    DescriptorInput(int fd, const std::string& path) : Imf::IStream(path.c_str()), fd_(fd) {
        struct stat st {};
        size_ = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    ~DescriptorInput() override { ::close(fd_); }
    // Copying is deleted so that exactly one object closes the descriptor.
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;

    // Loops until all n bytes arrive, retrying on EINTR and after short reads. End of file before
    // n bytes throws, as does any other read error.
    bool read(char c[], int n) override {
        while (n > 0) {
            const ssize_t got = ::read(fd_, c, size_t(n));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error(std::strerror(errno));
            if (got == 0) throw std::runtime_error("unexpected end of file");
            c += got;
            n -= int(got);
        }
        // For a 100-byte file, reading the last 4 bytes from offset 96 leaves tellg at 100, so the
        // result is false.
        return tellg() < size_;   // false after the last byte
    }
    // Asks the kernel for the current offset, so the value reflects both reads and seekg.
    uint64_t tellg() override {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0) throw std::runtime_error(std::strerror(errno));
        return uint64_t(at);
    }
    void seekg(uint64_t pos) override {
        if (::lseek(fd_, off_t(pos), SEEK_SET) < 0) throw std::runtime_error(std::strerror(errno));
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

} // namespace

// The interleaved RGB floats are exposed as three FLOAT slices over one buffer. Each slice starts
// c floats into a pixel and steps 12 bytes per pixel and width × 12 per row (48 for width 4). path
// is used only in the error text, and bytes is untouched on failure.
bool encodeExr(const Image& image, const std::string& path, std::vector<unsigned char>& bytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!image.consistent()) return fail("empty or inconsistent image");
    try {
        Imf::Header header(image.width, image.height);
        const char* names[3] = {"R", "G", "B"};
        Imf::FrameBuffer frame;
        const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(image.width);
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, (char*)(image.rgb.data() + c), xStride, yStride));
        }
        // In memory first: the file format seeks back to its line offsets, which a pipe cannot.
        Imf::StdOSStream memory;
        {
            // The scope ends before str() so that OutputFile's destructor has finished the file in
            // memory.
            Imf::OutputFile file(memory, header);
            file.setFrameBuffer(frame);
            file.writePixels(image.height);
        }
        const std::string written = memory.str();
        bytes.assign(written.begin(), written.end());
    } catch (const std::exception& e) {
        return fail("cannot write '" + path + "': " + e.what());
    }
    return true;
}

// Encodes fully in memory first, so nothing reaches path if encoding fails.
bool writeExr(const Image& image, const std::string& path, std::string* error) {
    std::vector<unsigned char> bytes;
    return encodeExr(image, path, bytes, error) && writeFileBytes(bytes, path, error);
}

bool readExr(const std::string& path, Image& out, std::string* error) {
    std::string reason;
    // A negative result comes with its reason filled in.
    const int fd = openRegularFile(path, reason);
    if (fd < 0) {
        if (error) *error = "cannot read '" + path + "': " + reason;
        return false;
    }
    try {
        // From here the descriptor belongs to input, whose destructor closes it on success and on
        // any exception.
        DescriptorInput input(fd, path);
        Imf::InputFile file(input);
        const Imath::Box2i dw = file.header().dataWindow();
        // Data window bounds are inclusive, so min 0 and max 639 give 640.
        const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
        if (w <= 0 || h <= 0) throw std::runtime_error("empty data window");
        Image img(w, h);
        const char* names[3] = {"R", "G", "B"};
        Imf::FrameBuffer frame;
        const size_t xStride = 3 * sizeof(float), yStride = xStride * size_t(w);
        // base is shifted back by the data window origin. OpenEXR addresses pixel (x, y) at base +
        // x·xStride + y·yStride, so the pixel lands at (x − min.x, y − min.y) in img. For min (10,
        // 20) and width 4, base = data − (10·12 + 20·48).
        char* base = (char*)img.rgb.data() -
                     (ptrdiff_t(dw.min.x) * ptrdiff_t(xStride) + ptrdiff_t(dw.min.y) * ptrdiff_t(yStride));
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + size_t(c) * sizeof(float), xStride, yStride, 1, 1, 0.0));
        file.setFrameBuffer(frame);
        file.readPixels(dw.min.y, dw.max.y);
        // out is replaced only after every pixel was read.
        out = std::move(img);
    } catch (const std::exception& e) {
        if (error) *error = "cannot read '" + path + "': " + e.what();
        return false;
    }
    return true;
}

} // namespace vrayhost
