#include "materialdata/TextConversion.h"

#include <stdexcept>

namespace {

// Converts wide strings to UTF-8, ASCII or Latin-1, and Windows-1252 bytes to wide strings. Each
// wide character is read as a UTF-16 unit or, where wchar_t is wider, as a whole code point, so
// both surrogate pairs and code points above 0xFFFF are handled. toUtf8 throws std::range_error on
// malformed input, while the other conversions put a replacement character in its place.
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isHighSurrogate(char32_t c) { return c >= kHighSurrogateFirst && c < kLowSurrogateFirst; }
bool isLowSurrogate(char32_t c) { return c >= kLowSurrogateFirst && c <= kLowSurrogateLast; }

void appendUtf8(std::string& out, char32_t c) {
    // UTF-8 takes one to four bytes: e.g. U+00E9 becomes 0xC3 0xA9, and code points from 0x10000
    // take four bytes.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code units of one wide character as UTF-16 would hold them: 1 or 2.
int utf16Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Windows-1252 0x80..0x9F; 0xFFFD marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

} // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (isHighSurrogate(c)) {
            const bool paired = i + 1 < text.size() && isLowSurrogate(static_cast<char32_t>(text[i + 1]));
            if (!paired) {
                throw std::range_error("bad conversion");
            }
            const char32_t low = static_cast<char32_t>(text[++i]);
            // E.g. 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - kHighSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
        } else if (isLowSurrogate(c) || c > kLastCodePoint) {
            throw std::range_error("bad conversion");
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string toAscii(const std::wstring& text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const char32_t c = static_cast<char32_t>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (!isLowSurrogate(c)) {
            // A code point above 0xFFFF stands for a pair: high gives the replacement, low nothing.
            out += replacement;
        }
    }
    return out;
}

std::string toAscii(const std::wstring& text) { return toAscii(text, '?'); }

std::string toLatin1(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const char32_t c = static_cast<char32_t>(w);
        // 0x80..0x9F count as unrepresentable, so only ASCII and 0xA0..0xFF pass through.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
        } else {
            // Two '?' for a code point above 0xFFFF, the same count that a UTF-16 pair gives unit
            // by unit.
            out.append(static_cast<std::size_t>(utf16Units(c)), '?');
        }
    }
    return out;
}

std::wstring fromWindows1252(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        // Every other byte becomes the code point with the same value.
        if (b >= 0x80 && b <= 0x9F) {
            out += static_cast<wchar_t>(kCp1252High[b - 0x80]);
        } else {
            out += static_cast<wchar_t>(b);
        }
    }
    return out;
}
