/*
 * Keeps icons, bitmaps, device contexts and image lists as heap objects whose addresses serve as
 * handles. Each kind is tracked in a set, so calls can reject unknown or already freed handles.
 * LoadImageW builds icons from module resource tables and resamples them by nearest neighbour.
 * GetIconInfo turns an icon into a bottom-up 32-bit bitmap, DrawIconEx paints one into the bitmap
 * selected in a device context, and ImageList_AddIcon stores a resampled copy. Counters let
 * callers check live objects and common-control setup, and force image-list adds to fail.
 */
#include "win_internal.h"

#include <winapi/commctrl.h>
#include <winapi/gdi.h>
#include <winapi/resources.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace win {

// Each pixel row is padded to a multiple of 4 bytes, and data holds abs(height) rows.
struct GdiBitmap {
    int width = 0, height = 0;  // height as created (negative: top-down)
    int bitsPerPixel = 32;
    std::vector<BYTE> data;
};

struct DeviceContext {
    // The bitmap currently selected. It is not owned, and DeleteObject resets it to null when that
    // bitmap is deleted.
    GdiBitmap* selected = nullptr;
};

struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    // Each entry holds cx*cy pixels at the list's own size, stored row by row.
    std::vector<std::vector<std::uint32_t>> images;
};

namespace {

// Sets of live handles. Every call below treats a handle that is absent from its set as invalid.
std::set<Icon*> icons;
std::set<GdiBitmap*> bitmaps;
std::set<DeviceContext*> contexts;
std::set<ImageList*> imageLists;
int commonControlsInits = 0;
// Number of upcoming ImageList_AddIcon calls that will fail; set by failImageListAdds.
int imageListFailures = 0;

constexpr int kSystemIconSize = 32;
constexpr int kSystemSmallIconSize = 16;

std::uint32_t scaledPixel(const std::vector<std::uint32_t>& pixels, int width, int height, int x, int y, int cx,
                          int cy) {
    // Nearest-neighbour lookup: destination x maps to x*width/cx, clamped to the last column.
    // Example: a 32-wide source drawn at 16 reads columns 0, 2, 4 … 30; drawn at 64, each column
    // is used twice.
    const int sx = std::min(width - 1, x * width / cx);
    const int sy = std::min(height - 1, y * height / cy);
    return pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)];
}

Icon* scaledIcon(const std::vector<std::uint32_t>& pixels, int width, int height, bool hasMask, int cx, int cy) {
    // The new icon stays in the icons set, and so remains live, until DestroyIcon removes and
    // deletes it.
    auto* icon = new Icon;
    icon->width = cx;
    icon->height = cy;
    icon->hasMask = hasMask;
    icon->pixels.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            icon->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx) + static_cast<std::size_t>(x)] =
                scaledPixel(pixels, width, height, x, y, cx, cy);
        }
    }
    icons.insert(icon);
    return icon;
}

// Without a mask every pixel is drawn; with a mask, a zero alpha byte marks a transparent pixel.
bool opaque(const Icon& icon, std::uint32_t pixel) { return !icon.hasMask || (pixel >> 24) != 0; }

GdiBitmap* newBitmap(int width, int height, int bitsPerPixel) {
    auto* b = new GdiBitmap;
    b->width = width;
    b->height = height;
    b->bitsPerPixel = bitsPerPixel;
    // The stride rounds the bits in a row up to whole 32-bit words. Example: width 3 at 24 bpp is
    // 72 bits, rounded up to 96, giving 12 bytes; width 5 at 1 bpp gives 4 bytes.
    const int stride = ((std::abs(width) * bitsPerPixel + 31) / 32) * 4;
    b->data.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(std::abs(height)), 0);
    bitmaps.insert(b);
    return b;
}

int strideOf(const GdiBitmap& b) { return ((std::abs(b.width) * b.bitsPerPixel + 31) / 32) * 4; }

} // namespace

GdiCounts liveGdiObjects() {
    return {static_cast<int>(icons.size()), static_cast<int>(bitmaps.size()), static_cast<int>(contexts.size()),
            static_cast<int>(imageLists.size())};
}

int commonControlsInitCount() { return commonControlsInits; }

void failImageListAdds(int count) { imageListFailures = count; }

} // namespace win

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return win::kSystemIconSize;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return win::kSystemSmallIconSize;
    default:
        return 0;
    }
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type != IMAGE_ICON || !IS_INTRESOURCE(name)) return nullptr;
    const win::ResourceTable* table = win::moduleResources(module);
    // Only integer resource ids are looked up, and the id is carried in the pointer value itself.
    const int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
    const win::IconImage* image = table ? table->findIcon(id) : nullptr;
    if (image == nullptr || image->width <= 0 || image->height <= 0) return nullptr;
    // A zero size means the system icon size with LR_DEFAULTSIZE, and the image's own size without
    // it. Example: a 48x48 image loads as 32x32 with the flag and as 48x48 without it.
    if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image->width;
    if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image->height;
    if (cx <= 0 || cy <= 0) return nullptr;
    return win::scaledIcon(image->pixels, image->width, image->height, image->hasMask, cx, cy);
}

BOOL DestroyIcon(HICON icon) {
    if (win::icons.erase(icon) == 0) return FALSE;
    delete icon;
    return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (info == nullptr || win::icons.count(icon) == 0) return FALSE;
    // Each call creates new bitmaps that the caller must free with DeleteObject; the icon itself
    // is left untouched.
    win::GdiBitmap* colour = win::newBitmap(icon->width, icon->height, 32);
    const int stride = win::strideOf(*colour);
    for (int y = 0; y < icon->height; ++y) {
        for (int x = 0; x < icon->width; ++x) {
            const std::uint32_t p = icon->pixels[static_cast<std::size_t>(y * icon->width + x)];
            // Rows are written bottom-up, so the last icon row comes first in memory, matching the
            // positive height. Each pixel is stored as bytes in little-endian order, lowest byte
            // first.
            BYTE* out = &colour->data[static_cast<std::size_t>((icon->height - 1 - y) * stride + 4 * x)];
            out[0] = static_cast<BYTE>(p);
            out[1] = static_cast<BYTE>(p >> 8);
            out[2] = static_cast<BYTE>(p >> 16);
            out[3] = static_cast<BYTE>(p >> 24);
        }
    }
    info->fIcon = TRUE;
    info->hbmColor = colour;
    // The mask is a 1 bpp bitmap left all zero.
    info->hbmMask = icon->hasMask ? win::newBitmap(icon->width, icon->height, 1) : nullptr;
    return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
    auto* b = static_cast<win::GdiBitmap*>(object);
    // Only bitmaps are recognised; any other handle, or a buffer smaller than BITMAP, returns 0.
    if (win::bitmaps.count(b) == 0 || out == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP* bm = static_cast<BITMAP*>(out);
    bm->bmType = 0;
    bm->bmWidth = b->width;
    bm->bmHeight = b->height;
    bm->bmWidthBytes = win::strideOf(*b);
    bm->bmPlanes = 1;
    bm->bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    bm->bmBits = b->data.data();
    return static_cast<int>(sizeof(BITMAP));
}

BOOL DeleteObject(HGDIOBJ object) {
    auto* b = static_cast<win::GdiBitmap*>(object);
    if (win::bitmaps.erase(b) == 0) return FALSE;
    // Clears every selection of this bitmap, so no device context keeps a pointer to freed memory.
    for (win::DeviceContext* dc : win::contexts) {
        if (dc->selected == b) dc->selected = nullptr;
    }
    delete b;
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new win::DeviceContext;
    win::contexts.insert(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (win::contexts.erase(dc) == 0) return FALSE;
    delete dc;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto* b = static_cast<win::GdiBitmap*>(object);
    // Only live bitmaps can be selected. The return value is the previously selected bitmap, which
    // may be null.
    if (win::contexts.count(dc) == 0 || win::bitmaps.count(b) == 0) return nullptr;
    win::GdiBitmap* previous = dc->selected;
    dc->selected = b;
    return previous;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (info == nullptr) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only 24 and 32 bpp with a positive width are accepted. A negative height creates a top-down
    // bitmap.
    if ((h.biBitCount != 32 && h.biBitCount != 24) || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    win::GdiBitmap* b = win::newBitmap(h.biWidth, h.biHeight, h.biBitCount);
    // The bits pointer stays valid until the bitmap is deleted, because data is never resized
    // after creation.
    if (bits) *bits = b->data.data();
    return b;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    if (win::contexts.count(dc) == 0 || dc->selected == nullptr || win::icons.count(icon) == 0) return FALSE;
    // Without DI_IMAGE nothing is drawn, but the call still succeeds.
    if ((flags & DI_IMAGE) == 0) return TRUE;
    if (cx == 0) cx = icon->width;
    if (cy == 0) cy = icon->height;
    win::GdiBitmap& target = *dc->selected;
    const int width = target.width;
    const int height = std::abs(target.height);
    const bool bottomUp = target.height > 0;
    const int bytes = target.bitsPerPixel / 8;
    const int stride = win::strideOf(target);
    for (int iy = 0; iy < cy; ++iy) {
        for (int ix = 0; ix < cx; ++ix) {
            const int tx = x + ix, ty = y + iy;
            // Pixels that fall outside the target are clipped one at a time.
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            const std::uint32_t p = win::scaledPixel(icon->pixels, icon->width, icon->height, ix, iy, cx, cy);
            if (!win::opaque(*icon, p)) continue;
            // A positive height means the first stored row is the bottom one. Example: with height
            // 10, ty 0 writes row 9.
            const int row = bottomUp ? height - 1 - ty : ty;
            BYTE* out = &target.data[static_cast<std::size_t>(row * stride + bytes * tx)];
            out[0] = static_cast<BYTE>(p);
            out[1] = static_cast<BYTE>(p >> 8);
            out[2] = static_cast<BYTE>(p >> 16);
            // At 24 bpp only three bytes are written, so the alpha byte is dropped.
            if (bytes == 4) out[3] = static_cast<BYTE>(p >> 24);
        }
    }
    return TRUE;
}

void InitCommonControls() { ++win::commonControlsInits; }

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto* list = new win::ImageList;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    win::imageLists.insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (win::imageLists.erase(list) == 0) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    if (win::imageLists.count(list) == 0 || win::icons.count(icon) == 0) return -1;
    // A forced failure uses up one count and adds nothing to the list.
    if (win::imageListFailures > 0) {
        --win::imageListFailures;
        return -1;
    }
    std::vector<std::uint32_t> image(static_cast<std::size_t>(list->cx) * static_cast<std::size_t>(list->cy));
    for (int y = 0; y < list->cy; ++y) {
        for (int x = 0; x < list->cx; ++x) {
            image[static_cast<std::size_t>(y * list->cx + x)] =
                win::scaledPixel(icon->pixels, icon->width, icon->height, x, y, list->cx, list->cy);
        }
    }
    list->images.push_back(std::move(image));
    // Returns the index of the new image, 0 for the first.
    return static_cast<int>(list->images.size() - 1);
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return win::imageLists.count(list) ? static_cast<int>(list->images.size()) : 0;
}
