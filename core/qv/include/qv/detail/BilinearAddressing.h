#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::detail {

// A coordinate split into the texel below it and the distance past that texel's centre.
struct CellCoordinate {
    std::int32_t cell;
    float fraction; // in [0, 1]
};

// The two texels along one axis that a lookup blends, and the weight of the second.
struct AxisTaps {
    std::uint64_t first;
    std::uint64_t second;
    float secondWeight;
};

// floor(coord) as a 32-bit integer. A non-finite coordinate reads as 0, and one beyond the 32-bit
// range saturates: such a float has no fractional part left, so the fraction stays exact.
inline CellCoordinate splitCoordinate(float coord) {
    constexpr float kLowestCell = -2147483648.0f;  // -2^31
    constexpr float kHighestCell = 2147483520.0f;  // largest float below 2^31
    // Inside the range truncation is safe; stepping down for negative non-integers gives floor
    // without a library call. NaN fails both comparisons and takes the slow path.
    if (coord >= kLowestCell && coord <= kHighestCell) {
        auto cell = static_cast<std::int32_t>(coord);
        if (static_cast<float>(cell) > coord) --cell;
        return {cell, coord - static_cast<float>(cell)};
    }
    if (!std::isfinite(coord)) return {0, 0.0f};
    return {coord > 0.0f ? static_cast<std::int32_t>(kHighestCell) : std::numeric_limits<std::int32_t>::min(), 0.0f};
}

// Repeating axis: the texel after the last one is the first one.
inline AxisTaps wrapAxis(CellCoordinate c, std::uint64_t extent) {
    const auto n = static_cast<std::int64_t>(extent);
    std::int64_t first = c.cell;
    if (first < 0 || first >= n) {
        first %= n;
        if (first < 0) first += n;
    }
    const std::int64_t second = first + 1 == n ? 0 : first + 1;
    return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(second), c.fraction};
}

// Clamped axis: outside the image the nearest edge texel is returned unblended.
inline AxisTaps clampAxis(CellCoordinate c, std::uint64_t extent) {
    const auto n = static_cast<std::int64_t>(extent);
    if (c.cell < 0) return {0, 0, 0.0f};
    if (c.cell >= n) return {extent - 1, extent - 1, 0.0f};
    const std::int64_t second = std::min<std::int64_t>(c.cell + 1, n - 1);
    return {static_cast<std::uint64_t>(c.cell), static_cast<std::uint64_t>(second), c.fraction};
}

inline AxisTaps axisTaps(float coord, std::uint64_t extent, bool wrap) {
    const CellCoordinate c = splitCoordinate(coord);
    return wrap ? wrapAxis(c, extent) : clampAxis(c, extent);
}

// The blend of four texels: a and b of the first row, c and d of the second (b and d in the
// second column); fx and fy are the weights of the second column and the second row.
inline float bilinearBlend(float a, float b, float c, float d, float fx, float fy) {
    const float lower = (1.0f - fx) * a + fx * b;
    const float upper = (1.0f - fx) * c + fx * d;
    return (1.0f - fy) * lower + fy * upper;
}

} // namespace qv::detail
