// Common controls: their one-time initialisation and image lists.
#pragma once

#include <winapi/gdi.h>
#include <winapi/types.h>

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

WINAPI_EXPORT void InitCommonControls();

// An image list of cx by cy images with room for `initial` images that grows by `grow` (0: fixed).
WINAPI_EXPORT HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
WINAPI_EXPORT BOOL ImageList_Destroy(HIMAGELIST list);
// Appends a copy of the icon; the answer is its index, or -1 when it cannot be added.
WINAPI_EXPORT int ImageList_AddIcon(HIMAGELIST list, HICON icon);
WINAPI_EXPORT int ImageList_GetImageCount(HIMAGELIST list);

namespace win {

WINAPI_EXPORT int commonControlsInitCount();
// The next `count` calls of ImageList_AddIcon fail (for testing the callers' failure paths).
WINAPI_EXPORT void failImageListAdds(int count);

} // namespace win
