/*
 * Turns a colour-space name such as "P3" or "P3,DCI" into primaries and a white point by looking
 * both up in the named tables. When no white is named, it falls back to the space's default white.
 * It throws std::runtime_error quoting the token that matched nothing.
 */
#include <qv/ColorSpace.h>

#include "ColorTables.h"

#include <locale>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

// Split at every comma; empty tokens count and nothing is trimmed, so "" gives one empty token.
std::vector<std::string> splitAtCommas(const std::string& text) {
    // Starting with one token means tokens[0] always exists, which parseColorSpace relies on.
    std::vector<std::string> tokens(1);
    for (const char c : text) {
        if (c == ',')
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    return tokens;
}

std::string quoted(const std::string& token) { return "\"" + token + "\""; }

// Two lookups: the space's default white-point name, then that name's chromaticity; a miss in
// either table throws.
Chromaticity defaultWhitePointOf(const std::string& space) {
    const std::optional<std::string_view> whiteName = findColorName(detail::defaultWhitePointTable(), space);
    std::optional<Chromaticity> white;
    if (whiteName) white = lookupWhitePoint(std::string(*whiteName));
    if (!white) throw std::runtime_error("Unknown default whitepoint for color space " + quoted(space));
    return *white;
}

} // namespace

ColorSpace::ColorSpace(const Primaries& primaries, const Chromaticity& whitePoint)
    : red{primaries[0], primaries[1]},
      green{primaries[2], primaries[3]},
      blue{primaries[4], primaries[5]},
      white{whitePoint[0], whitePoint[1]} {}

bool colorNameEquals(std::string_view name, std::string_view text) {
    if (name.size() != text.size()) return false;
    // Characters are compared upper-cased under a copy of the global locale, one char at a time,
    // so equal length is checked first.
    const std::locale locale;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::toupper(name[i], locale) != std::toupper(text[i], locale)) return false;
    return true;
}

std::optional<Primaries> lookupPrimaries(const std::string& text) {
    return findColorName(detail::primariesTable(), text);
}

std::optional<Chromaticity> lookupWhitePoint(const std::string& text) {
    return findColorName(detail::whitePointTable(), text);
}

ColorSpace parseColorSpace(const std::string& name) {
    const std::vector<std::string> tokens = splitAtCommas(name);
    const std::optional<Primaries> primaries = lookupPrimaries(tokens[0]);
    if (!primaries) throw std::runtime_error("Unknown color space " + quoted(tokens[0]));
    // No white given: "P3" takes its default D65, (0.3127, 0.329).
    if (tokens.size() == 1) return ColorSpace(*primaries, defaultWhitePointOf(tokens[0]));
    const std::optional<Chromaticity> white = lookupWhitePoint(tokens[1]);
    if (!white) throw std::runtime_error("Unknown white point " + quoted(tokens[1]));
    return ColorSpace(*primaries, *white);
}

} // namespace qv
