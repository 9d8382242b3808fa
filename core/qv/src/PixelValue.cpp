/*
 * Stores a variable count of floats inline when it fits kInlineCapacity and on the heap otherwise.
 * Copies allocate fresh storage, while moves take over the heap block or copy the inline values.
 */
#include <qv/PixelValue.h>

#include <algorithm>

namespace qv {

PixelValue::PixelValue(std::uint64_t count, float value) : count_(count) {
    if (count == 0) return;
    if (count > kInlineCapacity) {
        heap_ = new float[count];
        values_ = heap_;
    } else {
        values_ = inline_;
    }
    std::fill(values_, values_ + count, value);
}

PixelValue::PixelValue(const PixelValue& other) : PixelValue(other.count_, 0.0f) {
    std::copy(other.begin(), other.end(), values_);
}

PixelValue::PixelValue(PixelValue&& other) noexcept {
    takeFrom(other);
}

PixelValue& PixelValue::operator=(const PixelValue& other) {
    if (this != &other) {
        // Copying first keeps this value intact if allocation throws.
        PixelValue copy(other);
        release();
        takeFrom(copy);
    }
    return *this;
}

PixelValue& PixelValue::operator=(PixelValue&& other) noexcept {
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

PixelValue::~PixelValue() {
    release();
}

// takeFrom overwrites without freeing, so callers release first; other is left empty with count 0.
void PixelValue::takeFrom(PixelValue& other) noexcept {
    count_ = other.count_;
    if (other.heap_ != nullptr) {
        heap_ = other.heap_;
        values_ = heap_;
    } else if (other.values_ != nullptr) {
        // Inline values cannot be taken over, so they are copied into this object's own buffer.
        std::copy(other.inline_, other.inline_ + other.count_, inline_);
        values_ = inline_;
    }
    other.count_ = 0;
    other.heap_ = nullptr;
    other.values_ = nullptr;
}

void PixelValue::release() noexcept {
    delete[] heap_;
    heap_ = nullptr;
    values_ = nullptr;
    count_ = 0;
}

} // namespace qv
