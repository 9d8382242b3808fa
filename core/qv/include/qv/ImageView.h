#pragma once

#include <qv/Image.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace qv {

// Read-only view of an Image<From> whose values read as To. The view does not own the image, which
// must outlive it; it remembers the extents at construction and refuses to iterate once they change.
template <typename To, typename From>
class ImageView : public ImageBase {
public:
    using Conversion = std::function<To(From)>;

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = To;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = To;

        iterator(const From* position, Conversion convert) : position_(position), convert_(std::move(convert)) {}

        To operator*() const { return convert_(*position_); }
        iterator& operator++() {
            ++position_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }
        friend bool operator!=(const iterator& a, const iterator& b) { return a.position_ != b.position_; }

    private:
        const From* position_;
        Conversion convert_;
    };

    ImageView(const Image<From>& image, Conversion convert)
        : recorded_(image.size()), convert_(std::move(convert)), image_(&image) {}
    // Plain conversion, e.g. float widened to double.
    explicit ImageView(const Image<From>& image)
        : ImageView(image, [](From value) { return static_cast<To>(value); }) {}
    // A view of a temporary would dangle at once.
    ImageView(const Image<From>&&, Conversion) = delete;
    explicit ImageView(const Image<From>&&) = delete;

    iterator begin() const;
    iterator end() const;

    Image<float> toFloatImage(int castType) const override;
    bool empty() const override;
    std::size_t elementSize() const override;

    ImageSize recordedSize() const { return recorded_; }

private:
    void requireRecordedExtents() const;

    ImageSize recorded_;
    Conversion convert_;
    const Image<From>* image_;
};

// Out of line and instantiated once in the library: callers holding an ImageBase pointer then never
// inline view code into calls meant for an image (GCC warns about such guesses).
template <typename To, typename From>
typename ImageView<To, From>::iterator ImageView<To, From>::begin() const {
    requireRecordedExtents();
    return iterator(image_->data(), convert_);
}

template <typename To, typename From>
typename ImageView<To, From>::iterator ImageView<To, From>::end() const {
    requireRecordedExtents();
    return iterator(image_->data() + image_->valueCount(), convert_);
}

template <typename To, typename From>
Image<float> ImageView<To, From>::toFloatImage(int castType) const {
    if (castType != 0 && castType != 1) throw std::invalid_argument("invalid value cast type");
    Image<float> result;
    result.resize(recorded_);
    float* target = result.data();
    const iterator last = end();
    for (iterator it = begin(); it != last; ++it) *target++ = static_cast<float>(*it);
    return result;
}

template <typename To, typename From>
bool ImageView<To, From>::empty() const {
    return image_->empty();
}

template <typename To, typename From>
std::size_t ImageView<To, From>::elementSize() const {
    return sizeof(From);
}

template <typename To, typename From>
void ImageView<To, From>::requireRecordedExtents() const {
    if (image_->size() != recorded_) throw std::runtime_error("Image of current view must not be resized.");
}

extern template class ImageView<double, float>;

} // namespace qv
