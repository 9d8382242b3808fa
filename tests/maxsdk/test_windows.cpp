// The operating-system stand-in: resources by module handle, modules by name, windows and combo
// boxes, dialogs from templates, path splitting and the scripted file dialog.
#include "SdkFixtures.h"

#include <winapi/dialogs.h>
#include <winapi/module.h>
#include <winapi/resources.h>
#include <winapi/userinput.h>
#include <winapi/window.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using sdkfixtures::self;

// One call to the recording procedure: its message and both parameters, exactly as received.
struct Recorded {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by every dialog test in this file and never cleared automatically, so each test that
// inspects it clears it first.
std::vector<Recorded> received;

// Used as the dialog procedure for every dialog created here; it records each call and returns
// FALSE, so it handles nothing.
INT_PTR recordingProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({message, wParam, lParam});
    return FALSE;
}

// LoadStringW returns the number of characters copied, without the terminator: string 7 gives 5
// for "seven".
TEST(WinResources, StringsOfTheModuleByHandle) {
    wchar_t buffer[16];
    EXPECT_EQ(LoadStringW(self(), 7, buffer, 16), 5);
    EXPECT_EQ(std::wstring(buffer), L"seven");
    // Truncated to the buffer, always terminated.
    EXPECT_EQ(LoadStringW(self(), 8, buffer, 5), 4);
    // With a buffer of 5, only 4 characters fit before the terminator, so the result is "a lo" and
    // the count is 4.
    EXPECT_EQ(std::wstring(buffer), L"a lo");
    // A missing string copies nothing and empties the buffer.
    EXPECT_EQ(LoadStringW(self(), 9, buffer, 16), 0);
    EXPECT_EQ(std::wstring(buffer), L"");
    // Another module's handle finds nothing of this one.
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(0x1000), 7, buffer, 16), 0);
}

// The lookup matches on the file name alone: an upper-case name and a full directory path both
// find the same handle, and unregistering it makes the lookup return null again.
TEST(WinModules, VirtualModuleFoundByNameIgnoringCaseAndDirectories) {
    win::ResourceTable sme;
    sme.strings = {{432, L"Materials"}};
    HMODULE module = win::registerVirtualModule(L"sme.gup", sme);
    EXPECT_EQ(GetModuleHandleW(L"SME.GUP"), module);
    EXPECT_EQ(GetModuleHandleW(L"C:\\plugins\\sme.gup"), module);
    wchar_t buffer[32];
    // 9 is the length of "Materials", the only string in the registered table.
    EXPECT_EQ(LoadStringW(module, 432, buffer, 32), 9);
    win::unregisterVirtualModule(module);
    EXPECT_EQ(GetModuleHandleW(L"sme.gup"), nullptr);
}

TEST(WinModules, LoadingAMissingFileFailsWithAReason) {
    EXPECT_EQ(LoadLibraryW(L"/nonexistent/module.so"), nullptr);
    // A failed load leaves a non-empty reason behind, readable through the loader error accessor.
    EXPECT_FALSE(win::lastLoaderError().empty());
}

TEST(WinDialogs, TemplateControlsBecomeChildrenAndTheProcedureIsInitialised) {
    received.clear();
    // The count taken before creation lets the end of the test check that destroying the dialog
    // also removed the child windows created from its template.
    const int before = win::liveWindowCount();
    HWND dialog = CreateDialogParamW(self(), MAKEINTRESOURCEW(200), nullptr, &recordingProc, 1234);
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].message, WM_INITDIALOG);
    // The last argument to CreateDialogParamW (1234) reaches the procedure as the lParam of
    // WM_INITDIALOG.
    EXPECT_EQ(received[0].lParam, 1234);
    HWND edit = GetDlgItem(dialog, 1000);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text, L"start");
    EXPECT_EQ(edit->style, ES_READONLY);
    EXPECT_EQ(GetParent(edit), dialog);
    // No control in template 200 has id 1028, so the lookup returns null rather than some other
    // window.
    EXPECT_EQ(GetDlgItem(dialog, 1028), nullptr);
    // Template 201 does not exist, so creation fails with null and no window is left behind.
    EXPECT_EQ(CreateDialogParamW(self(), MAKEINTRESOURCEW(201), nullptr, &recordingProc, 0), nullptr);
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_EQ(win::liveWindowCount(), before);
}

TEST(WinDialogs, ComboBoxItemsDataAndSelection) {
    HWND dialog = CreateDialogParamW(self(), MAKEINTRESOURCEW(200), nullptr, &recordingProc, 0);
    HWND combo = GetDlgItem(dialog, 1002);
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"b")), 0);
    // Each CB_ADDSTRING returns the new item's index; "a" gets 1 after "b", so items keep the
    // order they were added in.
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a")), 1);  // not sorted
    EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 1, 42), TRUE);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 42);
    // Only two items exist, so index 2 is out of range and both the data query and the selection
    // query answer CB_ERR.
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // Out of range and -1 clear the selection.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // CB_RESETCONTENT removes every item, so the count afterwards is 0.
    EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    DestroyWindow(dialog);
}

TEST(WinDialogs, OnlyTheUserSelectionNotifies) {
    HWND dialog = CreateDialogParamW(self(), MAKEINTRESOURCEW(200), nullptr, &recordingProc, 0);
    HWND combo = GetDlgItem(dialog, 1002);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"x"));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"y"));
    received.clear();
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    EXPECT_TRUE(received.empty()) << "selecting from code must not notify";
    // selectComboItem acts as a user would: the owning dialog receives WM_COMMAND with the control
    // id 1002 in the low word, CBN_SELCHANGE in the high word and the combo's handle as lParam.
    ASSERT_TRUE(win::user::selectComboItem(combo, 0));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_COMMAND);
    EXPECT_EQ(LOWORD(received[0].wParam), 1002);
    EXPECT_EQ(HIWORD(received[0].wParam), CBN_SELCHANGE);
    EXPECT_EQ(received[0].lParam, reinterpret_cast<LPARAM>(combo));
    // Index 2 is past the two items, so the simulated selection fails and sends nothing.
    EXPECT_FALSE(win::user::selectComboItem(combo, 2));
    DestroyWindow(dialog);
}

TEST(WinPaths, SplitIntoDriveDirectoryNameAndExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* drive;
        const wchar_t* dir;
        const wchar_t* name;
        const wchar_t* ext;
        const char* why;
    };
    // Each case lists the expected drive, directory, name and extension, together with the rule it
    // exercises.
    const Case cases[] = {
        {L"C:\\materials\\paint.orv", L"C:", L"\\materials\\", L"paint", L".orv", "drive and directories"},
        {L"/tmp/a/b.c.orv", L"", L"/tmp/a/", L"b.c", L".orv", "the last dot starts the extension"},
        {L"name", L"", L"", L"name", L"", "no directory, no extension"},
        {L"dir.d/name", L"", L"dir.d/", L"name", L"", "a dot in a directory is no extension"},
    };
    for (const Case& c : cases) {
        wchar_t drive[3], dir[256], name[256], ext[256];
        // A drive buffer of 3 holds "C:" plus its terminator.
        ASSERT_EQ(_wsplitpath_s(c.path, drive, 3, dir, 256, name, 256, ext, 256), 0) << c.why;
        EXPECT_EQ(std::wstring(drive), c.drive) << c.why;
        EXPECT_EQ(std::wstring(dir), c.dir) << c.why;
        EXPECT_EQ(std::wstring(name), c.name) << c.why;
        EXPECT_EQ(std::wstring(ext), c.ext) << c.why;
    }
    // A part longer than its buffer: ERANGE with every part emptied.
    const std::wstring longName = L"/d/" + std::wstring(300, L'x') + L".orv";
    wchar_t drive[3], dir[256], name[256], ext[256];
    EXPECT_EQ(_wsplitpath_s(longName.c_str(), drive, 3, dir, 256, name, 256, ext, 256), ERANGE);
    EXPECT_EQ(std::wstring(dir), L"");
    EXPECT_EQ(std::wstring(name), L"");
    // A null path is rejected with EINVAL.
    EXPECT_EQ(_wsplitpath_s(nullptr, drive, 3, dir, 256, name, 256, ext, 256), EINVAL);
}

TEST(WinFileDialog, AnswersWhatWasScriptedOnce) {
    wchar_t file[64] = L"";
    OPENFILENAMEW dialog;
    // The filter is a list of pairs separated by embedded nulls; the recorded filter shows each of
    // those nulls as '|'.
    dialog.lpstrFilter = L"Orv files (*.orv)\0*.orv\0All files\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = 64;
    // One scripted answer is used up by the next dialog call; a second call without a new answer
    // is treated as a cancel.
    win::answerNextOpenFileDialog(L"/data/x.orv");
    EXPECT_TRUE(GetOpenFileNameW(&dialog));
    EXPECT_EQ(std::wstring(file), L"/data/x.orv");
    EXPECT_EQ(win::lastOpenFileDialogFilter(), L"Orv files (*.orv)|*.orv|All files|*.*|");
    // Nothing scripted: cancelled.
    EXPECT_FALSE(GetOpenFileNameW(&dialog));
    // An answer that does not fit the buffer is a failure, not a truncated path.
    win::answerNextOpenFileDialog(std::wstring(100, L'a'));
    EXPECT_FALSE(GetOpenFileNameW(&dialog));
}

} // namespace
