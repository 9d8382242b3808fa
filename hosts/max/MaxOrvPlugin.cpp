// The module's entry points and its two class descriptors. Compiled once per renderer version;
// LibVersion, the one entry point that depends on the application release, is in
// MaxOrvLibVersion.cpp.
#include "MaxOrvClassDesc.h"
#include "MaxOrvMaterial.h"
#include "MaxOrvTexture.h"
#include "ParamBlocks.h"

#include <maxsdk/paramblock2.h>
#include <maxsdk/plugin.h>
#include <winapi/commctrl.h>
#include <winapi/module.h>

#include <atomic>
#include <new>

namespace {

// The two class ids that the application stores with scenes to find these classes again;
// InstanceClassID returns them, and the parameter dialogs compare them in AttachObject.
constexpr Class_ID ORV_MATERIAL_CLASS_ID(0x6b9c4727, 0x03a36b07);
constexpr Class_ID ORV_TEXTURE_CLASS_ID(0x6b9c4727, 0x03a36b08);
constexpr int kMaterialCategoryString = 432;
constexpr int kTextureCategoryString = 433;
// Both blocks use the same flags. The static_assert fails the build if the SDK's constants combine
// to a different value.
constexpr USHORT kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION;
static_assert(kBlockFlags == 0x226, "the blocks' flags");
constexpr int kBlockVersion = 1;
// The block is reference 0 of each instance, the index that MaxOrvTexture::Clone replaces with the
// cloned block.
constexpr int kBlockReference = 0;
ParamMap2UserDlgProc* const kNoProc = nullptr;

class MaxOrvMaterialClassDesc : public MaxOrvClassDescBase {
public:
    // After the rollout count come four rollouts, each given as its map id, dialog resource 0, the
    // title IDS_PARAMETERS, two zero fields and no procedure; kDisplacementMap is the one the
    // texture block lacks.
    explicit MaxOrvMaterialClassDesc(HINSTANCE module)
        : MaxOrvClassDescBase(module, L"Orv Material", kMaterialCategoryString, L"Materials"),
          block(kMaxOrvBlockId, L"LumeqOrvMaterialParamBlock", IDS_PARAMETERS, this, kBlockFlags, kBlockVersion,
                kBlockReference, 4, kFileMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kUVMap, 0, IDS_PARAMETERS, 0, 0,
                kNoProc, kDisplacementMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kAdvancedMap, 0, IDS_PARAMETERS, 0, 0,
                kNoProc, p_end) {
        loadCompatibilityInterface();
    }
    Animatable* CreateInstance(BOOL) override {
        // nothrow new turns a failed allocation into a null return instead of an exception.
        MaxOrvMaterial* material = new (std::nothrow) MaxOrvMaterial(this);
        // Converted through Mtl so that the Animatable returned is the one inside the host-class
        // base.
        return material ? static_cast<Mtl*>(material) : nullptr;
    }
    const MCHAR* InternalClassName() override { return L"OrvMaterial"; }
    SClass_ID SuperClassCode() override { return MATERIAL_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return ORV_MATERIAL_CLASS_ID; }
    void AddParameters() override { addMaterialParameters(block); }

    ParamBlockDesc2 block;
};

class MaxOrvTextureClassDesc : public MaxOrvClassDescBase {
public:
    // Same layout as the material's block, but with three rollouts and no displacement rollout.
    explicit MaxOrvTextureClassDesc(HINSTANCE module)
        : MaxOrvClassDescBase(module, L"Orv Texture", kTextureCategoryString, L"Maps"),
          block(kMaxOrvBlockId, L"LumeqOrvTextureParamBlock", IDS_PARAMETERS, this, kBlockFlags, kBlockVersion,
                kBlockReference, 3, kFileMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kUVMap, 0, IDS_PARAMETERS, 0, 0,
                kNoProc, kAdvancedMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, p_end) {
        loadCompatibilityInterface();
    }
    Animatable* CreateInstance(BOOL) override {
        MaxOrvTexture* texture = new (std::nothrow) MaxOrvTexture(this);
        return texture ? static_cast<Texmap*>(texture) : nullptr;
    }
    const MCHAR* InternalClassName() override { return L"OrvTexture"; }
    SClass_ID SuperClassCode() override { return TEXMAP_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return ORV_TEXTURE_CLASS_ID; }
    void AddParameters() override { addTextureParameters(block); }
    // Maps work with every renderer.
    bool SupportsRenderer(ClassDesc&) override { return true; }

    ParamBlockDesc2 block;
};

// Owned here: created on process attach, then deleted and cleared on detach; either one stays null
// if its allocation failed.
MaxOrvMaterialClassDesc* materialDesc = nullptr;
MaxOrvTextureClassDesc* textureDesc = nullptr;
std::atomic<bool> commonControlsReady{false};

} // namespace

MAXSDK_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, ULONG reason, LPVOID) {
    // exchange lets only the first call, whatever its reason, initialise the common controls.
    if (!commonControlsReady.exchange(true)) InitCommonControls();
    if (reason == DLL_PROCESS_ATTACH) {
        materialDesc = new (std::nothrow) MaxOrvMaterialClassDesc(module);
        textureDesc = new (std::nothrow) MaxOrvTextureClassDesc(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        delete materialDesc;
        delete textureDesc;
        materialDesc = nullptr;
        textureDesc = nullptr;
    }
    return TRUE;
}

MAXSDK_PLUGIN_EXPORT const MCHAR* LibDescription() { return L"Orv Material"; }

// Must match the indices LibClassDesc answers, 0 for the material and 1 for the texture.
MAXSDK_PLUGIN_EXPORT int LibNumberClasses() { return 2; }

MAXSDK_PLUGIN_EXPORT ClassDesc* LibClassDesc(int index) {
    // Can return null even for a valid index when that descriptor could not be allocated.
    if (index == 0) return materialDesc;
    if (index == 1) return textureDesc;
    return nullptr;
}
