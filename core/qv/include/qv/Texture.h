#pragma once

#include <qv/Image.h>

#include <utility>

namespace MARVESK::utils {

// The image type of decoded parameter textures; an image with a pixel-unit lookup of its own.
template <typename T>
class Texture : public qv::Image<T> {
public:
    Texture() noexcept = default;
    // Zero-filled texture of the given extents.
    explicit Texture(const qv::ImageSize& size) { this->resize(size); }
    explicit Texture(const qv::Image<T>& image) : qv::Image<T>(image) {}
    explicit Texture(qv::Image<T>&& image) noexcept : qv::Image<T>(std::move(image)) {}

    // Bilinear lookup with wrapping on both axes, x and y in pixels (pixel i covers [i, i + 1)),
    // layer 0; writes every channel. A texture without data writes nothing; non-finite x or y
    // read as 0.
    void lookup(float x, float y, float* out) const;
};

extern template class Texture<float>;
extern template class Texture<unsigned char>;

} // namespace MARVESK::utils
