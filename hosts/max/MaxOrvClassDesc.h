// The base of the plug-in's two class descriptors: names and ids come from the derived
// descriptor; this part answers renderer compatibility, the browser icon and the material
// browser's entry (name, category, thumbnail).
#pragma once

#include <maxsdk/bitmap.h>
#include <maxsdk/classdesc.h>
#include <maxsdk/iface.h>
#include <maxsdk/types.h>
#include <winapi/commctrl.h>

#include <cstdint>

class MaxOrvClassDescBase : public ClassDesc2, public IMtlRender_Compatibility_MtlBase, public IMaterialBrowserEntryInfo {
public:
    MaxOrvClassDescBase(HINSTANCE module, const MCHAR* displayName, int categoryStringId, const MCHAR* fallbackCategory);
    ~MaxOrvClassDescBase() override;
    MaxOrvClassDescBase(const MaxOrvClassDescBase&) = delete;
    MaxOrvClassDescBase& operator=(const MaxOrvClassDescBase&) = delete;

    // ClassDesc2.
    int IsPublic() override { return TRUE; }
    const MCHAR* ClassName() override { return InternalClassName(); }
    const MCHAR* Category() override { return L""; }
    const MCHAR* NonLocalizedCategory() override { return L""; }
    HINSTANCE HInstance() override { return moduleHandle; }
    // One answer for the descriptor and both interface parts.
    BaseInterface* GetInterface(Interface_ID id) override;

    // Renderer compatibility; its initialisation hook adds the block's parameters.
    void Init() override { AddParameters(); }
    virtual void AddParameters() {}
    bool SupportsRenderer(ClassDesc& rendererClassDesc) override;
    bool BrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) override;

    // Material browser entry.
    const MCHAR* EntryName() override { return displayName; }
    const MCHAR* EntryCategory() override;
    bool IsEntryHidden() override { return false; }
    Bitmap* EntryThumbnail() override;
    bool HasEntryThumbnail() override { return true; }

    // Called by the derived descriptor at the end of its construction, once its block exists.
    void loadCompatibilityInterface();

    HINSTANCE moduleHandle;
    HIMAGELIST browserImages = nullptr;
    WStr displayName;
    WStr fallbackCategory;
    int categoryStringId;
    WStr browserCategory;  // empty until first asked
};

// An 8-bit icon channel as the 16-bit channel of the application's bitmaps: 0 to 0, 255 to 65535.
constexpr WORD widenChannel(std::uint8_t value) { return static_cast<WORD>(value * 257u); }
