// Shared state of the operating-system stand-in inside the runtime library.
#pragma once

#include <winapi/resources.h>

#include <string>

namespace win::detail {

// The resources of a virtual module, or null when `module` is not one.
const ResourceTable* virtualModuleResources(HINSTANCE module);
// Load address of the module that holds `address`, or null.
HINSTANCE moduleOfAddress(const void* address);
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b);
std::wstring fileNamePart(const std::wstring& path);
// Wide text to UTF-8 for the C library and the dynamic loader (wchar_t holds whole code points).
std::string toUtf8(const std::wstring& text);

} // namespace win::detail
