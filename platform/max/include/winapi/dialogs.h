// The common file-open dialog and path splitting. The dialog shows nothing: it answers with what
// a test or host has scripted, and remembers what it was asked.
#pragma once

#include <winapi/types.h>

#include <string>

constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    LPCWSTR lpstrFilter = nullptr;  // pairs of description and pattern, each ended by NUL, NUL at the end
    LPWSTR lpstrFile = nullptr;  // in: initial file; out: chosen file
    DWORD nMaxFile = 0;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
};

// TRUE with the chosen file in lpstrFile; FALSE when cancelled or when the buffer is too small.
WINAPI_EXPORT BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);

// Splits a path into drive ("C:"), directory (up to and with the last separator), file name and
// extension (from the last dot of the file name). Either separator counts. 0 on success; ERANGE
// when a part does not fit its buffer (every buffer is then emptied); EINVAL for null arguments.
WINAPI_EXPORT int _wsplitpath_s(LPCWSTR path, LPWSTR drive, size_t driveSize, LPWSTR dir, size_t dirSize,
                                LPWSTR fname, size_t fnameSize, LPWSTR ext, size_t extSize);

namespace win {

// The next open-file dialog answers `path`; an empty path cancels it. Without a scripted answer
// the dialog is cancelled.
WINAPI_EXPORT void answerNextOpenFileDialog(const std::wstring& path);
// The filter of the last open-file dialog, with its NUL separators turned into '|'.
WINAPI_EXPORT std::wstring lastOpenFileDialogFilter();
WINAPI_EXPORT int openFileDialogCount();

} // namespace win
