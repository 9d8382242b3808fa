// Text helpers of the library (no locale involved).
#pragma once

#include <string>

namespace orv {
namespace detail {

// UTF-8 of a wide string; accepts code points and UTF-16 surrogate pairs,
// replaces anything invalid with U+FFFD.
std::string wideToUtf8(const std::wstring& text);

// Copies `text` into a narrow buffer of `size` bytes, terminator included.
// False (and an empty buffer when size >= 1) when it does not fit.
bool copyNarrowText(const std::string& text, char* buffer, int size);

}  // namespace detail
}  // namespace orv
