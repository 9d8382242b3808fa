#pragma once

#include <qv/ColorSpace.h>

#include <array>
#include <string_view>

namespace qv::detail {

// Searched front to back; the first matching name wins.
const std::array<NamedColorValue<Primaries>, 9>& primariesTable();
// Same spaces in the same order: the white-point name a space takes when none is given.
const std::array<NamedColorValue<std::string_view>, 9>& defaultWhitePointTable();
const std::array<NamedColorValue<Chromaticity>, 24>& whitePointTable();

} // namespace qv::detail
