// Case-insensitive comparison of names (colour spaces, model types, texture names).
// Upper-cases through the process's global locale, as the host applications do; the
// project itself never changes that locale.
#pragma once

#include <string>

bool equalsIgnoreCase(const std::string& a, const std::string& b);
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b);
