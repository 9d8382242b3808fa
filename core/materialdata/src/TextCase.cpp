/*
 * Compares two narrow or wide strings for equality ignoring case, one character at a time, using
 * the upper-case mapping of the global locale.
 */
#include "materialdata/TextCase.h"

#include <locale>

namespace {

template <class Char>
bool equalsIgnoreCaseImpl(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
    // Strings of different length never match, so case mappings that change length are not
    // honoured.
    if (a.size() != b.size()) {
        return false;
    }
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<Char>>(locale);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && ctype.toupper(a[i]) != ctype.toupper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return equalsIgnoreCaseImpl(a, b); }
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b) { return equalsIgnoreCaseImpl(a, b); }
