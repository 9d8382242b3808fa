/*
 * Serves the plug-in's class descriptors to the application. Only the V-Ray renderer counts as
 * compatible. The material browser gets a one-image icon list built on first request, a category
 * string cached after its first lookup, and a thumbnail drawn from the plug-in icon. The image
 * list and the cached category live in the object. The destructor frees the list.
 */
#include "MaxOrvClassDesc.h"

#include "MaxOrvResources.h"

#include <maxsdk/strings.h>
#include <vraymax/ids.h>
#include <winapi/gdi.h>
#include <winapi/module.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kBrowserIconSize = 16;
constexpr UINT kBrowserIconFlags = ILC_COLOR24 | ILC_MASK;
static_assert(kBrowserIconFlags == 0x19, "24-bit colour with mask");
// The image list starts with room for this many images and is created with a grow amount of 0.
constexpr int kBrowserListInitial = 5;
constexpr int kThumbnailSize = 100;
constexpr const MCHAR* kSlateModule = L"sme.gup";
constexpr const MCHAR* kRendererCategory = L"\\V-Ray";
// White with a zero top byte, used to prefill the drawing surface before the icon is drawn onto
// it.
constexpr std::uint32_t kWhite = 0x00FFFFFF;

} // namespace

MaxOrvClassDescBase::MaxOrvClassDescBase(HINSTANCE module, const MCHAR* name, int categoryId, const MCHAR* fallback)
    : moduleHandle(module), displayName(name), fallbackCategory(fallback), categoryStringId(categoryId) {}

MaxOrvClassDescBase::~MaxOrvClassDescBase() {
    // The list exists only once BrowserIcon has created it.
    if (browserImages) ImageList_Destroy(browserImages);
}

void MaxOrvClassDescBase::loadCompatibilityInterface() {
    // Registers the renderer-compatibility interface with this object as its descriptor.
    LoadDescriptor(MTL_RENDER_COMPATIBILITY_INTERFACE_ID, L"IMtlRender_Compability_MtlBase", 0, this, 0, p_end);
}

BaseInterface* MaxOrvClassDescBase::GetInterface(Interface_ID id) {
    // The browser asks for the entry interface through the descriptor, so the cast hands out that
    // base of this object; every other id goes to ClassDesc2.
    if (id == MATERIAL_BROWSER_ENTRY_INFO_INTERFACE_ID) return static_cast<IMaterialBrowserEntryInfo*>(this);
    return ClassDesc2::GetInterface(id);
}

bool MaxOrvClassDescBase::SupportsRenderer(ClassDesc& rendererClassDesc) {
    // Only the V-Ray renderer's class id is accepted; every other renderer is refused.
    return rendererClassDesc.InstanceClassID() == VRAY_RENDERER_CLASS_ID;
}

bool MaxOrvClassDescBase::BrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) {
    // Created on the first call and kept until destruction, so later calls reuse the same list; a
    // failed creation leaves it null and the next call tries again.
    if (browserImages == nullptr) {
        browserImages = ImageList_Create(kBrowserIconSize, kBrowserIconSize, kBrowserIconFlags, kBrowserListInitial, 0);
        if (browserImages == nullptr) return false;
    }
    // An empty list is no icon: try again until image 0 exists.
    if (ImageList_GetImageCount(browserImages) == 0) {
        HICON icon = static_cast<HICON>(
            LoadImageW(moduleHandle, MAKEINTRESOURCEW(IDI_ORV_PLUGIN), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        const int index = icon ? ImageList_AddIcon(browserImages, icon) : -1;
        // The loaded icon is destroyed after the add, whether the add worked or not; a failed load
        // or add gives -1.
        if (icon) DestroyIcon(icon);
        // All three states point at image 0, so only an add that lands at index 0 counts;
        // otherwise false is returned and the still-empty list is retried on the next call.
        if (index != 0) return false;
    }
    list = browserImages;
    inactive = active = disabled = 0;
    return true;
}

const MCHAR* MaxOrvClassDescBase::EntryCategory() {
    // Built once; later calls return the cached string.
    if (!browserCategory.isNull()) return browserCategory;
    HMODULE slate = GetModuleHandleW(kSlateModule);
    // With the slate module loaded, the category comes from its string table at categoryStringId,
    // otherwise from the constructor's fallback; the renderer suffix follows either way, so a
    // category "Maps" becomes "Maps\V-Ray".
    WStr category = slate ? MaxSDK::GetResourceStringAsMSTR(slate, static_cast<UINT>(categoryStringId)) : fallbackCategory;
    category += WStr(kRendererCategory);
    browserCategory = category;
    return browserCategory;
}

Bitmap* MaxOrvClassDescBase::EntryThumbnail() {
    HICON icon = static_cast<HICON>(LoadImageW(moduleHandle, MAKEINTRESOURCEW(IDI_ORV_PLUGIN), IMAGE_ICON,
                                               kThumbnailSize, kThumbnailSize, LR_DEFAULTCOLOR));
    if (icon == nullptr) return nullptr;
    ICONINFO parts{};
    BITMAP colour{};
    // GetIconInfo returns bitmaps the caller must delete, so this failure path still deletes
    // whichever exist before destroying the icon and returning null.
    if (!GetIconInfo(icon, &parts) || !GetObjectW(parts.hbmColor, sizeof(colour), &colour)) {
        if (parts.hbmColor) DeleteObject(parts.hbmColor);
        if (parts.hbmMask) DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
        return nullptr;
    }
    // A bitmap height can be negative for top-down storage; the absolute values give the pixel
    // size either way.
    const int width = std::abs(colour.bmWidth);
    const int height = std::abs(colour.bmHeight);
    BitmapInfo info;
    info.SetType(BMM_TRUE_32);
    info.SetWidth(width);
    info.SetHeight(height);
    // Without the bitmap manager no thumbnail is made; the icon resources below are still freed
    // and null is returned.
    Bitmap* thumbnail = TheManager ? TheManager->Create(&info) : nullptr;
    if (thumbnail) {
        if (parts.hbmMask) thumbnail->SetFlag(MAP_HAS_ALPHA);
        BITMAPINFO dibInfo{};
        dibInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        dibInfo.bmiHeader.biWidth = width;
        dibInfo.bmiHeader.biHeight = height;  // rows from the bottom
        dibInfo.bmiHeader.biPlanes = 1;
        dibInfo.bmiHeader.biBitCount = 32;
        dibInfo.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP dib = dc ? CreateDIBSection(dc, &dibInfo, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (dib && bits) {
            auto* pixels = static_cast<std::uint32_t*>(bits);
            // Every pixel starts as kWhite, so pixels DrawIconEx leaves alone keep white colour
            // and a zero top byte.
            for (int i = 0; i < width * height; ++i) pixels[i] = kWhite;
            HGDIOBJ previous = SelectObject(dc, dib);
            DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
            std::vector<BMM_Color_64> line(static_cast<std::size_t>(width));
            for (int y = 0; y < height; ++y) {
                // With a positive DIB height the bottom row comes first in memory, so output row y
                // reads memory row height-1-y: for height 100, y = 0 reads row 99.
                const std::uint32_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * width;
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t p = row[x];
                    // A BI_RGB 32-bit pixel holds blue in the low byte, then green and red, with
                    // the top byte taken as alpha; each widens from 0..255 to 0..65535.
                    line[x].r = widenChannel(static_cast<std::uint8_t>(p >> 16));
                    line[x].g = widenChannel(static_cast<std::uint8_t>(p >> 8));
                    line[x].b = widenChannel(static_cast<std::uint8_t>(p));
                    line[x].a = widenChannel(static_cast<std::uint8_t>(p >> 24));
                }
                thumbnail->PutPixels(0, y, width, line.data());
            }
            // The previous object is selected back before the DIB and the DC are deleted.
            SelectObject(dc, previous);
        }
        if (dib) DeleteObject(dib);
        if (dc) DeleteDC(dc);
    }
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
    return thumbnail;
}
