/*
 * Hosts a material editor window in which a material's parameter dialog adds and removes rollout
 * pages as child dialogs. AddRollupPage records each rollout in rollups_ before creating it, and
 * drops the record if creation fails. Lookups by title and by control id go through that list.
 * open releases any current dialog before asking the material for a new one, so dialog_ holds at
 * most one ParamDlg, and the destructor releases it before destroying the window.
 */
#include <maxhost/materialeditor.h>

#include <algorithm>

namespace maxhost {

MaterialEditor::MaterialEditor()
    : window_(CreateWindowExW(0, L"MaterialEditor", L"Material Editor", WS_VISIBLE, 0, 0, 300, 600, nullptr, nullptr,
                              nullptr, nullptr)) {}

MaterialEditor::~MaterialEditor() {
    // The parameter dialog is released before the window it was created in is destroyed.
    close();
    // Rollouts a plug-in left behind go with the editor's window.
    DestroyWindow(window_);
}

HWND MaterialEditor::AddRollupPage(HINSTANCE module, const win::DialogTemplate* dialog, DLGPROC proc,
                                   const MCHAR* title, LPARAM param, DWORD flags, int category) {
    // The rollout is listed before it is made: its procedure may ask for it during WM_INITDIALOG.
    rollups_.push_back({nullptr, title ? title : L"", flags, category, (flags & APPENDROLL_CLOSED) != 0, module});
    const std::size_t at = rollups_.size() - 1;
    HWND rollout = CreateDialogIndirectParamW(module, dialog, window_, proc, param);
    if (rollout == nullptr) {
        rollups_.erase(rollups_.begin() + static_cast<std::ptrdiff_t>(at));
        return nullptr;
    }
    rollups_[at].window = rollout;
    return rollout;
}

void MaterialEditor::DeleteRollupPage(HWND rollout) {
    // A window that is not listed is left alone and is not destroyed.
    auto it = std::find_if(rollups_.begin(), rollups_.end(), [rollout](const Rollup& r) { return r.window == rollout; });
    if (it == rollups_.end()) return;
    rollups_.erase(it);
    DestroyWindow(rollout);
}

const MaterialEditor::Rollup* MaterialEditor::rollup(const std::wstring& title) const {
    for (const Rollup& r : rollups_) {
        // When titles repeat, the first listed rollout wins. A null title was stored as empty, so
        // an empty title finds it.
        if (r.title == title) return &r;
    }
    return nullptr;
}

HWND MaterialEditor::control(const std::wstring& rolloutTitle, int id) const {
    const Rollup* r = rollup(rolloutTitle);
    // An unknown title gives null without calling GetDlgItem.
    return r ? GetDlgItem(r->window, id) : nullptr;
}

ParamDlg* MaterialEditor::open(MtlBase* object) {
    close();
    if (object == nullptr) return nullptr;
    dialog_ = object->CreateParamDialog(window_, this);
    return dialog_;
}

void MaterialEditor::attach(ReferenceTarget* object) {
    if (dialog_) dialog_->AttachObject(object);
}

void MaterialEditor::close() {
    if (dialog_) {
        ParamDlg* d = dialog_;
        // dialog_ is cleared before DeleteThis, so a close reached again during the deletion finds
        // nothing left to release.
        dialog_ = nullptr;
        d->DeleteThis();
    }
}

void MaterialEditor::refresh() {
    for (IParamMap2* map : paramMapsOf(this)) {
        // Only maps marked invalid are redrawn, at time_.
        if (map->IsInvalid()) map->UpdateUI(time_);
    }
}

} // namespace maxhost
