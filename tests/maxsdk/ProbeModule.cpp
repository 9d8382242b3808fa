// A small plug-in module for the host tests: one material class with a parameter block and a data
// chunk of its own. Its entry point writes each reason it is called with to the environment
// (PROBE_DLLMAIN_EVENTS), which outlives the module.
#include <maxsdk/classdesc.h>
#include <maxsdk/ioapi.h>
#include <maxsdk/mtl.h>
#include <maxsdk/paramblock2.h>
#include <maxsdk/plugin.h>
#include <winapi/resources.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Set on process attach. The descriptor's HInstance reports it as the module its class comes from.
HINSTANCE moduleHandle = nullptr;

// Built once on first call. The registration below is constructed with this accessor during static
// initialisation.
const win::ResourceTable& resources() {
    static const win::ResourceTable table = [] {
        win::ResourceTable t;
        t.strings = {{1, L"Probe strings"}};
        return t;
    }();
    return table;
}
win::ResourceRegistration registration(&resources);

constexpr USHORT kProbeChunk = 0x77;
// GetInterface with this id returns the address of the change counter, so a test can read it
// without knowing the ProbeMtl type.
constexpr ULONG kChangeCounterInterface = 0x7777;

class ProbeDesc;
// Created on attach and deleted on detach. LibClassDesc hands out null outside that span.
ProbeDesc* probeDesc = nullptr;

class ProbeMtl : public Mtl {
public:
    explicit ProbeMtl(ClassDesc2* desc);
    Class_ID ClassID() override { return Class_ID(0xABC, 0xDEF); }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override { return i == 0 ? block : nullptr; }
    // Only a parameter block 2 is taken as reference 0. Any other target, or null, clears the
    // block.
    void SetReference(int i, ReferenceTarget* t) override {
        if (i == 0) block = t && t->SuperClassFromDesc() == PARAMETER_BLOCK2_SUPER_CLASS ? static_cast<IParamBlock2*>(t) : nullptr;
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* ParamBlockAt(int) override { return block; }
    // The only reference is the block, so this counts the change messages the block sends.
    RefResult OnReferenceChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage message) override {
        if (message == REFMSG_CHANGE) ++changes;
        return REF_SUCCEED;
    }
    void* GetInterface(ULONG id) override { return id == kChangeCounterInterface ? &changes : Mtl::GetInterface(id); }
    using Mtl::GetInterface;
    // The base chunks go first, and if they fail no probe chunk is written. EndChunk runs even
    // when the write fails, so the chunk stays closed, and the write's result is returned.
    IOResult Save(ISave* save) override {
        const IOResult base = Mtl::Save(save);
        if (base != IO_OK) return base;
        save->BeginChunk(kProbeChunk);
        ULONG n = 0;
        const IOResult r = save->Write(&serial, sizeof(serial), &n);
        save->EndChunk();
        return r;
    }
    IOResult Load(ILoad* load) override {
        IOResult r = Mtl::Load(load);  // reads the host chunks at this level and stops at the end
        (void)r;
        return IO_OK;
    }
    void UpdateAtTime(TimeValue, Interval&) override {}
    void ResetParameters() override {}
    Interval ValidityAt(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDialog(HWND, IMtlParams*) override { return nullptr; }
    Color PreviewAmbientColor(int, BOOL) override { return {}; }
    Color PreviewDiffuseColor(int, BOOL) override { return {}; }
    Color PreviewSpecularColor(int, BOOL) override { return {}; }
    float PreviewGlossiness(int, BOOL) override { return 0; }
    float PreviewSpecularLevel(int, BOOL) override { return 0; }
    float PreviewTransparency(int, BOOL) override { return 0; }
    void SetPreviewAmbient(const Color&, TimeValue) override {}
    void SetPreviewDiffuse(const Color&, TimeValue) override {}
    void SetPreviewSpecular(const Color&, TimeValue) override {}
    void SetPreviewShininess(float, TimeValue) override {}
    void ShadeSample(ShadeContext& sc) override { sc.out.Reset(); }

    IParamBlock2* block = nullptr;
    int changes = 0;
    std::int32_t serial = 0;
};

class ProbeDesc : public ClassDesc2 {
public:
    // With P_VERSION, the argument after the flags is the block version (1) and the next is the
    // reference index (0). The index matches what GetReference and SetReference use.
    ProbeDesc()
        : block(0, L"ProbeBlock", 0, this, P_AUTO_CONSTRUCT | P_VERSION, 1, 0, p_end) {
        block.AddParam(1, L"amount", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 1.0, p_end);
        block.AddParam(2, L"count", TYPE_INT, 0, 0, p_default, 3, p_end);
        block.AddParam(3, L"file", TYPE_FILENAME, 0, 0, p_default, L"", p_assetTypeID, 1, p_end);
    }
    int IsPublic() override { return TRUE; }
    Animatable* CreateInstance(BOOL) override { return new ProbeMtl(this); }
    const MCHAR* InternalClassName() override { return L"ProbeMtl"; }
    SClass_ID SuperClassCode() override { return MATERIAL_SUPER_CLASS; }
    Class_ID InstanceClassID() override { return Class_ID(0xABC, 0xDEF); }
    HINSTANCE HInstance() override { return moduleHandle; }

    ParamBlockDesc2 block;
};

// MakeAutoParamBlocks creates the block and hands it over through SetReference(0).
ProbeMtl::ProbeMtl(ClassDesc2* desc) { desc->MakeAutoParamBlocks(this); }

// Appends the reason's decimal digits with no separator, so attach then detach leaves "10". The
// environment is process-wide, so the record survives unloading.
void recordEvent(ULONG reason) {
    const char* previous = std::getenv("PROBE_DLLMAIN_EVENTS");
    std::string events = previous ? previous : "";
    events += std::to_string(reason);
    setenv("PROBE_DLLMAIN_EVENTS", events.c_str(), 1);
}

} // namespace

// Every reason is recorded before it is handled, including ones this function otherwise ignores.
MAXSDK_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, ULONG reason, LPVOID) {
    recordEvent(reason);
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = module;
        probeDesc = new ProbeDesc;
        // Handle as the module sees itself, for the test to compare.
        setenv("PROBE_MODULE_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(module)).c_str(), 1);
    } else if (reason == DLL_PROCESS_DETACH) {
        delete probeDesc;
        probeDesc = nullptr;
    }
    return TRUE;
}

MAXSDK_PLUGIN_EXPORT const MCHAR* LibDescription() { return L"Probe Module"; }
MAXSDK_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
MAXSDK_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? probeDesc : nullptr; }
MAXSDK_PLUGIN_EXPORT ULONG LibVersion() { return 0x65904000; }
