/*
 * Converts wide strings to UTF-8 and copies narrow strings into caller buffers all or nothing, so
 * a caller never sees cut-off text.
 */
#include "Text.h"

#include <cstring>

namespace orv {
namespace detail {

std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    // This is only a lower bound: each character outside ASCII takes two to four bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = std::uint32_t(text[i]);
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is left to the replacement below.
        if (c >= 0xD800u && c <= 0xDBFFu && i + 1 < text.size()) {
            const std::uint32_t low = std::uint32_t(text[i + 1]);
            if (low >= 0xDC00u && low <= 0xDFFFu) {
                c = 0x10000u + ((c - 0xD800u) << 10) + (low - 0xDC00u);
                ++i;
            }
        }
        // Also replaces values above U+10FFFF, which a 32-bit wchar_t can hold.
        if ((c >= 0xD800u && c <= 0xDFFFu) || c > 0x10FFFFu) c = 0xFFFDu;
        if (c < 0x80u) {
            out += char(c);
        } else if (c < 0x800u) {
            out += char(0xC0u | (c >> 6));
            out += char(0x80u | (c & 0x3Fu));
        } else if (c < 0x10000u) {
            out += char(0xE0u | (c >> 12));
            out += char(0x80u | ((c >> 6) & 0x3Fu));
            out += char(0x80u | (c & 0x3Fu));
        } else {
            out += char(0xF0u | (c >> 18));
            out += char(0x80u | ((c >> 12) & 0x3Fu));
            out += char(0x80u | ((c >> 6) & 0x3Fu));
            out += char(0x80u | (c & 0x3Fu));
        }
    }
    return out;
}

bool copyNarrowText(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return false;
    // The size counts the terminator, so "abc" needs size 4. On failure the buffer is cleared; a
    // null buffer or a size below 1 is left unwritten.
    if (text.size() + 1 > std::size_t(size)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace detail
}  // namespace orv
