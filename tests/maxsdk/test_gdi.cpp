// Icons at a size, their bitmaps, drawing into a device-independent bitmap, image lists.
#include <winapi/commctrl.h>
#include <winapi/gdi.h>
#include <winapi/module.h>
#include <winapi/resources.h>

#include <gtest/gtest.h>

namespace {

// A 2 by 2 icon: opaque red, transparent, opaque green, opaque blue (rows from the top).
const win::ResourceTable& iconResources() {
    // The lambda builds the table once, on the first call, and the same table is kept for every
    // later call. The virtual module is registered against it.
    static const win::ResourceTable table = [] {
        win::ResourceTable t;
        win::IconImage icon;
        icon.width = 2;
        icon.height = 2;
        // Each value holds alpha in the top byte, then red, green and blue.
        icon.pixels = {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu};
        // Only id 103 exists. The first test relies on id 104 being absent to get a null load.
        t.icons = {{103, icon}};
        return t;
    }();
    return table;
}

HMODULE iconModule() {
    // The module is registered once, and every call returns the same handle.
    static HMODULE module = win::registerVirtualModule(L"icons.test", iconResources());
    return module;
}

TEST(WinIcons, LoadedAtTheAskedSizeOrTheSystemSize) {
    struct Case {
        int cx, cy;
        UINT flags;
        int width, height;
        const char* why;
    };
    // A nonzero size wins over the resource's own 2 by 2. A zero size falls back to the system
    // size only with LR_DEFAULTSIZE.
    const Case cases[] = {
        {64, 64, LR_DEFAULTCOLOR, 64, 64, "the asked size"},
        {0, 0, LR_DEFAULTSIZE, 32, 32, "the system icon size"},
        {0, 0, LR_DEFAULTCOLOR, 2, 2, "the resource's own size"},
    };
    for (const Case& c : cases) {
        HICON icon = static_cast<HICON>(LoadImageW(iconModule(), MAKEINTRESOURCEW(103), IMAGE_ICON, c.cx, c.cy, c.flags));
        ASSERT_NE(icon, nullptr) << c.why;
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm;
        // GetObjectW returns the number of bytes it filled, so equality with sizeof(bm) confirms a
        // whole BITMAP was written.
        ASSERT_EQ(GetObjectW(info.hbmColor, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        EXPECT_EQ(bm.bmWidth, c.width) << c.why;
        EXPECT_EQ(bm.bmHeight, c.height) << c.why;
        EXPECT_NE(info.hbmMask, nullptr);
        // GetIconInfo gives the caller its own colour and mask bitmaps. Both must be deleted along
        // with the icon, or the GDI counts grow.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    EXPECT_EQ(LoadImageW(iconModule(), MAKEINTRESOURCEW(104), IMAGE_ICON, 16, 16, 0), nullptr);
}

TEST(WinIcons, DrawnIntoAWhiteBitmapWhereOpaque) {
    // Comparing the counts before and after shows that the icon, the DC and the DIB section are
    // all released.
    const win::GdiCounts before = win::liveGdiObjects();
    HICON icon = static_cast<HICON>(LoadImageW(iconModule(), MAKEINTRESOURCEW(103), IMAGE_ICON, 2, 2, 0));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;  // rows from the bottom
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // The fill is white with alpha 0, so a pixel the icon leaves alone stays recognisable
    // afterwards.
    for (int i = 0; i < 4; ++i) pixels[i] = 0x00FFFFFF;
    // The DIB must be selected into the DC before DrawIconEx can draw into its bits.
    SelectObject(dc, dib);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 2, 2, 0, nullptr, DI_NORMAL));
    // Memory row 0 is the bottom row: green, blue; row 1 the top: red, transparent (white stays).
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[1], 0xFF0000FFu);
    EXPECT_EQ(pixels[2], 0xFFFF0000u);
    EXPECT_EQ(pixels[3], 0x00FFFFFFu);
    DeleteObject(dib);
    DeleteDC(dc);
    DestroyIcon(icon);
    const win::GdiCounts after = win::liveGdiObjects();
    EXPECT_EQ(after.icons, before.icons);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
}

TEST(WinImageLists, IconsAppendedInOrderAndFailuresInjected) {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 0);
    ASSERT_NE(list, nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(iconModule(), MAKEINTRESOURCEW(103), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
    // Only the next add fails: it returns -1, and the list keeps its two images.
    win::failImageListAdds(1);
    EXPECT_EQ(ImageList_AddIcon(list, icon), -1);
    EXPECT_EQ(ImageList_AddIcon(list, nullptr), -1);
    // Neither the injected failure nor the null icon added an image.
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    DestroyIcon(icon);
    EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(WinCommonControls, EveryInitialisationIsCounted) {
    // The count is compared with its earlier value because other tests may already have
    // initialised the controls.
    const int before = win::commonControlsInitCount();
    InitCommonControls();
    EXPECT_EQ(win::commonControlsInitCount(), before + 1);
}

} // namespace
