// Icons, bitmaps and device contexts: enough to load an icon resource at a size, read its colour
// and mask bitmaps and draw it into a 32-bit device-independent bitmap.
#pragma once

#include <winapi/types.h>

#include <cstdint>
#include <vector>

using HANDLE = void*;

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;  // positive: rows from the bottom; negative: from the top
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// Header followed, in a packed device-independent bitmap, by its pixels.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct ICONINFO {
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0, yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;
};

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DI_MASK = 1;
constexpr UINT DI_IMAGE = 2;
constexpr UINT DI_NORMAL = 3;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

WINAPI_EXPORT int GetSystemMetrics(int index);

// Icons (IMAGE_ICON) of a module's resources at the asked size (0 with LR_DEFAULTSIZE: the system
// icon size; 0 without it: the resource's own size). Null when the module has no such icon.
WINAPI_EXPORT HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
WINAPI_EXPORT BOOL DestroyIcon(HICON icon);
// New colour (32-bit, with alpha) and mask (1 bit per pixel) bitmaps of the icon; the caller
// deletes both.
WINAPI_EXPORT BOOL GetIconInfo(HICON icon, ICONINFO* info);

WINAPI_EXPORT int GetObjectW(HGDIOBJ object, int size, void* out);
WINAPI_EXPORT BOOL DeleteObject(HGDIOBJ object);
WINAPI_EXPORT HDC CreateCompatibleDC(HDC reference);
WINAPI_EXPORT BOOL DeleteDC(HDC dc);
WINAPI_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// A 32-bit (or 24-bit) bitmap whose pixels the caller reads and writes through `bits`.
WINAPI_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                       DWORD offset);
// Draws the icon scaled to cx by cy (0: its own size) at (x, y) into the bitmap selected in `dc`:
// opaque pixels get the icon's blue, green, red and alpha bytes, transparent ones stay.
WINAPI_EXPORT BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                              UINT flags);

namespace win {

// Objects alive in the process, for leak checks.
struct GdiCounts {
    int icons = 0;
    int bitmaps = 0;
    int deviceContexts = 0;
    int imageLists = 0;
};
WINAPI_EXPORT GdiCounts liveGdiObjects();

struct Icon {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows from the top
    bool hasMask = true;
};

} // namespace win
