// Parameter maps: a rollout of the material editor whose controls show and edit the parameters
// of one map id of a block; a user dialog procedure of the plug-in may handle messages first.
// Also the material editor's interface (IMtlParams) and the dialog that an object hands it
// (ParamDlg).
#pragma once

#include <maxsdk/paramblock2.h>
#include <maxsdk/reference.h>
#include <maxsdk/types.h>
#include <winapi/resources.h>
#include <winapi/window.h>

#include <string>
#include <vector>

class IParamMap2;
class TexDADMgr;
class MtlDADMgr;

// Rollup flags.
constexpr DWORD APPENDROLL_CLOSED = 0x0001;
// Rollup category of the plug-in's rollouts.
constexpr int ROLLUP_CAT_STANDARD = 4000;

class MAXSDK_EXPORT ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    // TRUE: handled; FALSE: the map goes on with its own handling.
    virtual INT_PTR HandleMessage(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) = 0;
    // The map is being destroyed.
    virtual void DeleteThis() {}
    virtual void SetObject(ReferenceTarget* object) { (void)object; }
    // The rollout is being brought up to date at t.
    virtual void Update(TimeValue t, Interval& valid, IParamMap2* map) {
        (void)t;
        (void)valid;
        (void)map;
    }
    virtual void SetParamBlock(IParamBlock2* block) { (void)block; }
    virtual void ParamChanged(ParamID id) { (void)id; }
};

// The material editor as a plug-in sees it; the application implements it.
class MAXSDK_EXPORT IMtlParams {
public:
    virtual ~IMtlParams() = default;
    virtual TimeValue GetTime() = 0;
    // A rollout made from `dialog`; `proc` receives WM_INITDIALOG with `param` before this returns.
    virtual HWND AddRollupPage(HINSTANCE module, const win::DialogTemplate* dialog, DLGPROC proc, const MCHAR* title,
                               LPARAM param, DWORD flags, int category) = 0;
    virtual void DeleteRollupPage(HWND rollout) = 0;
    virtual void MtlChanged() = 0;
};

class MAXSDK_EXPORT IParamMap2 {
public:
    IParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module, ParamMap2UserDlgProc* proc);
    ~IParamMap2();
    IParamMap2(const IParamMap2&) = delete;
    IParamMap2& operator=(const IParamMap2&) = delete;

    MapID GetMapID() const { return id_; }
    IParamBlock2* GetParamBlock() const { return block_; }
    // Shows another block (of the same definition) and brings the controls up to date.
    void SetParamBlock(IParamBlock2* block);
    HWND GetHWnd() const { return window_; }
    ParamMap2UserDlgProc* GetUserDlgProc() const { return proc_; }
    IMtlParams* Editor() const { return editor_; }

    // Values shown are stale (id -1: all of them).
    void Invalidate(ParamID id);
    bool IsInvalid() const { return invalid_; }
    // Controls from the block's values at t, then the user procedure's update.
    void UpdateUI(TimeValue t);
    void BlockDeleted(IParamBlock2* block);

    // The map's dialog procedure (used by CreateMParamMap2).
    static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void initControls();
    bool handleControl(UINT message, WPARAM wParam, LPARAM lParam);
    void showValue(const ParamDef& def, TimeValue t);

    MapID id_;
    IParamBlock2* block_;
    IMtlParams* editor_;
    HINSTANCE module_;
    ParamMap2UserDlgProc* proc_;
    HWND window_ = nullptr;
    bool invalid_ = true;
};

// Makes a rollout from a dialog template (generated rollouts) or from the module's dialog resource.
// Null when the dialog cannot be made.
MAXSDK_EXPORT IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module,
                                           HWND editorWindow, TexDADMgr* texDrop, MtlDADMgr* mtlDrop,
                                           const win::DialogTemplate* dialog, const MCHAR* title, DWORD rollupFlags,
                                           ParamMap2UserDlgProc* proc, HWND replaceRollout = nullptr,
                                           int category = ROLLUP_CAT_STANDARD);
MAXSDK_EXPORT IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module,
                                           HWND editorWindow, TexDADMgr* texDrop, MtlDADMgr* mtlDrop, int dialogId,
                                           const MCHAR* title, DWORD rollupFlags, ParamMap2UserDlgProc* proc,
                                           HWND replaceRollout = nullptr, int category = ROLLUP_CAT_STANDARD);
// Removes the rollout, tells the user procedure (its delete operation) and frees the map.
MAXSDK_EXPORT void DestroyMParamMap2(IParamMap2* map);
MAXSDK_EXPORT int liveParamMapCount();
// The maps whose rollouts live in `editor`, in creation order.
MAXSDK_EXPORT std::vector<IParamMap2*> paramMapsOf(IMtlParams* editor);

// What an object hands the material editor to edit it.
class MAXSDK_EXPORT ParamDlg {
public:
    virtual ~ParamDlg() = default;
    virtual BaseInterface* GetInterface(Interface_ID id) {
        (void)id;
        return nullptr;
    }
    virtual Class_ID EditedClassID() = 0;
    // The editor moves the dialog to another object.
    virtual void AttachObject(ReferenceTarget* object) = 0;
    virtual ReferenceTarget* AttachedObject() = 0;
    virtual void SetTime(TimeValue t) { (void)t; }
    virtual void ReloadDialog() {}
    virtual void DeleteThis() = 0;
    virtual void ActivateDlg(BOOL on) { (void)on; }
    virtual int FindSubTexFromWindow(HWND window) {
        (void)window;
        return -1;
    }
    virtual int FindSubMtlFromWindow(HWND window) {
        (void)window;
        return -1;
    }
    virtual INT_PTR Execute(int command, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c) {
        (void)command;
        (void)a;
        (void)b;
        (void)c;
        return 0;
    }
};
