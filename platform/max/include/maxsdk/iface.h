// Interfaces that objects and class descriptors hand out by id, the function-published interface
// descriptor with its initialisation hook, and the two descriptor interfaces of materials:
// renderer compatibility and the material browser's entry.
#pragma once

#include <maxsdk/types.h>

class Bitmap;
class ClassDesc;

class MAXSDK_EXPORT BaseInterface {
public:
    virtual ~BaseInterface() = default;
    virtual Interface_ID GetID() { return Interface_ID(0, 0); }
    virtual BaseInterface* GetInterface(Interface_ID id) { return id == GetID() ? this : nullptr; }
    virtual int LifetimeControl() { return 0; }
    virtual BaseInterface* AcquireInterface() { return this; }
    virtual void ReleaseInterface() {}
    virtual void DeleteInterface() {}
    virtual BaseInterface* CloneInterface(void* remap) {
        (void)remap;
        return nullptr;
    }
};

// End of the variable argument lists of descriptors and parameter definitions.
constexpr int p_end = static_cast<int>(0xC0000400);

// Describes an interface of a class and attaches it to the class's descriptor.
class MAXSDK_EXPORT FPInterfaceDesc : public BaseInterface {
public:
    Interface_ID GetID() override { return id_; }
    // Stores the description, attaches it to `owner` (which then answers `id` with it) and runs
    // the initialisation hook. Further arguments, none of which this SDK uses, end with p_end.
    void LoadDescriptor(Interface_ID id, const MCHAR* internalName, StringResID description, ClassDesc* owner,
                        USHORT flags, ...);
    // Runs while the descriptor is loaded.
    virtual void Init() {}

    const MCHAR* InternalName() const { return internalName_; }
    StringResID DescriptionId() const { return description_; }
    ClassDesc* Owner() const { return owner_; }
    USHORT Flags() const { return flags_; }

private:
    Interface_ID id_;
    const MCHAR* internalName_ = nullptr;
    StringResID description_ = 0;
    ClassDesc* owner_ = nullptr;
    USHORT flags_ = 0;
};

constexpr Interface_ID MTL_RENDER_COMPATIBILITY_INTERFACE_ID(0x5537445b, 0x70a97e02);
constexpr Interface_ID MATERIAL_BROWSER_ENTRY_INFO_INTERFACE_ID(0x5e19378b, 0x55535e13);

// Which renderers a material class works with, and its own icon in the material browser.
class MAXSDK_EXPORT IMtlRender_Compatibility_MtlBase : public FPInterfaceDesc {
public:
    virtual bool SupportsRenderer(ClassDesc& rendererClassDesc) = 0;
    // An image list with the class's icon and the indices of its three states; false: none.
    virtual bool BrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) {
        (void)list;
        (void)inactive;
        (void)active;
        (void)disabled;
        return false;
    }

    // The application's check: a class without this interface works with every renderer.
    static bool IsCompatibleWithRenderer(ClassDesc& classDesc, ClassDesc& rendererClassDesc);
};

// The entry of a class in the material browser.
class MAXSDK_EXPORT IMaterialBrowserEntryInfo : public BaseInterface {
public:
    Interface_ID GetID() override { return MATERIAL_BROWSER_ENTRY_INFO_INTERFACE_ID; }
    virtual const MCHAR* EntryName() = 0;
    virtual const MCHAR* EntryCategory() = 0;
    virtual bool IsEntryHidden() = 0;
    // A new bitmap that the caller owns, or null.
    virtual Bitmap* EntryThumbnail() = 0;
    virtual bool HasEntryThumbnail() = 0;
};
