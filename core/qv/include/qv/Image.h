#pragma once

#include <qv/detail/BilinearAddressing.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qv {

// Extents of an image: texels per row, rows per layer, layers, values per texel.
struct ImageSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
    std::uint64_t channels = 0;
};

inline bool operator==(const ImageSize& a, const ImageSize& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.channels == b.channels;
}
inline bool operator!=(const ImageSize& a, const ImageSize& b) { return !(a == b); }

// Largest accepted extents; larger requests are refused before anything is allocated.
inline constexpr std::uint64_t kMaxImageExtent = 65536;
inline constexpr std::uint64_t kMaxImageChannels = 1024;

template <typename T>
class Image;

// Root of images and views, so that any of them can be turned into a float image.
class ImageBase {
public:
    virtual ~ImageBase() = default;
    // castType selects how non-float values map to float (0: value, 1: value / 255).
    virtual Image<float> toFloatImage(int castType) const = 0;
    virtual bool empty() const = 0;
    virtual std::size_t elementSize() const = 0;

protected:
    ImageBase() = default;
    ImageBase(const ImageBase&) = default;
    ImageBase& operator=(const ImageBase&) = default;
};

// Owned width x height x depth x channels samples. Channels vary fastest, then x, then y, then the layer.
// Invariant: data is null exactly when all four extents are 0.
template <typename T>
class Image : public ImageBase {
    static_assert(std::is_trivially_copyable_v<T>, "image samples are copied byte for byte");

public:
    using value_type = T;

    Image() noexcept = default;
    Image(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(const Image& other);
    Image& operator=(Image&& other) noexcept;
    ~Image() override;

    Image<float> toFloatImage(int castType) const override;
    bool empty() const override { return data_ == nullptr; }
    std::size_t elementSize() const override { return sizeof(T); }

    // New extents get zero-filled data; the same extents keep the data. Refusal ("Invalid size
    // parameters") and allocation failure both throw and leave the image exactly as it was.
    void resize(const ImageSize& size);

    // Bilinear lookup at texel coordinates (texel i centred at i), wrapping or clamping per axis.
    // Writes min(count, channels) values; an image without data or a layer beyond the depth writes
    // nothing. Non-finite coordinates are read as 0.
    void sampleBilinear(float x, float y, float* out, bool wrapX, bool wrapY, std::size_t count,
                        std::size_t layer) const;

    std::uint64_t width() const noexcept { return width_; }
    std::uint64_t height() const noexcept { return height_; }
    std::uint64_t depth() const noexcept { return depth_; }
    std::uint64_t channels() const noexcept { return channels_; }
    ImageSize size() const noexcept { return {width_, height_, depth_, channels_}; }
    // Number of samples: width * height * depth * channels.
    std::uint64_t valueCount() const noexcept { return width_ * height_ * depth_ * channels_; }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }

    void swap(Image& other) noexcept;

private:
    void release() noexcept;

    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    std::uint64_t depth_ = 0;
    std::uint64_t channels_ = 0;
    T* data_ = nullptr;
};

// Defined here so that the per-shading-point lookup inlines into its callers.
template <typename T>
inline void Image<T>::sampleBilinear(float x, float y, float* out, bool wrapX, bool wrapY, std::size_t count,
                                      std::size_t layer) const {
    if (data_ == nullptr || out == nullptr || layer >= depth_) return;
    const std::uint64_t n = std::min<std::uint64_t>(count, channels_);
    if (n == 0) return;

    const detail::AxisTaps ax = detail::axisTaps(x, width_, wrapX);
    const detail::AxisTaps ay = detail::axisTaps(y, height_, wrapY);

    const std::uint64_t layerRow = static_cast<std::uint64_t>(layer) * height_;
    const T* row0 = data_ + (layerRow + ay.first) * width_ * channels_;
    const T* row1 = data_ + (layerRow + ay.second) * width_ * channels_;
    const T* t00 = row0 + ax.first * channels_;
    const T* t10 = row0 + ax.second * channels_;
    const T* t01 = row1 + ax.first * channels_;
    const T* t11 = row1 + ax.second * channels_;

    const float fx = ax.secondWeight;
    const float fy = ay.secondWeight;
    for (std::uint64_t c = 0; c < n; ++c)
        out[c] = detail::bilinearBlend(static_cast<float>(t00[c]), static_cast<float>(t10[c]), static_cast<float>(t01[c]),
                                       static_cast<float>(t11[c]), fx, fy);
}

extern template class Image<float>;
extern template class Image<unsigned char>;

} // namespace qv
