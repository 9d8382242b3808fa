// Class descriptors with a function-published interface: its initialisation hook runs while it
// is loaded, the descriptor answers its id with it; renderer compatibility; bitmaps of the
// bitmap manager; the default viewport bitmap of a map.
#include "SdkFixtures.h"

#include <maxhost/rendering.h>
#include <maxsdk/bitmap.h>
#include <maxsdk/mtl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using namespace sdkfixtures;

// The descriptor is also the compatibility interface it publishes, so the interface the descriptor
// hands back by id is this same object seen through its second base.
class CompatibleDesc : public TestClassDesc, public IMtlRender_Compatibility_MtlBase {
public:
    CompatibleDesc() {
        // Loading here, in the constructor, attaches the interface before any test code runs. The
        // test expects Init to have run exactly once by the end of construction.
        LoadDescriptor(MTL_RENDER_COMPATIBILITY_INTERFACE_ID, L"IMtlRender_Compability_MtlBase", 0, this, 0, p_end);
    }
    void Init() override { ++hookRuns; }
    // Only a renderer whose class id is the V-Ray renderer's counts as supported, so the scanline
    // renderer is refused below.
    bool SupportsRenderer(ClassDesc& renderer) override { return renderer.InstanceClassID() == VRAY_RENDERER_CLASS_ID; }
    // The in-class initialiser runs before the constructor body, so the increment Init makes while
    // loading is kept rather than reset to 0.
    int hookRuns = 0;
};

TEST(Descriptors, LoadingAnInterfaceRunsItsHookAndAttachesIt) {
    CompatibleDesc desc;
    EXPECT_EQ(desc.hookRuns, 1);
    // Asking through ClassDesc& exercises the descriptor's lookup by interface id.
    BaseInterface* found = static_cast<ClassDesc&>(desc).GetInterface(MTL_RENDER_COMPATIBILITY_INTERFACE_ID);
    // The expected pointer is cast to the interface base because, with two bases, that subobject's
    // address need not equal &desc.
    EXPECT_EQ(found, static_cast<IMtlRender_Compatibility_MtlBase*>(&desc));
    // An id that was never loaded answers null rather than falling back to the loaded interface.
    EXPECT_EQ(static_cast<ClassDesc&>(desc).GetInterface(MATERIAL_BROWSER_ENTRY_INFO_INTERFACE_ID), nullptr);
    EXPECT_EQ(std::wstring(desc.InternalName()), L"IMtlRender_Compability_MtlBase");
    // These two results match SupportsRenderer: true for V-Ray and false for scanline.
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(desc, maxhost::vrayRendererClassDesc()));
    EXPECT_FALSE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(desc, maxhost::scanlineRendererClassDesc()));
    // A class without the interface works with every renderer.
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatibleWithRenderer(testClassDesc(),
                                                                           maxhost::scanlineRendererClassDesc()));
    EXPECT_STREQ(desc.ClassName(), desc.InternalClassName()) << "the second class-name query forwards";
}

TEST(Bitmaps, MadeByTheManagerAndWrittenLineByLine) {
    BitmapInfo info;
    info.SetType(BMM_TRUE_32);
    info.SetWidth(3);
    info.SetHeight(2);
    // Create takes type, width and height from info. It makes a 3 by 2 true-colour bitmap that
    // counts as live until DeleteThis.
    Bitmap* bitmap = TheManager->Create(&info);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapManager::LiveBitmaps(), 1);
    bitmap->SetFlag(MAP_HAS_ALPHA);
    EXPECT_EQ(bitmap->Flags(), MAP_HAS_ALPHA);
    const BMM_Color_64 line[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    EXPECT_EQ(bitmap->PutPixels(0, 1, 3, line), 1);
    // Starting at x 1, 3 pixels would end at column 4, past width 3, so nothing is written.
    EXPECT_EQ(bitmap->PutPixels(1, 1, 3, line), 0) << "past the end of the line";
    // A height of 2 has only rows 0 and 1, so row 2 is refused.
    EXPECT_EQ(bitmap->PutPixels(0, 2, 1, line), 0) << "below the last line";
    BMM_Color_64 read[3];
    ASSERT_EQ(bitmap->GetPixels(0, 1, 3, read), 1);
    // read[2] is the third pixel written, {9, 10, 11, 12}, so b comes back as 11.
    EXPECT_EQ(read[2].b, 11);
    bitmap->DeleteThis();
    EXPECT_EQ(BitmapManager::LiveBitmaps(), 0);
    // Changing only the type makes Create refuse the same info.
    info.SetType(2);
    EXPECT_EQ(TheManager->Create(&info), nullptr) << "only 32-bit true colour";
}

// A map that answers its UV coordinates as colour.
struct UVMap : Texmap {
    // The other overrides give fixed answers (validity FOREVER, no dialog, no perturbation), so
    // only ColorAt shapes the viewport bitmap.
    SClass_ID SuperClassFromDesc() override { return TEXMAP_SUPER_CLASS; }
    void UpdateAtTime(TimeValue, Interval&) override {}
    void ResetParameters() override {}
    Interval ValidityAt(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDialog(HWND, IMtlParams*) override { return nullptr; }
    // The u of the first UVW channel becomes red and v becomes green; blue is 0 and alpha is 1.
    AColor ColorAt(ShadeContext& sc) override {
        const Point3 uvw = sc.UVW(0);
        return AColor(uvw.x, uvw.y, 0.0f, 1.0f);
    }
    Point3 PerturbationAt(ShadeContext&) override { return Point3(); }
};

struct Maker : TexHandleMaker {
    // The DIB given here is released with std::free, the same way the test releases the DIB it
    // receives.
    TexHandle* CreateHandle(BITMAPINFO* bitmap, int, int) override {
        std::free(bitmap);
        return nullptr;
    }
    // Size sets the edge length of the sampled bitmap, which is why the header checks below expect
    // 4 by 4.
    int Size() override { return 4; }
};

TEST(ViewportBitmaps, TheDefaultSamplesTheUnitSquareFromTheBottomRow) {
    UVMap map;
    Maker maker;
    Interval valid = FOREVER;
    BITMAPINFO* dib = map.GetVPDisplayDIB(0, maker, valid);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->bmiHeader.biWidth, 4);
    EXPECT_EQ(dib->bmiHeader.biHeight, 4);
    EXPECT_EQ(dib->bmiHeader.biBitCount, 32);
    // A 32-bit DIB has no colour table, so the pixels start right after the header.
    const auto* pixels = reinterpret_cast<const BYTE*>(dib) + sizeof(BITMAPINFOHEADER);
    // Pixel (x 3, row 0): u = 3.5 / 4, v = 0.5 / 4; bytes blue, green, red, alpha.
    const BYTE* p = pixels + 4 * 3;
    // Red is byte 2: 0.875 times 255 is 223.125, which rounds to 223. Green: 0.125 times 255 is
    // 31.875, which rounds to 32.
    EXPECT_EQ(p[2], static_cast<BYTE>(std::lround(0.875f * 255.0f)));
    EXPECT_EQ(p[1], static_cast<BYTE>(std::lround(0.125f * 255.0f)));
    // Alpha 1.0 from ColorAt becomes 255.
    EXPECT_EQ(p[3], 255);
    std::free(dib);
    EXPECT_EQ(map.ValueAt(*std::make_unique<BasicShadeContext>()), 0.0f) << "the mean of black";
}

} // namespace
