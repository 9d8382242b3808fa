// What a user does with controls, turned into the messages the system sends for it. Setting a
// control from code (CB_SETCURSEL, BM_SETCHECK, SetWindowText) never notifies anybody; only these
// functions do, as in the real system.
#pragma once

#include <winapi/types.h>
#include <winapi/window.h>

namespace win::user {

// Selects item `index` of a combo box and sends its dialog WM_COMMAND with CBN_SELCHANGE.
// False when the window is not a combo box or the index is out of range.
WINAPI_EXPORT bool selectComboItem(HWND combo, int index);
// Presses a button (an automatic check box toggles first) and sends BN_CLICKED.
WINAPI_EXPORT bool clickButton(HWND button);
// Sets a spinner (clamped to its limits) and sends CC_SPINNER_CHANGE.
WINAPI_EXPORT bool setSpinnerValue(HWND spinner, double value);

} // namespace win::user
