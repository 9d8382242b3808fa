// Conversions between the wide text of paths and names and the 8-bit text of log lines,
// messages and colour-space names. Wide text is UTF-16 in meaning: surrogate pairs are
// understood, and so are single code points above 0xFFFF (wchar_t is 32 bits here).
#pragma once

#include <string>

// UTF-16 to UTF-8. Throws std::range_error("bad conversion") on a lone surrogate or a
// value beyond U+10FFFF.
std::string toUtf8(const std::wstring& text);

// One byte per UTF-16 code unit: ASCII as is, low surrogates dropped, everything else
// becomes `replacement` (so a surrogate pair gives one replacement).
std::string toAscii(const std::wstring& text, char replacement);
std::string toAscii(const std::wstring& text);

// One byte per UTF-16 code unit: ASCII and 160..255 as is, everything else "?".
std::string toLatin1(const std::wstring& text);

// One code unit per byte; 0x80..0x9F through the Windows-1252 code page, its unassigned
// bytes becoming U+FFFD.
std::wstring fromWindows1252(const std::string& text);
