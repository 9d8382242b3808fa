// The plug-in module of the host-object tests: the test material and texture map with the
// plug-in's parameter blocks, resources and dialogs, behind the four exports and DllMain.
#include "TestObjects.h"

#include <ParamBlocks.h>

#include <maxsdk/classdesc.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/parammap2.h>
#include <maxsdk/plugin.h>

// The destructors are defined here, in the module that creates the objects.
TestOrvMaterial::~TestOrvMaterial() = default;
TestOrvTexture::~TestOrvTexture() = default;

namespace {

// The static_assert below pins the combined flag value the block descriptions are built with, so a
// change to any flag constant shows at compile time.
constexpr USHORT kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION;
static_assert(kBlockFlags == 0x226, "the blocks' flags");
// A typed null, so the variadic block constructor receives a ParamMap2UserDlgProc pointer as each
// map's dialog procedure.
ParamMap2UserDlgProc* const kNoProc = nullptr;

class TestDescBase : public ClassDesc2 {
public:
    explicit TestDescBase(HINSTANCE module) : module_(module) {}
    int IsPublic() override { return TRUE; }
    HINSTANCE HInstance() override { return module_; }

private:
    HINSTANCE module_;
};

class TestMaterialDesc : public TestDescBase {
public:
    // The count 4 before the map entries matches the four rollouts that follow, one each for the
    // file, UV, displacement and advanced parameters. addMaterialParameters then adds the
    // parameters to this same block.
    explicit TestMaterialDesc(HINSTANCE module)
        : TestDescBase(module),
          block(kMaxOrvBlockId, L"LumeqOrvMaterialParamBlock", IDS_PARAMETERS, this, kBlockFlags, 1, 0, 4,
                kFileMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kUVMap, 0, IDS_PARAMETERS, 0, 0, kNoProc,
                kDisplacementMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kAdvancedMap, 0, IDS_PARAMETERS, 0, 0, kNoProc,
                p_end) {
        addMaterialParameters(block);
    }
    Animatable* CreateInstance(BOOL) override { return new TestOrvMaterial(this); }
    const MCHAR* InternalClassName() override { return L"TestOrvMaterial"; }
    SClass_ID SuperClassCode() override { return MATERIAL_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return kTestMaterialClassId; }

    ParamBlockDesc2 block;
};

class TestTextureDesc : public TestDescBase {
public:
    // Same layout as the material block, but with three rollouts and no displacement map.
    explicit TestTextureDesc(HINSTANCE module)
        : TestDescBase(module),
          block(kMaxOrvBlockId, L"LumeqOrvTextureParamBlock", IDS_PARAMETERS, this, kBlockFlags, 1, 0, 3,
                kFileMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, kUVMap, 0, IDS_PARAMETERS, 0, 0, kNoProc,
                kAdvancedMap, 0, IDS_PARAMETERS, 0, 0, kNoProc, p_end) {
        addTextureParameters(block);
    }
    Animatable* CreateInstance(BOOL) override { return new TestOrvTexture(this); }
    const MCHAR* InternalClassName() override { return L"TestOrvTexture"; }
    SClass_ID SuperClassCode() override { return TEXMAP_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return kTestTextureClassId; }

    ParamBlockDesc2 block;
};

TestMaterialDesc* materialDesc = nullptr;
TestTextureDesc* textureDesc = nullptr;

} // namespace

// The descriptions are made at process attach and deleted at detach. LibClassDesc reads these two
// pointers, so it answers null before attach and after detach.
MAXSDK_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, ULONG reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        materialDesc = new TestMaterialDesc(module);
        textureDesc = new TestTextureDesc(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        delete materialDesc;
        delete textureDesc;
        materialDesc = nullptr;
        textureDesc = nullptr;
    }
    return TRUE;
}

MAXSDK_PLUGIN_EXPORT const MCHAR* LibDescription() { return L"Orv test objects"; }
// Must match the indices LibClassDesc answers: 0 for the material, 1 for the texture map.
MAXSDK_PLUGIN_EXPORT int LibNumberClasses() { return 2; }
MAXSDK_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    // Any other index answers null.
    return i == 0 ? static_cast<ClassDesc*>(materialDesc) : i == 1 ? static_cast<ClassDesc*>(textureDesc) : nullptr;
}
MAXSDK_PLUGIN_EXPORT ULONG LibVersion() { return 0x65904000; }
