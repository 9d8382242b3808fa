#pragma once

#include <cstdint>

namespace qv {

// Pixels at begin, begin + stride, ... below end; each pixel's channels are consecutive floats.
// A pixel whose channels would run past end is not part of the range. Output ranges use only
// begin and stride and must have room for as many pixels as the input range.
struct StridedRange {
    float* begin = nullptr;
    std::uint64_t stride = 0; // floats from one pixel to the next
    float* end = nullptr;
};

} // namespace qv
