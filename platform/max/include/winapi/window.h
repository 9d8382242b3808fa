// Windows as a tree of nodes with ids, text, style and per-kind state (combo-box items, check
// state, icon, spinner value), and messages delivered to dialog procedures. Nothing is drawn.
#pragma once

#include <winapi/resources.h>
#include <winapi/types.h>

#include <string>
#include <vector>

using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using HMENU = void*;

// Messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_ERR = -1;
// Notification codes of WM_COMMAND (high word of the first parameter).
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;
// The 3D application's spinner control reports a new value to its dialog with this message:
// first parameter the control id, second the spinner window.
constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x600;

// Styles.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

constexpr int GWLP_USERDATA = -21;
constexpr int GWL_STYLE = -16;

namespace win {

struct ComboItem {
    std::wstring text;
    LPARAM data = 0;
};

// One window. Tests and hosts may read every field; modules go through the functions below.
struct Window {
    int id = -1;
    std::wstring className;
    std::wstring text;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    HINSTANCE module = nullptr;
    Window* parent = nullptr;
    std::vector<Window*> children;
    DLGPROC dialogProc = nullptr;  // dialogs only
    LONG_PTR userData = 0;
    // combo boxes
    std::vector<ComboItem> items;
    int selection = -1;
    // check boxes
    int checked = 0;
    // static icon controls
    HICON icon = nullptr;
    // spinner controls of the 3D application
    double spinnerValue = 0.0;
    double spinnerMin = -1e30, spinnerMax = 1e30;
};

// Number of windows alive in the process (leak checks).
WINAPI_EXPORT int liveWindowCount();
// First descendant (depth first) of `root` with the given class name, or null.
WINAPI_EXPORT HWND findDescendant(HWND root, const std::wstring& className);
// Every descendant of `root`, depth first.
WINAPI_EXPORT std::vector<HWND> descendants(HWND root);

} // namespace win

WINAPI_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y,
                                   int cx, int cy, HWND parent, HMENU idOrMenu, HINSTANCE module, LPVOID param);
// A modeless dialog made from a template: the controls become child windows, then the procedure
// receives WM_INITDIALOG with `initParam`. Null when the template is missing.
WINAPI_EXPORT HWND CreateDialogIndirectParamW(HINSTANCE module, const win::DialogTemplate* dialog, HWND parent,
                                              DLGPROC proc, LPARAM initParam);
// The same from the module's dialog resource of that id.
WINAPI_EXPORT HWND CreateDialogParamW(HINSTANCE module, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                      LPARAM initParam);
WINAPI_EXPORT BOOL DestroyWindow(HWND window);
WINAPI_EXPORT BOOL IsWindow(HWND window);
WINAPI_EXPORT LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT HWND GetDlgItem(HWND dialog, int id);
WINAPI_EXPORT int GetDlgCtrlID(HWND window);
WINAPI_EXPORT HWND GetParent(HWND window);
WINAPI_EXPORT BOOL SetWindowTextW(HWND window, LPCWSTR text);
WINAPI_EXPORT int GetWindowTextW(HWND window, LPWSTR buffer, int bufferMax);
WINAPI_EXPORT int GetWindowTextLengthW(HWND window);
WINAPI_EXPORT BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
WINAPI_EXPORT UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int bufferMax);
WINAPI_EXPORT LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
WINAPI_EXPORT LONG_PTR GetWindowLongPtrW(HWND window, int index);
