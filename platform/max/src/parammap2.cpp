/*
 * Keeps a registry of live parameter maps that bind entries of a parameter block's description to
 * dialog controls in an editor rollup page. A map joins its block and the global list on
 * construction and leaves both on destruction. CreateMParamMap2 adds the rollup page with
 * DialogProc as its procedure and the map as its init parameter, so WM_INITDIALOG can store the
 * map on the window and fill combo boxes and spinner ranges. UpdateUI pushes block values into the
 * controls, while handleControl writes control changes back into the block. invalidateMapsOf only
 * marks maps dirty; drawing waits for a later UpdateUI.
 */
#include "maxsdk_internal.h"

#include <maxsdk/parammap2.h>
#include <winapi/dialogs.h>
#include <winapi/resources.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

namespace {

// A function-local static, so the list exists before any map constructor uses it; it holds raw
// pointers that each map adds and removes itself.
std::vector<IParamMap2*>& liveMaps() {
    static std::vector<IParamMap2*> maps;  // in creation order
    return maps;
}

// Both sizes count wide characters, not bytes: kStringBuffer bounds resource strings and
// kPathBuffer bounds the file dialog's path.
constexpr int kStringBuffer = 512;
constexpr int kPathBuffer = 1024;

// LoadStringW returns the number of characters copied, so a missing resource yields an empty
// string, and longer text is cut to 511 characters.
std::wstring loadString(HINSTANCE module, int id) {
    wchar_t buffer[kStringBuffer];
    const int n = LoadStringW(module, static_cast<UINT>(id), buffer, kStringBuffer);
    return std::wstring(buffer, static_cast<std::size_t>(n));
}

// Integer edit types are rounded to nearest rather than truncated, so 2.6 shows as 3; other values
// use %g, which keeps six significant digits, so 1234567.0 shows as 1.23457e+06.
std::wstring formatNumber(double value, bool integer) {
    wchar_t buffer[64];
    if (integer) {
        std::swprintf(buffer, 64, L"%d", static_cast<int>(std::lround(value)));
    } else {
        std::swprintf(buffer, 64, L"%g", value);
    }
    return buffer;
}

} // namespace

namespace maxsdk::detail {

// Marks every live map whose block shares this description, not just the block that changed, so
// all blocks with the same layout redraw on their next UpdateUI; Invalidate ignores the ID.
void invalidateMapsOf(ParamBlockDesc2* desc, ParamID id) {
    for (IParamMap2* map : liveMaps()) {
        if (map->GetParamBlock() && map->GetParamBlock()->GetDesc() == desc) map->Invalidate(id);
    }
}

} // namespace maxsdk::detail

// The block may be null, in which case only the global list is joined.
IParamMap2::IParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module,
                       ParamMap2UserDlgProc* proc)
    : id_(id), block_(block), editor_(editor), module_(module), proc_(proc) {
    if (block_) block_->attachMap(this);
    liveMaps().push_back(this);
}

// The map must leave both lists so that invalidateMapsOf and paramMapsOf never reach a freed map;
// remove/erase drops every copy of this pointer.
IParamMap2::~IParamMap2() {
    if (block_) block_->detachMap(this);
    auto& maps = liveMaps();
    maps.erase(std::remove(maps.begin(), maps.end(), this), maps.end());
}

// Moves the map to another block, possibly null, and redraws at the editor's current time, or at
// time 0 without an editor. With no block or window, UpdateUI only runs the user proc's Update.
void IParamMap2::SetParamBlock(IParamBlock2* block) {
    if (block_) block_->detachMap(this);
    block_ = block;
    if (block_) block_->attachMap(this);
    UpdateUI(editor_ ? editor_->GetTime() : 0);
}

void IParamMap2::Invalidate(ParamID) { invalid_ = true; }

// Only clears the pointer; the map stays registered, and later calls skip block work because
// block_ is null.
void IParamMap2::BlockDeleted(IParamBlock2* block) {
    if (block_ == block) block_ = nullptr;
}

// One static procedure serves every map dialog. WM_INITDIALOG carries the map pointer as lParam,
// which is stored in the window's user data so later messages find their map. Messages that arrive
// before WM_INITDIALOG, such as WM_SETFONT, find no map and return FALSE.
INT_PTR IParamMap2::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* map = reinterpret_cast<IParamMap2*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        if (map) map->window_ = window;
    }
    auto* map = reinterpret_cast<IParamMap2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return map ? map->handle(window, message, wParam, lParam) : FALSE;
}

// On WM_INITDIALOG the controls are filled before the user proc sees the message, and TRUE is
// returned whatever the proc answers. For other messages the user proc goes first, and the
// built-in binding runs only when the proc reports the message unhandled, so a proc can take over
// a control. WM_DESTROY clears window_ so later UpdateUI calls skip control work.
INT_PTR IParamMap2::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const TimeValue t = editor_ ? editor_->GetTime() : 0;
    if (message == WM_INITDIALOG) {
        initControls();
        if (proc_) proc_->HandleMessage(t, this, window, message, wParam, lParam);
        return TRUE;
    }
    const INT_PTR handled = proc_ ? proc_->HandleMessage(t, this, window, message, wParam, lParam) : FALSE;
    if (message == WM_DESTROY) {
        window_ = nullptr;
        return handled;
    }
    // The binding's own result is dropped; the dialog sees only the proc's answer.
    if (!handled) handleControl(message, wParam, lParam);
    return handled;
}

// Combo items are appended here, so a second call on the same dialog would list every item twice.
void IParamMap2::initControls() {
    if (!block_ || !window_) return;
    ParamBlockDesc2* desc = block_->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
        const ParamDef& def = desc->ParamAt(i);
        if (!def.hasUI || def.mapId != id_) continue;
        if (def.controlType == TYPE_INT_COMBOBOX) {
            HWND combo = GetDlgItem(window_, def.controlIds[0]);
            for (std::size_t k = 0; k < def.itemStrings.size(); ++k) {
                const std::wstring text = loadString(module_, def.itemStrings[k]);
                // CB_ADDSTRING returns the index where the item landed, which can differ from k in
                // a sorted combo box, so the item data is set at that index. Without a matching
                // itemValues entry, the value is the position in itemStrings, so the third string
                // stores 2.
                const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                const LPARAM value = k < def.itemValues.size() ? def.itemValues[k] : static_cast<LPARAM>(k);
                SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
            }
        } else if (def.controlType == TYPE_SPINNER) {
            // A spinner's controlIds come in edit/spinner pairs, one pair per component, so
            // positions 1, 3 and 5 are the spinners.
            for (std::size_t k = 1; k < def.controlIds.size(); k += 2) {
                if (HWND spinner = GetDlgItem(window_, def.controlIds[k])) {
                    if (def.hasRange) {
                        spinner->spinnerMin = def.rangeLow;
                        spinner->spinnerMax = def.rangeHigh;
                    }
                }
            }
        }
    }
}

// The validity interval is filled by GetValue but not used afterwards.
void IParamMap2::showValue(const ParamDef& def, TimeValue t) {
    Interval valid = FOREVER;
    switch (def.controlType) {
    case TYPE_SPINNER: {
        double values[3] = {0.0, 0.0, 0.0};
        if (def.type == TYPE_FLOAT) {
            float v = 0.0f;
            block_->GetValue(def.id, t, v, valid);
            values[0] = v;
        } else if (def.type == TYPE_POINT3) {
            Point3 p;
            block_->GetValue(def.id, t, p, valid);
            values[0] = p.x;
            values[1] = p.y;
            values[2] = p.z;
        } else {
            int v = 0;
            block_->GetValue(def.id, t, v, valid);
            values[0] = v;
        }
        // Pair k/2 shows component k/2: for a Point3 with ids {e0,s0,e1,s1,e2,s2}, k = 0, 2, 4
        // gives x, y and z. A float or int fills only the first pair, so any extra pairs show 0.
        // With an odd count, the last edit has no spinner and is skipped. Text follows editType,
        // not type, so a float shown with an int edit type is rounded.
        for (std::size_t k = 0; k + 1 < def.controlIds.size(); k += 2) {
            const double value = values[k / 2];
            SetWindowTextW(GetDlgItem(window_, def.controlIds[k]),
                           formatNumber(value, def.editType == EDITTYPE_INT).c_str());
            if (HWND spinner = GetDlgItem(window_, def.controlIds[k + 1])) spinner->spinnerValue = value;
        }
        break;
    }
    case TYPE_SINGLECHECKBOX: {
        int v = 0;
        block_->GetValue(def.id, t, v, valid);
        SendMessageW(GetDlgItem(window_, def.controlIds[0]), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    case TYPE_INT_COMBOBOX: {
        int v = 0;
        block_->GetValue(def.id, t, v, valid);
        HWND combo = GetDlgItem(window_, def.controlIds[0]);
        // Searches for the item whose data equals the value; if none matches, selected stays -1
        // and CB_SETCURSEL clears the selection.
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        LRESULT selected = -1;
        for (LRESULT k = 0; k < count; ++k) {
            if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(k), 0) == v) {
                selected = k;
                break;
            }
        }
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        break;
    }
    default:
        break;
    }
}

// Refreshes only this map's parameters, then lets the user proc update its own controls. The
// invalid flag is cleared in every case, even when nothing could be drawn.
void IParamMap2::UpdateUI(TimeValue t) {
    if (block_ && window_) {
        ParamBlockDesc2* desc = block_->GetDesc();
        for (int i = 0; i < desc->Count(); ++i) {
            const ParamDef& def = desc->ParamAt(i);
            if (def.hasUI && def.mapId == id_) showValue(def, t);
        }
    }
    if (proc_) {
        Interval valid = FOREVER;
        proc_->Update(t, valid, this);
    }
    invalid_ = false;
}

// Returns true when a control bound to this map consumed the message. WM_COMMAND is matched on a
// parameter's first control id only. Spinner changes arrive as CC_SPINNER_CHANGE, with the spinner
// id in wParam and its handle in lParam, and can match any spinner in the pair list.
bool IParamMap2::handleControl(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!block_ || !window_) return false;
    const TimeValue t = editor_ ? editor_->GetTime() : 0;
    ParamBlockDesc2* desc = block_->GetDesc();
    if (message == WM_COMMAND) {
        const int control = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        for (int i = 0; i < desc->Count(); ++i) {
            const ParamDef& def = desc->ParamAt(i);
            if (!def.hasUI || def.mapId != id_ || def.controlIds.empty() || def.controlIds[0] != control) continue;
            HWND window = reinterpret_cast<HWND>(lParam);
            if (def.controlType == TYPE_SINGLECHECKBOX && code == BN_CLICKED) {
                // Stores BM_GETCHECK's state directly, so a checked box stores 1 and an unchecked
                // one 0.
                block_->SetValue(def.id, t, static_cast<int>(SendMessageW(window, BM_GETCHECK, 0, 0)));
                return true;
            }
            if (def.controlType == TYPE_INT_COMBOBOX && code == CBN_SELCHANGE) {
                const LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
                // With nothing selected, CB_GETCURSEL gives a negative result; the message still
                // counts as handled, but the block is left alone.
                if (selected < 0) return true;
                block_->SetValue(def.id, t,
                                 static_cast<int>(SendMessageW(window, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)));
                return true;
            }
            if (def.controlType == TYPE_FILEOPENBUTTON && code == BN_CLICKED) {
                // Resource filters use '|' as separator. Each '|' becomes a null and one more null
                // is appended, because GetOpenFileNameW expects text/pattern pairs ended by a
                // double null. The fallback becomes All files\0*.*\0\0.
                std::wstring filter = def.fileTypes ? loadString(module_, def.fileTypes) : std::wstring(L"All files|*.*|");
                std::replace(filter.begin(), filter.end(), L'|', L'\0');
                filter.push_back(L'\0');
                wchar_t path[kPathBuffer];
                // The dialog opens at the current path. The copy is capped at 1023 characters and
                // forced to end in a null, because wcsncpy does not terminate a truncated copy.
                const MCHAR* current = block_->GetStr(def.id, t);
                std::wcsncpy(path, current ? current : L"", kPathBuffer - 1);
                path[kPathBuffer - 1] = L'\0';
                OPENFILENAMEW dialog;
                dialog.hwndOwner = window_;
                dialog.lpstrFilter = filter.c_str();
                dialog.lpstrFile = path;
                dialog.nMaxFile = kPathBuffer;
                dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
                // A cancelled dialog leaves the block unchanged, but the click still counts as
                // handled.
                if (GetOpenFileNameW(&dialog)) block_->SetValue(def.id, t, static_cast<const MCHAR*>(path));
                return true;
            }
        }
        return false;
    }
    if (message == CC_SPINNER_CHANGE) {
        HWND spinner = reinterpret_cast<HWND>(lParam);
        const int control = static_cast<int>(wParam);
        for (int i = 0; i < desc->Count(); ++i) {
            const ParamDef& def = desc->ParamAt(i);
            if (!def.hasUI || def.mapId != id_ || def.controlType != TYPE_SPINNER) continue;
            for (std::size_t k = 1; k < def.controlIds.size(); k += 2) {
                if (def.controlIds[k] != control) continue;
                // A null spinner handle reads as 0.0. A Point3 change reads the whole point from
                // the block and replaces only component k/2, so the spinner at index 3 sets y. An
                // int parameter takes the rounded value.
                const double value = spinner ? spinner->spinnerValue : 0.0;
                if (def.type == TYPE_FLOAT) {
                    block_->SetValue(def.id, t, static_cast<float>(value));
                } else if (def.type == TYPE_POINT3) {
                    Point3 p = block_->GetPoint3(def.id, t);
                    p[static_cast<int>(k / 2)] = static_cast<float>(value);
                    block_->SetValue(def.id, t, p);
                } else {
                    block_->SetValue(def.id, t, static_cast<int>(std::lround(value)));
                }
                // Redraws the parameter so the edit text follows the spinner, formatted by
                // editType.
                showValue(def, t);
                return true;
            }
        }
    }
    return false;
}

// Returns null without creating anything when the editor, block or dialog template is missing. If
// the rollup page cannot be added, the map is deleted again. The parent window, drag managers and
// replace-rollout handle are accepted but unused. The map is built first because its pointer is
// passed as the page's init parameter.
IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module, HWND, TexDADMgr*,
                             MtlDADMgr*, const win::DialogTemplate* dialog, const MCHAR* title, DWORD rollupFlags,
                             ParamMap2UserDlgProc* proc, HWND, int category) {
    if (editor == nullptr || block == nullptr || dialog == nullptr) return nullptr;
    auto* map = new IParamMap2(id, block, editor, module, proc);
    HWND window = editor->AddRollupPage(module, dialog, &IParamMap2::DialogProc, title, reinterpret_cast<LPARAM>(map),
                                        rollupFlags, category);
    if (window == nullptr) {
        delete map;
        return nullptr;
    }
    // Draws the block's values at the editor's current time once the page exists.
    map->UpdateUI(editor->GetTime());
    return map;
}

IParamMap2* CreateMParamMap2(MapID id, IParamBlock2* block, IMtlParams* editor, HINSTANCE module, HWND editorWindow,
                             TexDADMgr* texDrop, MtlDADMgr* mtlDrop, int dialogId, const MCHAR* title,
                             DWORD rollupFlags, ParamMap2UserDlgProc* proc, HWND replaceRollout, int category) {
    // A null template from findDialogTemplate makes the other overload return null.
    return CreateMParamMap2(id, block, editor, module, editorWindow, texDrop, mtlDrop,
                            win::findDialogTemplate(module, dialogId), title, rollupFlags, proc, replaceRollout,
                            category);
}

// Removes the rollup page before deleting the map, and also deletes the user proc through
// DeleteThis. A caller must therefore not delete the proc itself, or share one proc among maps
// destroyed this way.
void DestroyMParamMap2(IParamMap2* map) {
    if (map == nullptr) return;
    if (map->GetHWnd() && map->Editor()) map->Editor()->DeleteRollupPage(map->GetHWnd());
    if (ParamMap2UserDlgProc* proc = map->GetUserDlgProc()) proc->DeleteThis();
    delete map;
}

int liveParamMapCount() { return static_cast<int>(liveMaps().size()); }

// Returns the maps for one editor in creation order. The result is a copy, so callers may destroy
// maps while they iterate over it.
std::vector<IParamMap2*> paramMapsOf(IMtlParams* editor) {
    std::vector<IParamMap2*> maps;
    for (IParamMap2* map : liveMaps()) {
        if (map->Editor() == editor) maps.push_back(map);
    }
    return maps;
}
