// Modules of the process: loading a plug-in module runs its entry point, as the system loader does.
#pragma once

#include <winapi/resources.h>
#include <winapi/types.h>

#include <string>

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// The module entry point's type; a module exports it under the name "DllMain".
using DllEntryPoint = BOOL (*)(HINSTANCE module, ULONG reason, LPVOID reserved);

// Loads a shared module (or counts one more load of it); the first load calls its DllMain with
// DLL_PROCESS_ATTACH. Null on failure (win::lastLoaderError tells why).
WINAPI_EXPORT HMODULE LoadLibraryW(LPCWSTR path);
// The last release calls DllMain with DLL_PROCESS_DETACH, then unloads the module.
WINAPI_EXPORT BOOL FreeLibrary(HMODULE module);
// An exported symbol of a loaded module, or null.
WINAPI_EXPORT void* GetProcAddress(HMODULE module, const char* name);
// A loaded module by file name (directories ignored, letter case ignored); does not load anything.
// Null names the program itself.
WINAPI_EXPORT HMODULE GetModuleHandleW(LPCWSTR name);

namespace win {

WINAPI_EXPORT std::string lastLoaderError();

// A module that exists only as a name and resources (another product's module that a plug-in
// looks up by name). Stays until unregistered.
WINAPI_EXPORT HMODULE registerVirtualModule(const std::wstring& name, const ResourceTable& resources);
WINAPI_EXPORT void unregisterVirtualModule(HMODULE module);

} // namespace win
