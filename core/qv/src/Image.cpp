/*
 * Implements the owning image buffer for float and byte samples: one block of width × height ×
 * depth × channels values from malloc or calloc, freed with std::free. Copies allocate before
 * replacing anything, and moves and assignment go through swap. release returns an image to the
 * empty, all-zero-extent state. resize zeroes a new buffer, and toFloatImage widens bytes as they
 * are or scaled to 0..1.
 */
#include <qv/Image.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace qv {
namespace {

static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t), "value counts are passed to the allocator unchanged");

bool withinLimits(const ImageSize& s) {
    return s.width <= kMaxImageExtent && s.height <= kMaxImageExtent && s.depth <= kMaxImageExtent &&
           s.channels <= kMaxImageChannels;
}

bool hasZeroExtent(const ImageSize& s) {
    return s.width == 0 || s.height == 0 || s.depth == 0 || s.channels == 0;
}

// For 4 × 2 × 1 × 3 this gives 24 values.
std::uint64_t valueCountOf(const ImageSize& s) { return s.width * s.height * s.depth * s.channels; }

// calloc hands out untouched pages already zeroed, so large textures cost nothing until written.
// The nothrow path also lets a refused allocation surface as std::bad_alloc under sanitizers.
template <typename T>
T* allocateZeroed(std::uint64_t count) {
    void* block = std::calloc(count, sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
}

template <typename T>
T* allocateCopy(const T* source, std::uint64_t count) {
    void* block = std::malloc(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, source, count * sizeof(T));
    return static_cast<T*>(block);
}

// Byte to float: 0 keeps the value, 1 maps 0..255 onto 0..1 (computed in double, then narrowed).
float convertByte(unsigned char value, int castType) {
    if (castType == 0) return static_cast<float>(value);
    return static_cast<float>(static_cast<double>(value) / 255.0);
}

} // namespace

template <typename T>
Image<T>::Image(const Image& other) : ImageBase(other) {
    if (other.data_ == nullptr) return;
    data_ = allocateCopy(other.data_, other.valueCount());
    width_ = other.width_;
    height_ = other.height_;
    depth_ = other.depth_;
    channels_ = other.channels_;
}

template <typename T>
Image<T>::Image(Image&& other) noexcept : ImageBase(other) {
    swap(other);
}

template <typename T>
Image<T>& Image<T>::operator=(const Image& other) {
    // Copy first so that a failed allocation leaves this image untouched.
    Image copy(other);
    swap(copy);
    return *this;
}

template <typename T>
Image<T>& Image<T>::operator=(Image&& other) noexcept {
    if (this != &other) {
        release();
        // After release this image is empty, so the swap leaves other empty as well.
        swap(other);
    }
    return *this;
}

template <typename T>
Image<T>::~Image() {
    release();
}

template <typename T>
void Image<T>::swap(Image& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(depth_, other.depth_);
    std::swap(channels_, other.channels_);
    std::swap(data_, other.data_);
}

template <typename T>
void Image<T>::release() noexcept {
    std::free(data_);
    data_ = nullptr;
    width_ = height_ = depth_ = channels_ = 0;
}

template <typename T>
void Image<T>::resize(const ImageSize& s) {
    if (!withinLimits(s)) throw std::runtime_error("Invalid size parameters");
    // Resizing to the current size keeps the existing values; only a new size brings a zeroed
    // buffer.
    if (s == size()) return;
    // Any zero extent means no buffer: the image becomes empty with all extents 0.
    if (hasZeroExtent(s)) {
        release();
        return;
    }
    // Allocating before release keeps the old buffer and size when allocation throws.
    T* fresh = allocateZeroed<T>(valueCountOf(s));
    release();
    data_ = fresh;
    width_ = s.width;
    height_ = s.height;
    depth_ = s.depth;
    channels_ = s.channels;
}

template <typename T>
Image<float> Image<T>::toFloatImage(int castType) const {
    if constexpr (std::is_same_v<T, float>) {
        (void)castType; // float samples need no conversion
        return Image<float>(*this);
    } else {
        // Any cast type other than 0 or 1 is rejected before an image is allocated.
        if (castType != 0 && castType != 1) throw std::invalid_argument("invalid value cast type");
        Image<float> result;
        result.resize(size());
        const std::uint64_t count = valueCount();
        float* target = result.data();
        // With cast type 1, byte 128 becomes about 0.50196; with 0 it stays 128.0.
        for (std::uint64_t i = 0; i < count; ++i) target[i] = convertByte(data_[i], castType);
        return result;
    }
}

// Instantiated here for the two sample types, as the member definitions live in this file.
template class Image<float>;
template class Image<unsigned char>;

} // namespace qv
