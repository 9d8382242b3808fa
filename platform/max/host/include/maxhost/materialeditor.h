// The host's material editor: a window whose rollouts the plug-in's parameter maps fill, the
// current time, and the parameter dialog of the object being edited.
#pragma once

#include <maxsdk/mtl.h>
#include <maxsdk/parammap2.h>

#include <string>
#include <vector>

namespace maxhost {

class MaterialEditor : public IMtlParams {
public:
    struct Rollup {
        HWND window;
        std::wstring title;
        DWORD flags;
        int category;
        bool rolledUp;
        HINSTANCE module;
    };

    MaterialEditor();
    ~MaterialEditor() override;
    MaterialEditor(const MaterialEditor&) = delete;
    MaterialEditor& operator=(const MaterialEditor&) = delete;

    TimeValue GetTime() override { return time_; }
    HWND AddRollupPage(HINSTANCE module, const win::DialogTemplate* dialog, DLGPROC proc, const MCHAR* title,
                       LPARAM param, DWORD flags, int category) override;
    void DeleteRollupPage(HWND rollout) override;
    void MtlChanged() override { ++changes_; }

    void setTime(TimeValue t) { time_ = t; }
    HWND window() const { return window_; }
    const std::vector<Rollup>& rollups() const { return rollups_; }
    const Rollup* rollup(const std::wstring& title) const;
    // A control of a rollout by its id, or null.
    HWND control(const std::wstring& rolloutTitle, int id) const;
    int changeCount() const { return changes_; }

    // Shows the object's dialog (closing the one shown before); null when it has none.
    ParamDlg* open(MtlBase* object);
    // Moves the shown dialog to another object, as the editor does for objects of one class.
    void attach(ReferenceTarget* object);
    void close();
    ParamDlg* dialog() const { return dialog_; }
    // Brings every stale rollout up to date, as the editor does when it redraws.
    void refresh();

private:
    HWND window_;
    TimeValue time_ = 0;
    std::vector<Rollup> rollups_;
    ParamDlg* dialog_ = nullptr;
    int changes_ = 0;
};

} // namespace maxhost
