/*
 * Decodes NUL-terminated UTF-8 one sequence at a time. The lead byte gives the length, the payload
 * bits and the smallest legal code point. Each following byte must be a continuation that adds six
 * bits, and the result is rejected if it is overlong, a surrogate or above U+10FFFF.
 */
#include "Utf8Text.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool isSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }

// Sequence length announced by a lead byte, and the smallest code point that needs it; 0 for
// bytes that cannot start a sequence (continuations, 0xF8 and up).
std::size_t sequenceLength(unsigned char lead, char32_t& smallest, char32_t& leadBits) {
    if (lead < 0x80) {
        smallest = 0;
        leadBits = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        smallest = 0x80;
        leadBits = lead & 0x1Fu;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        smallest = 0x800;
        leadBits = lead & 0x0Fu;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        smallest = 0x10000;
        leadBits = lead & 0x07u;
        return 4;
    }
    return 0;
}

} // namespace

std::wstring wideFromUtf8(const char* text) {
    std::wstring out;
    if (text == nullptr) return out;
    const std::size_t size = std::strlen(text);
    // The output never has more characters than the input has bytes.
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        char32_t smallest = 0, code = 0;
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]), smallest, code);
        // Rejects a byte that cannot lead a sequence and a sequence running past the end.
        if (length == 0 || i + length > size) badConversion();
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char byte = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(byte)) badConversion();
            // Example: E2 82 AC gives lead bits 2, then (2<<6)|2 = 0x82, then (0x82<<6)|0x2C =
            // 0x20AC.
            code = (code << 6) | (byte & 0x3Fu);
        }
        // Overlong example: C0 80 decodes to 0, below its smallest value 0x80, so it throws.
        if (code < smallest || code > kMaxCodePoint || isSurrogate(code)) badConversion();
        out.push_back(static_cast<wchar_t>(code));
        i += length;
    }
    return out;
}
