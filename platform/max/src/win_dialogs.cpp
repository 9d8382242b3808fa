/*
 * Answers Windows-style open-file dialog calls from a path queued in advance, and splits paths
 * into drive, directory, name and extension parts. answerNextOpenFileDialog arms one answer, and
 * the next GetOpenFileNameW consumes it whether or not it fits. That call also records the filter
 * text, with each NUL-separated piece followed by a bar, and raises the counter that
 * openFileDialogCount reads. All of this state lives in file-level variables with no locking.
 */
#include <winapi/dialogs.h>

#include <cerrno>
#include <string>

namespace win {

namespace {

bool hasAnswer = false;
std::wstring scriptedAnswer;
std::wstring lastFilter;
int dialogs = 0;

// Returns false only when the part plus its terminator does not fit; a null buffer skips the part.
// Example: part "C:" needs a size of at least 3.
bool copyPart(const std::wstring& part, LPWSTR buffer, size_t size) {
    if (buffer == nullptr) return true;  // the caller does not want this part
    if (part.size() + 1 > size) return false;
    part.copy(buffer, part.size());
    buffer[part.size()] = L'\0';
    return true;
}

void clear(LPWSTR buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = L'\0';
}

} // namespace

void answerNextOpenFileDialog(const std::wstring& path) {
    hasAnswer = true;
    scriptedAnswer = path;
}

std::wstring lastOpenFileDialogFilter() { return lastFilter; }

int openFileDialogCount() { return dialogs; }

} // namespace win

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) {
    if (dialog == nullptr) return FALSE;
    ++win::dialogs;
    win::lastFilter.clear();
    if (const wchar_t* f = dialog->lpstrFilter) {
        // Pairs end at a double NUL.
        while (*f != L'\0') {
            const std::wstring piece(f);
            win::lastFilter += piece + L"|";
            f += piece.size() + 1;
        }
    }
    // An empty queued path counts as no answer, so the dialog reports cancel.
    const bool answered = win::hasAnswer && !win::scriptedAnswer.empty();
    const std::wstring answer = win::scriptedAnswer;
    // The answer is cleared before the size check, so an answer that does not fit is lost and not
    // kept for the next dialog.
    win::hasAnswer = false;
    win::scriptedAnswer.clear();
    if (!answered || dialog->lpstrFile == nullptr || answer.size() + 1 > dialog->nMaxFile) return FALSE;
    answer.copy(dialog->lpstrFile, answer.size());
    dialog->lpstrFile[answer.size()] = L'\0';
    return TRUE;
}

int _wsplitpath_s(LPCWSTR path, LPWSTR drive, size_t driveSize, LPWSTR dir, size_t dirSize, LPWSTR fname,
                  size_t fnameSize, LPWSTR ext, size_t extSize) {
    // Each buffer and its size must be both given or both absent. A mismatch, such as a null
    // pointer with size 5, empties every supplied buffer and returns EINVAL.
    const bool badPair = (drive == nullptr) != (driveSize == 0) || (dir == nullptr) != (dirSize == 0)
                      || (fname == nullptr) != (fnameSize == 0) || (ext == nullptr) != (extSize == 0);
    if (path == nullptr || badPair) {
        win::clear(drive, driveSize);
        win::clear(dir, dirSize);
        win::clear(fname, fnameSize);
        win::clear(ext, extSize);
        return EINVAL;
    }
    std::wstring rest(path);
    std::wstring drivePart;
    if (rest.size() >= 2 && rest[1] == L':') {
        drivePart = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const std::size_t slash = rest.find_last_of(L"/\\");
    const std::wstring dirPart = slash == std::wstring::npos ? std::wstring() : rest.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? rest : rest.substr(slash + 1);
    // Example: "C:\a\b.tar.gz" gives drive "C:", dir "\a\", name "b.tar" and ext ".gz". The dot is
    // searched only in the name, so dots in directory names are ignored.
    const std::size_t dot = name.find_last_of(L'.');
    const std::wstring namePart = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring extPart = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    // If any part is too small, every output is emptied and ERANGE is returned, so callers never
    // see a partial split.
    if (!win::copyPart(drivePart, drive, driveSize) || !win::copyPart(dirPart, dir, dirSize)
        || !win::copyPart(namePart, fname, fnameSize) || !win::copyPart(extPart, ext, extSize)) {
        win::clear(drive, driveSize);
        win::clear(dir, dirSize);
        win::clear(fname, fnameSize);
        win::clear(ext, extSize);
        return ERANGE;
    }
    return 0;
}
