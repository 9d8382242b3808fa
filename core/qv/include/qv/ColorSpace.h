#pragma once

#include <qv/Matrix3x3.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// xy chromaticities of the red, green and blue primaries, in that order.
using Primaries = std::array<float, 6>;
// xy chromaticity of a white point.
using Chromaticity = std::array<float, 2>;

// An RGB colour space: three primaries and a white point, as xy chromaticities.
struct ColorSpace {
    float red[2] = {0.0f, 0.0f};
    float green[2] = {0.0f, 0.0f};
    float blue[2] = {0.0f, 0.0f};
    float white[2] = {0.0f, 0.0f};

    ColorSpace() = default;
    ColorSpace(const Primaries& primaries, const Chromaticity& whitePoint);

    Primaries primaries() const { return {red[0], red[1], green[0], green[1], blue[0], blue[1]}; }
    Chromaticity whitePoint() const { return {white[0], white[1]}; }
};

// One row of a name table.
template <typename Value>
struct NamedColorValue {
    std::string_view name;
    Value value;
};

// Names match ignoring case (both upper-cased through the global locale); lengths must be equal.
bool colorNameEquals(std::string_view name, std::string_view text);

// Value of the first row whose name matches text, or none.
template <typename Value, std::size_t N>
std::optional<Value> findColorName(const std::array<NamedColorValue<Value>, N>& table, const std::string& text) {
    for (const NamedColorValue<Value>& row : table)
        if (colorNameEquals(row.name, text)) return row.value;
    return std::nullopt;
}

// Primaries of a colour-space name ("sRGB", "ACEScg", ...), ignoring case.
std::optional<Primaries> lookupPrimaries(const std::string& text);
// Chromaticity of a white-point name ("D65", "E", ...), ignoring case.
std::optional<Chromaticity> lookupWhitePoint(const std::string& text);

// "space" or "space,white" (further comma-separated tokens are ignored; nothing is trimmed).
// Throws std::runtime_error naming the token that matched no table.
ColorSpace parseColorSpace(const std::string& name);

// N with XYZ = RGB · N, scaled so that RGB (1, 1, 1) is the white point at luminance 1.
// Throws std::invalid_argument for a chromaticity whose y is 0 or that is not finite (for example
// the XYZ primaries with a white point other than E), which has no XYZ at luminance 1.
std::array<float, 9> rgbToXyzMatrix(const float primaries[6], const float white[2]);
std::array<float, 9> rgbToXyzMatrix(const ColorSpace& space);

// RGB = XYZ · matrix: the inverse of rgbToXyzMatrix (nine zeros when that is singular).
std::array<float, 9> xyzToRgbMatrix(const float primaries[6], const float white[2]);
std::array<float, 9> xyzToRgbMatrix(const ColorSpace& space);

} // namespace qv
