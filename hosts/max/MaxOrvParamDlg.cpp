/*
 * Builds and runs the material editor's rollouts. createParamMaps makes one parameter map per
 * rollout, generating a dialog template for each rollout without a resource. On initialisation,
 * the file rollout's procedure adds an icon and fills the texture list. A changed list selection
 * is written back to the parameter block. A refresh shows the file name and rebuilds and reselects
 * the lists. Both lists carry the parameter value as item data, and selectItemWithData maps a
 * stored value back to a list position.
 */
#include "MaxOrvParamDlg.h"

#include <vraymax/pb2template.h>
#include <winapi/dialogs.h>
#include <winapi/gdi.h>
#include <winapi/window.h>

namespace {

// Width used for every generated rollout template.
constexpr int kGeneratedRolloutWidth = 217;
constexpr int kFilePanelIconSize = 64;
constexpr DWORD kIconControlStyle = WS_CHILD | WS_VISIBLE | SS_ICON;
// Part buffers of the file-name display: drive, directory, file name, extension.
constexpr size_t kDriveBuffer = 3;
// Buffers for the directory, name and extension; a longer part makes the split fail, and the
// fallback in fileNameForDisplay handles it.
constexpr size_t kPartBuffer = 256;

// Selects the first item whose item data equals data; with no match the selection is cleared
// rather than left on an old item.
void selectItemWithData(HWND combo, LPARAM data) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

} // namespace

// The listed order is not the channel order; each entry's channel is stored as item data, so the
// shown position never decides the value that is set.
const TextureListItem kTextureListItems[] = {
    {L"Diffuse Color", 0},
    {L"Specular Color", 1},
    {L"Roughness", 3},
    {L"Anisotropy Rotation", 4},
    {L"Normal Map", 2},
    {L"Displacement", 8},
    {L"Clear-coat normal", 5},
    {L"Clear-coat roughness (outer)", 6},
    {L"Clear-coat roughness (inner)", 7},
    {L"Fresnel", 9},
    {L"Sheen Color", 10},
    {L"Sheen Roughness", 11},
    {L"Transparency Color", 12},
    {L"Alpha", 13},
};
// Counted from the array, so it follows any added entry; 14 as listed.
const int kTextureListItemCount = static_cast<int>(sizeof(kTextureListItems) / sizeof(kTextureListItems[0]));

// For example, a path ending in \maps\paint.png shows as paint.png.
std::wstring fileNameForDisplay(const std::wstring& path) {
    wchar_t drive[kDriveBuffer], dir[kPartBuffer], name[kPartBuffer], ext[kPartBuffer];
    if (_wsplitpath_s(path.c_str(), drive, kDriveBuffer, dir, kPartBuffer, name, kPartBuffer, ext, kPartBuffer) == 0) {
        return std::wstring(name) + ext;
    }
    // A part too long for the buffers: the name is still the path's last component, whole.
    const std::size_t separator = path.find_last_of(L"/\\");
    // A path with no separator is shown whole.
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Both dialog procedures hold this dialog, through which they reach the module, the attached
// object and the material names.
MaxOrvParamDlgBase::MaxOrvParamDlgBase(HWND window, IMtlParams* materialEditor)
    : otherPanelsProc(this), filePanelProc(this), editor(materialEditor), editorWindow(window) {}

MaxOrvParamDlgBase::~MaxOrvParamDlgBase() {
    // Each created map is destroyed before the vector is emptied.
    for (IParamMap2*& map : maps) {
        DestroyMParamMap2(map);
        map = nullptr;
    }
    maps.clear();
}

std::vector<MaxOrvParamDlgBase::Rollout> MaxOrvParamDlgBase::rollouts(int fileDialogResource) {
    // The displacement map gets no rollout. Only the file rollout has a dialog resource, the
    // others get generated templates, and Advanced starts closed.
    return {
        {kFileMap, L"Orv File", 0, fileDialogResource, &filePanelProc},
        {kUVMap, L"UV Coordinates", 0, 0, &otherPanelsProc},
        {kAdvancedMap, L"Advanced", APPENDROLL_CLOSED, 0, &otherPanelsProc},
    };
}

void MaxOrvParamDlgBase::createParamMaps(HINSTANCE moduleHandle, IParamBlock2* block, const std::vector<Rollout>& list) {
    module = moduleHandle;
    // maps[i] always belongs to list[i].
    maps.assign(list.size(), nullptr);
    Pb2TemplateGenerator generator;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Rollout& r = list[i];
        if (r.dialogResource == 0) {
            // Each generated template is released right after its map is created.
            win::DialogTemplate* dialog = generator.GenerateTemplate(r.mapId, block, r.title, kGeneratedRolloutWidth, 1);
            maps[i] = CreateMParamMap2(r.mapId, block, editor, module, editorWindow, nullptr, nullptr, dialog, r.title,
                                       r.rollupFlags, r.proc, nullptr, ROLLUP_CAT_STANDARD);
            generator.ReleaseDlgTemplate(dialog);
        } else {
            maps[i] = CreateMParamMap2(r.mapId, block, editor, module, editorWindow, nullptr, nullptr, r.dialogResource,
                                       r.title, r.rollupFlags, r.proc, nullptr, ROLLUP_CAT_STANDARD);
        }
    }
}

INT_PTR MaxOrvParamDlgBase::FilePanelDlgProc::HandleMessage(TimeValue t, IParamMap2* map, HWND rollout, UINT message,
                                                            WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        window = rollout;
        ReleaseIcon();  // a second initialisation must not leak the first icon
        icon = static_cast<HICON>(LoadImageW(dialog->module, MAKEINTRESOURCEW(IDI_ORV_FILE_PANEL), IMAGE_ICON,
                                             kFilePanelIconSize, kFilePanelIconSize, LR_DEFAULTCOLOR));
        // A static control at (5, 5) shows the 64-pixel icon; the icon stays with this procedure
        // until ReleaseIcon.
        HWND picture = CreateWindowExW(0, L"STATIC", L"", kIconControlStyle, 5, 5, kFilePanelIconSize,
                                       kFilePanelIconSize, rollout, nullptr, dialog->module, nullptr);
        SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        if (HWND list = GetDlgItem(rollout, IDC_ORV_TEXTURE_LIST)) {
            for (int i = 0; i < kTextureListItemCount; ++i) {
                // The channel number goes into item data, since the list position may differ from
                // it.
                const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kTextureListItems[i].text));
                SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), kTextureListItems[i].channel);
            }
        }
    } else if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        // Without an edited object the lists are empty and nothing may be set.
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        // Setting either parameter needs both a block and an attached object.
        if (dialog->AttachedObject() == nullptr || block == nullptr) return FALSE;
        const int control = LOWORD(wParam);
        HWND list = reinterpret_cast<HWND>(lParam);
        const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // With no selection nothing is set.
        if (selected == CB_ERR) return FALSE;
        // Both lists store the value to set as item data, so a listing that skips entries
        // still sets the right index.
        const LRESULT value = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
        // CBN_SELCHANGE from any other control is ignored.
        if (control == IDC_ORV_MATERIAL_LIST) {
            block->SetValue(kMaterialIndex, t, static_cast<int>(value));
        } else if (control == IDC_ORV_TEXTURE_LIST) {
            block->SetValue(kTextureId, t, static_cast<int>(value));
        }
    }
    // FALSE in every case, including after a value was set.
    return FALSE;
}

void MaxOrvParamDlgBase::FilePanelDlgProc::ReleaseIcon() {
    if (icon) DestroyIcon(icon);
    // Clearing the pointer makes a second call do nothing.
    icon = nullptr;
}

void MaxOrvParamDlgBase::FilePanelDlgProc::RefreshControls(TimeValue t, Interval& valid, IParamMap2* map) {
    HWND rollout = map ? map->GetHWnd() : nullptr;
    if (rollout == nullptr) return;
    IParamBlock2* block = map->GetParamBlock();
    // Without an attached object and a block, the controls are cleared instead of filled.
    const bool editing = dialog->AttachedObject() != nullptr && block != nullptr;

    const MCHAR* file = nullptr;
    if (editing) block->GetValue(kFileName, t, file, valid);
    // A missing or empty file name shows an empty field.
    SetDlgItemTextW(rollout, IDC_ORV_FILENAME, file && *file ? fileNameForDisplay(file).c_str() : L"");

    int materialIndex = -1;
    // A missing value or no edited object means no material is selected.
    if (!editing || !block->GetValue(kMaterialIndex, t, materialIndex, valid)) materialIndex = -1;
    HWND materials = GetDlgItem(rollout, IDC_ORV_MATERIAL_LIST);
    // The material list is rebuilt from materialNames on every refresh.
    SendMessageW(materials, CB_RESETCONTENT, 0, 0);
    const std::vector<std::wstring> names = dialog->materialNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const LRESULT at = SendMessageW(materials, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
        // The listing holds every material of the file in file order: its position is the index.
        SendMessageW(materials, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // A stored index beyond the listing matches no item data, so the selection is cleared.
    if (materialIndex >= 0) {
        selectItemWithData(materials, materialIndex);
    } else {
        SendMessageW(materials, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }

    if (HWND textures = GetDlgItem(rollout, IDC_ORV_TEXTURE_LIST)) {
        int textureId = 0;
        // When not editing, the texture list keeps its entries from initialisation but shows no
        // selection.
        if (!editing) {
            SendMessageW(textures, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            return;
        }
        // A missing value falls back to 0, the Diffuse Color entry.
        if (!block->GetValue(kTextureId, t, textureId, valid)) textureId = 0;
        selectItemWithData(textures, textureId);
    }
}
