#pragma once

#include <cstdint>

namespace qv {

// A short vector of floats, one per channel. Up to three values live inline, so the common
// colour case never allocates; four or more go to the heap.
class PixelValue {
public:
    static constexpr std::uint64_t kInlineCapacity = 3;

    PixelValue() noexcept = default;
    // count copies of value.
    PixelValue(std::uint64_t count, float value);
    PixelValue(const PixelValue& other);
    // Hands over the heap block or copies the inline values; the source is left with no values.
    PixelValue(PixelValue&& other) noexcept;
    PixelValue& operator=(const PixelValue& other);
    PixelValue& operator=(PixelValue&& other) noexcept;
    ~PixelValue();

    std::uint64_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    float* data() noexcept { return values_; }
    const float* data() const noexcept { return values_; }
    float& operator[](std::uint64_t i) noexcept { return values_[i]; }
    const float& operator[](std::uint64_t i) const noexcept { return values_[i]; }
    float* begin() noexcept { return values_; }
    float* end() noexcept { return values_ + count_; }
    const float* begin() const noexcept { return values_; }
    const float* end() const noexcept { return values_ + count_; }

private:
    void takeFrom(PixelValue& other) noexcept;
    void release() noexcept;

    std::uint64_t count_ = 0;
    float inline_[kInlineCapacity] = {};
    float* heap_ = nullptr;
    float* values_ = nullptr; // inline_, heap_, or null when empty
};

} // namespace qv
