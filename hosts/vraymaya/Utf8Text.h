// Strict UTF-8 decoding of the renderer's text parameters into the wide text of keys.
#pragma once

#include <string>

// One wide character per code point. Throws std::range_error("bad conversion") on anything that is
// not well-formed UTF-8: a stray continuation byte, a truncated sequence, an overlong form, an
// encoded surrogate or a value beyond U+10FFFF. Null counts as empty text.
std::wstring wideFromUtf8(const char* text);
