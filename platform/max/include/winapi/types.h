// Basic types of the operating-system interface that the 3D application's SDK and its plug-ins
// use. Handles are opaque pointers to objects of this stand-in's runtime.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT
#endif

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = unsigned short;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using LPVOID = void*;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using COLORREF = DWORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

namespace win {
struct Window;
struct Icon;
struct GdiBitmap;
struct DeviceContext;
struct ImageList;
} // namespace win

// A module handle is the module's load address, as the loader reports it.
using HINSTANCE = void*;
using HMODULE = void*;
using HWND = win::Window*;
using HICON = win::Icon*;
using HBITMAP = win::GdiBitmap*;
using HDC = win::DeviceContext*;
using HIMAGELIST = win::ImageList*;
using HGDIOBJ = void*;
using HBRUSH = void*;

// Resource ids travel as the low word of a name pointer.
inline LPCWSTR MAKEINTRESOURCEW(int id) { return reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id))); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0; }

inline WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(UINT_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }
