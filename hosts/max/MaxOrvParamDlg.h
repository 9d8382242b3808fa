// The parameter dialogs of the material and the texture map: a file rollout made from the
// module's dialog resource (file name, material list and, for the map, texture list) and the
// rollouts "UV Coordinates" and "Advanced" generated from the block.
#pragma once

#include "MaxOrvIds.h"
#include "MaxOrvResources.h"

#include <maxsdk/mtl.h>
#include <maxsdk/parammap2.h>

#include <string>
#include <vector>

class MaxOrvParamDlgBase : public ParamDlg {
public:
    class FilePanelDlgProc : public ParamMap2UserDlgProc {
    public:
        explicit FilePanelDlgProc(MaxOrvParamDlgBase* owner) : dialog(owner) {}
        ~FilePanelDlgProc() override { ReleaseIcon(); }
        INT_PTR HandleMessage(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) override;
        // The map goes: its icon goes with it; the procedure belongs to the dialog and stays.
        void DeleteThis() override { ReleaseIcon(); }
        void Update(TimeValue t, Interval& valid, IParamMap2* map) override { RefreshControls(t, valid, map); }

        void ReleaseIcon();
        void RefreshControls(TimeValue t, Interval& valid, IParamMap2* map);

        MaxOrvParamDlgBase* dialog;
        HWND window = nullptr;  // the rollout, from its first initialisation on
        HICON icon = nullptr;
    };

    class OtherPanelsDlgProc : public ParamMap2UserDlgProc {
    public:
        explicit OtherPanelsDlgProc(MaxOrvParamDlgBase* owner) : dialog(owner) {}
        INT_PTR HandleMessage(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return FALSE; }

        MaxOrvParamDlgBase* dialog;
    };

    struct Rollout {
        MapID mapId;
        const MCHAR* title;
        DWORD rollupFlags;
        int dialogResource;  // 0: generated from the block
        ParamMap2UserDlgProc* proc;
    };

    MaxOrvParamDlgBase(HWND editorWindow, IMtlParams* editor);
    ~MaxOrvParamDlgBase() override;
    MaxOrvParamDlgBase(const MaxOrvParamDlgBase&) = delete;
    MaxOrvParamDlgBase& operator=(const MaxOrvParamDlgBase&) = delete;

    void DeleteThis() override { delete this; }

    // The dialog's own operation: the names of the edited object's materials, none without one.
    virtual std::vector<std::wstring> materialNames() = 0;

    // The rollouts, the file rollout made from `fileDialogResource`.
    std::vector<Rollout> rollouts(int fileDialogResource);
    void createParamMaps(HINSTANCE moduleHandle, IParamBlock2* block, const std::vector<Rollout>& list);

    OtherPanelsDlgProc otherPanelsProc;
    FilePanelDlgProc filePanelProc;
    IMtlParams* editor;
    std::vector<IParamMap2*> maps;  // one per rollout, in rollout order; owned
    HWND editorWindow;
    HINSTANCE module = nullptr;
};

// What the file rollout shows of a path: its file name and extension.
std::wstring fileNameForDisplay(const std::wstring& path);

// The texture list: text and TextureChannel value of each item, in list order.
struct TextureListItem {
    const wchar_t* text;
    int channel;
};
extern const TextureListItem kTextureListItems[];
extern const int kTextureListItemCount;

// A dialog editing objects of one class (Object: a MaxOrvBase over Host).
template <class Object, class Host>
class MaxOrvObjectParamDlg : public MaxOrvParamDlgBase {
public:
    MaxOrvObjectParamDlg(Object* object, HWND editorWindow, IMtlParams* editor, int fileDialogResource)
        : MaxOrvParamDlgBase(editorWindow, editor), edited(object), editedClass_(object->ClassID()),
          editedSuperClass_(object->SuperClassFromDesc()) {
        createParamMaps(object->descriptor->HInstance(), object->pblock, rollouts(fileDialogResource));
    }

    Class_ID EditedClassID() override { return editedClass_; }

    // Objects of another class leave the dialog without an edited object; its maps stay on the
    // block they show.
    void AttachObject(ReferenceTarget* object) override {
        const bool same = object && object->ClassID() == editedClass_ && object->SuperClassFromDesc() == editedSuperClass_;
        edited = same ? static_cast<Object*>(static_cast<Host*>(object)) : nullptr;
        if (edited == nullptr) return;
        for (IParamMap2* map : maps) {
            if (map) map->SetParamBlock(edited->pblock);
        }
    }

    ReferenceTarget* AttachedObject() override { return edited ? static_cast<Host*>(edited) : nullptr; }

    std::vector<std::wstring> materialNames() override {
        return edited ? edited->materialNames : std::vector<std::wstring>();
    }

    Object* edited;  // null after an object of another class was attached

private:
    Class_ID editedClass_;
    SClass_ID editedSuperClass_;
};

template <class Material>
class MaxOrvMtlParamDlg : public MaxOrvObjectParamDlg<Material, Mtl> {
public:
    MaxOrvMtlParamDlg(Material* material, HWND editorWindow, IMtlParams* editor)
        : MaxOrvObjectParamDlg<Material, Mtl>(material, editorWindow, editor, IDD_ORV_MATERIAL_FILE) {}
};

template <class Texture>
class MaxOrvTexParamDlg : public MaxOrvObjectParamDlg<Texture, Texmap> {
public:
    MaxOrvTexParamDlg(Texture* texture, HWND editorWindow, IMtlParams* editor)
        : MaxOrvObjectParamDlg<Texture, Texmap>(texture, editorWindow, editor, IDD_ORV_TEXTURE_FILE) {}
};
