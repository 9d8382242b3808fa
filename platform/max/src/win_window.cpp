/*
 * Models windows as heap Window objects whose addresses are the handles, tracked in a live set so
 * stale handles are rejected. Windows form a tree through parent and children. A dialog is built
 * from a DialogTemplate with one child per control and then receives WM_INITDIALOG. DestroyWindow
 * tears down a subtree and sends WM_DESTROY to each dialog procedure in it. SendMessageW offers a
 * message to the dialog procedure first, then falls back to built-in text, check, icon and combo
 * handling. The user functions simulate input and notify the nearest ancestor that has a
 * procedure.
 */
#include "win_internal.h"

#include <winapi/userinput.h>
#include <winapi/window.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace win {

namespace {

std::set<Window*>& liveWindows() {
    static std::set<Window*> windows;
    return windows;
}

bool isClass(const Window* w, const wchar_t* name) { return detail::equalsIgnoreCase(w->className, name); }

bool valid(HWND w) { return w != nullptr && liveWindows().count(w) != 0; }

Window* newWindow(const std::wstring& className, const std::wstring& text, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, int id, HINSTANCE module) {
    auto* w = new Window;
    w->className = className;
    w->text = text;
    w->style = style;
    w->x = x;
    w->y = y;
    w->cx = cx;
    w->cy = cy;
    w->id = id;
    w->module = module;
    // An unknown parent is dropped, so the new window becomes top-level.
    w->parent = valid(parent) ? parent : nullptr;
    if (w->parent) w->parent->children.push_back(w);
    liveWindows().insert(w);
    return w;
}

LRESULT copyText(const std::wstring& text, WPARAM bufferMax, LPARAM buffer) {
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    if (out == nullptr || bufferMax == 0) return 0;
    // Copies at most bufferMax-1 characters and returns the count copied. Example: "Hello" into 3
    // slots gives "He" and returns 2.
    const std::size_t count = std::min<std::size_t>(text.size(), bufferMax - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), out);
    out[count] = L'\0';
    return static_cast<LRESULT>(count);
}

LRESULT comboMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is read as signed, so (WPARAM)-1 becomes index -1 and counts as out of range.
    const auto index = static_cast<std::ptrdiff_t>(static_cast<INT_PTR>(wParam));
    const bool inRange = index >= 0 && index < static_cast<std::ptrdiff_t>(w->items.size());
    switch (message) {
    case CB_ADDSTRING: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        ComboItem item{text ? text : L"", 0};
        // A sorted list inserts after equal texts, comparing by code-unit order. The selection
        // moves up when the new item lands at or before it. Example: with items "a" and "c" and
        // "c" selected (1), adding "b" lands at 1 and the selection becomes 2.
        if (w->style & CBS_SORT) {
            auto at = std::upper_bound(w->items.begin(), w->items.end(), item,
                                       [](const ComboItem& a, const ComboItem& b) { return a.text < b.text; });
            const auto position = at - w->items.begin();
            w->items.insert(at, item);
            if (w->selection >= position) ++w->selection;
            return position;
        }
        w->items.push_back(item);
        return static_cast<LRESULT>(w->items.size() - 1);
    }
    case CB_GETCOUNT:
        return static_cast<LRESULT>(w->items.size());
    case CB_GETCURSEL:
        return w->selection >= 0 ? w->selection : CB_ERR;
    case CB_SETCURSEL:
        // An out-of-range index, such as -1, clears the selection and returns CB_ERR.
        w->selection = inRange ? static_cast<int>(index) : -1;
        return inRange ? index : CB_ERR;
    case CB_GETITEMDATA:
        return inRange ? w->items[static_cast<std::size_t>(index)].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!inRange) return CB_ERR;
        w->items[static_cast<std::size_t>(index)].data = lParam;
        return TRUE;
    case CB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        return 0;
    case CB_GETLBTEXTLEN:
        return inRange ? static_cast<LRESULT>(w->items[static_cast<std::size_t>(index)].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (!inRange) return CB_ERR;
        const std::wstring& text = w->items[static_cast<std::size_t>(index)].text;
        // The caller's buffer must hold the text length plus one, which CB_GETLBTEXTLEN reports; a
        // null buffer still returns the length.
        if (auto* out = reinterpret_cast<wchar_t*>(lParam)) {
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = L'\0';
        }
        return static_cast<LRESULT>(text.size());
    }
    default:
        return 0;
    }
}

LRESULT defaultMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        w->text = text ? text : L"";
        return TRUE;
    }
    case WM_GETTEXT:
        return copyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case BM_GETCHECK:
        return w->checked;
    case BM_SETCHECK:
        w->checked = wParam == BST_CHECKED ? 1 : 0;
        return 0;
    case STM_SETICON: {
        HICON previous = w->icon;
        w->icon = reinterpret_cast<HICON>(wParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(w->icon);
    default:
        break;
    }
    // Combo messages are handled only for windows of class COMBOBOX, compared ignoring case.
    if (isClass(w, L"COMBOBOX")) return comboMessage(w, message, wParam, lParam);
    return 0;
}

void destroyTree(Window* w) {
    // The dialog procedure sees WM_DESTROY before its children are destroyed. The walk runs over a
    // copy of the child list, so changes to that list during destruction do not affect it.
    if (w->dialogProc) w->dialogProc(w, WM_DESTROY, 0, 0);
    const std::vector<Window*> children = w->children;
    for (Window* child : children) destroyTree(child);
    liveWindows().erase(w);
    delete w;
}

// The dialog that receives a control's notifications: its nearest ancestor with a procedure.
HWND notifiedDialog(HWND control) {
    for (HWND w = control ? control->parent : nullptr; w != nullptr; w = w->parent) {
        if (w->dialogProc) return w;
    }
    return nullptr;
}

void notify(HWND control, WORD code) {
    if (HWND dialog = notifiedDialog(control)) {
        // wParam carries the control id in the low word and the notification code in the high
        // word.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
                     reinterpret_cast<LPARAM>(control));
    }
}

} // namespace

int liveWindowCount() { return static_cast<int>(liveWindows().size()); }

// Searches depth-first in pre-order; the first match in creation order wins.
HWND findDescendant(HWND root, const std::wstring& className) {
    if (!valid(root)) return nullptr;
    for (Window* child : root->children) {
        if (detail::equalsIgnoreCase(child->className, className)) return child;
        if (HWND found = findDescendant(child, className)) return found;
    }
    return nullptr;
}

std::vector<HWND> descendants(HWND root) {
    std::vector<HWND> all;
    if (!valid(root)) return all;
    for (Window* child : root->children) {
        all.push_back(child);
        const std::vector<HWND> below = descendants(child);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

namespace user {

bool selectComboItem(HWND combo, int index) {
    if (!valid(combo) || !isClass(combo, L"COMBOBOX")) return false;
    if (index < 0 || index >= static_cast<int>(combo->items.size())) return false;
    combo->selection = index;
    notify(combo, CBN_SELCHANGE);
    return true;
}

bool clickButton(HWND button) {
    if (!valid(button)) return false;
    // Only BUTTON windows with BS_AUTOCHECKBOX toggle their check, but any window still sends
    // BN_CLICKED.
    if ((button->style & 0xF) == BS_AUTOCHECKBOX && isClass(button, L"BUTTON")) button->checked = !button->checked;
    notify(button, BN_CLICKED);
    return true;
}

bool setSpinnerValue(HWND spinner, double value) {
    if (!valid(spinner)) return false;
    // The value is clamped to the spinner's range before notification. Example: with range 0 to
    // 10, a value of 12 stores 10.
    spinner->spinnerValue = std::min(std::max(value, spinner->spinnerMin), spinner->spinnerMax);
    if (HWND dialog = notifiedDialog(spinner)) {
        SendMessageW(dialog, CC_SPINNER_CHANGE, static_cast<WPARAM>(spinner->id), reinterpret_cast<LPARAM>(spinner));
    }
    return true;
}

} // namespace user

} // namespace win

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int cx, int cy, HWND parent,
                     HMENU idOrMenu, HINSTANCE module, LPVOID) {
    // A class atom or a null class name gives an empty class name.
    const std::wstring name = className && !IS_INTRESOURCE(className) ? className : L"";
    // Only child windows take the menu argument as their control id; other windows get -1.
    const int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<INT_PTR>(idOrMenu)) : -1;
    return win::newWindow(name, text ? text : L"", style, x, y, cx, cy, parent, id, module);
}

HWND CreateDialogIndirectParamW(HINSTANCE module, const win::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                                LPARAM initParam) {
    if (dialog == nullptr) return nullptr;
    HWND window = win::newWindow(L"#32770", dialog->caption, dialog->style, 0, 0, dialog->cx, dialog->cy, parent, -1,
                                 module);
    for (const win::DialogControl& c : dialog->controls) {
        win::newWindow(c.className, c.text, c.style, c.x, c.y, c.cx, c.cy, window, c.id, module);
    }
    // The procedure is attached only after all controls exist, so WM_INITDIALOG can reach every
    // control.
    window->dialogProc = proc;
    if (proc) proc(window, WM_INITDIALOG, 0, initParam);
    return window;
}

HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam) {
    // Templates are found only by integer id; if the id is missing, the indirect call gets null
    // and returns null.
    if (!IS_INTRESOURCE(templateName)) return nullptr;
    const int id = static_cast<int>(reinterpret_cast<UINT_PTR>(templateName));
    return CreateDialogIndirectParamW(module, win::findDialogTemplate(module, id), parent, proc, initParam);
}

BOOL DestroyWindow(HWND window) {
    if (!win::valid(window)) return FALSE;
    // Unlinks the window from its parent first, because destroyTree does not touch the parent's
    // child list.
    if (window->parent) {
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    win::destroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return win::valid(window) ? TRUE : FALSE; }

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!win::valid(window)) return 0;
    if (window->dialogProc) {
        const INT_PTR handled = window->dialogProc(window, message, wParam, lParam);
        // When the procedure returns zero, only the three text messages fall through to default
        // handling; for any other message that zero is the result.
        if (handled || (message != WM_SETTEXT && message != WM_GETTEXT && message != WM_GETTEXTLENGTH)) {
            return handled;
        }
    }
    return win::defaultMessage(window, message, wParam, lParam);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!win::valid(dialog)) return nullptr;
    for (win::Window* child : dialog->children) {
        // Searches direct children only; the first one with the id wins.
        if (child->id == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) { return win::valid(window) ? window->id : 0; }

HWND GetParent(HWND window) { return win::valid(window) ? window->parent : nullptr; }

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!win::valid(window)) return FALSE;
    // Sets the text directly, without passing it through the dialog procedure.
    window->text = text ? text : L"";
    return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax) {
    if (!win::valid(window) || bufferMax <= 0) return 0;
    return static_cast<int>(win::copyText(window->text, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) { return win::valid(window) ? static_cast<int>(window->text.size()) : 0; }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int bufferMax) {
    return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, bufferMax));
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    if (!win::valid(window)) return 0;
    LONG_PTR previous = 0;
    // Only GWLP_USERDATA and GWL_STYLE are stored; any other index changes nothing and returns 0.
    if (index == GWLP_USERDATA) {
        previous = window->userData;
        window->userData = value;
    } else if (index == GWL_STYLE) {
        previous = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(value);
    }
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    if (!win::valid(window)) return 0;
    if (index == GWLP_USERDATA) return window->userData;
    if (index == GWL_STYLE) return static_cast<LONG_PTR>(window->style);
    return 0;
}
