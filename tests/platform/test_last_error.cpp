// The last-error code of every host function: a success leaves the code as
// the caller left it (here a marker), and each failure sets its own code.
#include "base/errors.h"
#include "base/handles.h"
#include "base/memory.h"
#include "base/system.h"
#include "base/text.h"
#include "builders.h"
#include "host/answers.h"
#include "shell/shell.h"
#include "user/commctrl.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user/messagebox.h"
#include "user/resources.h"
#include "user/screen.h"
#include "user/wsprintf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Not zero, so that a function which resets the code to ERROR_SUCCESS is caught as well as one
// which sets an error.
const DWORD marker = 0x5EED1E55;
// The module under which the suite registers its resource image. The lookups have to use the same
// value; one case uses 0x00450000, under which the suite registers nothing.
const HINSTANCE instance = 0x00440000;
// Nonzero, so the cases exercise the lookup of an unknown handle and not the handling of a null
// one.
const HANDLE no_such_handle = 0x7FFFFFF0;

// A call that reports whether it took the path the case is about.
struct success_case {
    const char *what;
    // Runs after the marker is set. Whatever a case does to prepare itself inside the call must
    // therefore leave the code alone too.
    std::function<bool()> call;
};

struct failure_case {
    const char *what;
    // True means that the call failed as expected, so a case compares with the function's own
    // failure value: 0, -1, null or, for LocalFree, a pointer that is not null.
    std::function<bool()> call;
    DWORD code;
};

// The marker is set again for each case, so one that changes the code cannot spoil the next. Both
// the result and the code are checked, because a call that failed quietly would also leave the
// marker in place.
void expect_successes(const std::vector<success_case> &cases)
{
    for (const success_case &c : cases) {
        SetLastError(marker);
        EXPECT_TRUE(c.call()) << c.what << " did not succeed";
        EXPECT_EQ(GetLastError(), marker) << c.what << " changed the code on success";
    }
}

// Starting from the marker tells a failure that sets the wrong code from one that sets none: the
// report then shows the marker as the value found.
void expect_failures(const std::vector<failure_case> &cases)
{
    for (const failure_case &c : cases) {
        SetLastError(marker);
        EXPECT_TRUE(c.call()) << c.what << " did not fail";
        EXPECT_EQ(GetLastError(), c.code) << c.what;
    }
}

Bytes menu_template()
{
    // MF_END closes a level, and each level here has one entry, so both carry it. The bar holds
    // just the pop-up, and the pop-up just the command 40001; the counts and positions in the menu
    // cases depend on that.
    return menu_template_of({{MF_POPUP | MF_END, 0, u"&File"}, {MF_END, 40001, u"E&xit"}});
}

const DWORD child = WS_CHILD | WS_VISIBLE;

Bytes sample_dialog()
{
    // The edit control's four letters are what the WM_GETTEXT case counts. IDOK and 100 are the
    // ids that check_in_dialog looks up.
    return dialog_template(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10,
                           100, 60, u"Codes", 8,
                           {{child | WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 80, 12, 100, ATOM_EDIT, u"text"},
                            {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 30, 40, 14, IDOK, ATOM_BUTTON, u"OK"}});
}

// The window functions, called by the dialog's procedure while the dialog
// lives: what went wrong, one line per case.
std::vector<std::string> window_findings;

// Runs while the dialog handles WM_INITDIALOG, when its window and controls are alive. Findings
// are collected and not asserted here; the test compares them with an empty list after the dialog
// has closed. It ends by setting the marker, which the surrounding success case then expects to
// find unchanged.
void check_in_dialog(HWND dialog)
{
    HWND edit = GetDlgItem(dialog, 100);
    RECT rect{};
    POINT point{0, 0};
    WCHAR text[16];
    // The order matters. GetFocus relies on the SetFocus before it, and EndDialog stands last. Its
    // 5 becomes the dialog's result, which the outer case checks.
    const std::vector<success_case> successes = {
        {"GetDlgItem", [&] { return GetDlgItem(dialog, IDOK) != 0; }},
        // A dialog without a control of that id: a lookup that finds nothing.
        {"GetDlgItem of a missing control", [&] { return GetDlgItem(dialog, 999) == 0; }},
        {"GetDlgCtrlID", [&] { return GetDlgCtrlID(edit) == 100; }},
        {"SendMessageW", [&] { return SendMessageW(edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)) == 4; }},
        {"PostMessageW", [&] { return PostMessageW(dialog, WM_USER + 1, 0, 0) != FALSE; }},
        {"SetFocus", [&] { SetFocus(edit); return GetFocus() == edit; }},
        {"GetFocus", [&] { return GetFocus() == edit; }},
        {"GetWindowRect", [&] { return GetWindowRect(dialog, &rect) != FALSE; }},
        {"GetClientRect", [&] { return GetClientRect(dialog, &rect) != FALSE; }},
        {"MoveWindow", [&] { return MoveWindow(edit, 5, 5, 80, 12, TRUE) != FALSE; }},
        {"EndDialog", [&] { return EndDialog(dialog, 5) != FALSE; }},
    };
    // EndDialog has already been called by now, but the window lives on until the procedure
    // returns. That is why a null rectangle gives ERROR_INVALID_PARAMETER and not a bad window
    // handle. The edit control is a real window too, yet EndDialog refuses it because it is no
    // dialog.
    const std::vector<failure_case> failures = {
        {"GetWindowRect with a null rectangle", [&] { return !GetWindowRect(dialog, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"GetClientRect with a null rectangle", [&] { return !GetClientRect(dialog, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"EndDialog of a control", [&] { return !EndDialog(edit, 1); }, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const success_case &c : successes) {
        SetLastError(marker);
        // The call has to run before the code is read, which the left-to-right order of ||
        // guarantees.
        if (!c.call() || GetLastError() != marker)
            window_findings.push_back(std::string(c.what) + ": code " + std::to_string(GetLastError()));
    }
    for (const failure_case &c : failures) {
        SetLastError(marker);
        if (!c.call() || GetLastError() != c.code)
            window_findings.push_back(std::string(c.what) + ": code " + std::to_string(GetLastError()));
    }
    // MapWindowPoints sets ERROR_SUCCESS on success, as the platform does.
    SetLastError(marker);
    // Mapping the origin can give any position, so the code and not the returned offset tells
    // success. The marker set just before makes the reset to ERROR_SUCCESS visible.
    MapWindowPoints(HWND_DESKTOP, dialog, &point, 1);
    if (GetLastError() != ERROR_SUCCESS)
        window_findings.push_back("MapWindowPoints: code " + std::to_string(GetLastError()));
    // The dialog's own run leaves the code as the procedure leaves it.
    SetLastError(marker);
}

INT_PTR checking_procedure(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        check_in_dialog(dialog);
    // TRUE for initialisation lets the dialog manager set the focus; other messages are left
    // unhandled.
    return message == WM_INITDIALOG;
}

INT_PTR ending_procedure(HWND dialog, UINT message, WPARAM, LPARAM)
{
    // Ends the dialog before it has taken any input, so the run needs no answer and returns 3.
    if (message == WM_INITDIALOG)
        EndDialog(dialog, 3);
    return TRUE;
}

INT_PTR ignoring_procedure(HWND, UINT, WPARAM, LPARAM)
{
    // Claims each message, commands included, without calling EndDialog. The run can then finish
    // only by the host giving up on it.
    return TRUE;
}

// The suite shares one registered resource image, while each test gets a folder of its own for the
// files it makes. The tests themselves are tables of calls handed to expect_successes and
// expect_failures.
class LastError : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept for the whole suite: the resource test registers the same bytes a second time to
        // check the success path.
        image = new Bytes(empty_image());
        // Type 4 is RT_MENU and type 10 is RT_RCDATA. The tests find these entries as menu 1 and
        // as data resource 2, whose four bytes are the size that SizeofResource must give.
        add_resource(*image, TestId{4, {}}, TestId{1, {}}, 0, menu_template());
        add_resource(*image, TestId{10, {}}, TestId{2, {}}, 0, Bytes{1, 2, 3, 4});
        ASSERT_TRUE(host_register_resources(instance, image->data(), image->size()));
    }
    void SetUp() override
    {
        char path[] = "/tmp/kestrune-codes-XXXXXX";
        // mkdtemp fills in the X's of the array itself, so path holds the real folder name from
        // here on.
        ASSERT_NE(mkdtemp(path), nullptr);
        folder = path;
        // Points the home and data directories into the test's folder, so that files the shell
        // functions keep for the user do not land in the real home and are removed with the
        // folder.
        setenv("HOME", path, 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        host_display_set_answers(nullptr);
    }
    void TearDown() override
    {
        // Answers outlive the test that set them, so a leftover word could answer a box in a later
        // one.
        host_display_set_answers(nullptr);
        // Removes the tree recursively, since the shell functions may have added files and
        // directories next to those written by the test.
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Joins a name to the test's folder and converts it to the UTF-16 the shell functions take.
    // Callers keep the string in a variable for as long as a structure points into it.
    std::u16string wide(const std::string &name) { return host_wide_string((folder + "/" + name).c_str()); }
    // Creates or replaces a file in the test's folder. A failed assertion returns from this helper
    // only, and the test goes on without the file. Mode 0644 gives no right to execute, so a
    // program needs a chmod afterwards.
    void write_file(const std::string &name, const Bytes &bytes)
    {
        int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    // Static because SetUpTestSuite runs once, before any fixture object exists.
    static Bytes *image;
    std::string folder;
};
Bytes *LastError::image = nullptr;

TEST_F(LastError, BaseFunctionsLeaveItOnSuccessAndSetItOnFailure)
{
    char narrow[16];
    WCHAR units[16];
    STORE_INFORMATION store;
    SYSTEM_POWER_STATUS_EX power;
    OSVERSIONINFOW version{};
    // GetVersionExW checks this size before it fills the record. The failure list passes
    // short_version, whose size stays zero, to show the refusal.
    version.dwOSVersionInfoSize = sizeof version;
    // The allocating and handle cases pair a creation with its release, so both calls must keep
    // the marker and nothing is left over. Each release function gets a handle of its own kind: an
    // icon for DestroyIcon, a bitmap for DeleteObject, a process for CloseHandle.
    expect_successes({
        {"LocalAlloc and LocalFree", [] { return LocalFree(LocalAlloc(LPTR, 8)) == nullptr; }},
        {"WideCharToMultiByte", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, narrow, 16, nullptr, nullptr) == 2; }},
        {"MultiByteToWideChar", [&] { return MultiByteToWideChar(CP_ACP, 0, "ab", 2, units, 16) == 2; }},
        {"host_wide_from_utf8", [] { return LocalFree(host_wide_from_utf8("ab", 2)) == nullptr; }},
        {"GetStoreInformation", [&] { return GetStoreInformation(&store) != FALSE; }},
        {"GetSystemPowerStatusEx", [&] { return GetSystemPowerStatusEx(&power, TRUE) != FALSE; }},
        {"GetVersionExW", [&] { return GetVersionExW(&version) != FALSE; }},
        {"Sleep", [] { Sleep(0); return true; }},
        {"DestroyIcon", [] { return DestroyIcon(host_handle_new(HOST_HANDLE_ICON, nullptr, nullptr)) != FALSE; }},
        {"DeleteObject", [] { return DeleteObject(host_handle_new(HOST_HANDLE_BITMAP, nullptr, nullptr)) != FALSE; }},
        {"CloseHandle", [] { return CloseHandle(host_handle_new(HOST_HANDLE_PROCESS, nullptr, nullptr)) != FALSE; }},
    });
    // The pointer passed to LocalFree is aligned like a real block and lies in the middle of the
    // array. Up to 32 bytes on either side can be read without leaving it, and they are all zero.
    alignas(std::max_align_t) BYTE not_a_block[64] = {};
    OSVERSIONINFOW short_version{};
    // host_local_fail(0, 1) is called inside the case, right before the allocation it is to
    // refuse, so the refusal hits that call and not a neighbour. LocalFree reports failure by
    // handing the pointer back. The room case needs three bytes and offers two.
    expect_failures({
        {"LocalAlloc refused", [] { host_local_fail(0, 1); return LocalAlloc(LPTR, 8) == nullptr; },
         ERROR_NOT_ENOUGH_MEMORY},
        {"LocalFree of no block", [&] { return LocalFree(not_a_block + 32) != nullptr; }, ERROR_INVALID_HANDLE},
        {"WideCharToMultiByte of an unknown code page",
         [&] { return WideCharToMultiByte(12345, 0, u"a", 1, narrow, 16, nullptr, nullptr) == 0; },
         ERROR_INVALID_PARAMETER},
        {"WideCharToMultiByte into too little room",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 2, nullptr, nullptr) == 0; },
         ERROR_INSUFFICIENT_BUFFER},
        {"MultiByteToWideChar of no text", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, units, 16) == 0; },
         ERROR_INVALID_PARAMETER},
        {"host_wide_from_utf8 refused", [] { host_local_fail(0, 1); return host_wide_from_utf8("a", 1) == nullptr; },
         ERROR_NOT_ENOUGH_MEMORY},
        {"GetStoreInformation without a record", [] { return !GetStoreInformation(nullptr); }, ERROR_INVALID_PARAMETER},
        {"GetSystemPowerStatusEx without a record", [] { return !GetSystemPowerStatusEx(nullptr, TRUE); },
         ERROR_INVALID_PARAMETER},
        {"GetVersionExW with a wrong size", [&] { return !GetVersionExW(&short_version); }, ERROR_INVALID_PARAMETER},
        {"DestroyIcon of no icon", [] { return !DestroyIcon(no_such_handle); }, ERROR_INVALID_HANDLE},
        {"DeleteObject of no bitmap", [] { return !DeleteObject(no_such_handle); }, ERROR_INVALID_HANDLE},
        {"CloseHandle of no process", [] { return !CloseHandle(no_such_handle); }, ERROR_INVALID_HANDLE},
    });
    // Switches the forced allocation failure off, since the setting is process-wide and would
    // reach the tests that follow.
    host_local_fail(0, 0);
}

TEST_F(LastError, ResourceAndMenuFunctionsLeaveItOnSuccessAndSetItOnFailure)
{
    // These handles are obtained before the tables run, so a failure here stops the test instead
    // of showing up as a string of misleading case results.
    HRSRC data = FindResourceW(instance, MAKEINTRESOURCEW(2), RT_RCDATA);
    ASSERT_NE(data, 0u);
    HMENU bar = LoadMenuW(instance, MAKEINTRESOURCEW(1));
    ASSERT_NE(bar, 0u);
    // The pop-up belongs to bar and is destroyed with it, so it is used only while bar exists and
    // is not destroyed on its own.
    HMENU file = GetSubMenu(bar, 0);
    WCHAR text[16];
    // A lookup can come back empty without being an error. Asking for the id of a pop-up gives -1,
    // and a position past the end gives 0 or -1, yet the code stays as it was. GetMenuStringW
    // returns 5 because "&File" keeps its ampersand.
    expect_successes({
        {"host_register_resources", [] { return host_register_resources(instance, image->data(), image->size()) != FALSE; }},
        {"FindResourceW", [] { return FindResourceW(instance, MAKEINTRESOURCEW(2), RT_RCDATA) != 0; }},
        {"FindResourceExW", [] { return FindResourceExW(instance, RT_RCDATA, MAKEINTRESOURCEW(2), 0) != 0; }},
        {"LoadResource and LockResource", [&] { return LockResource(LoadResource(instance, data)) != nullptr; }},
        {"SizeofResource", [&] { return SizeofResource(instance, data) == 4; }},
        {"LoadMenuIndirectW and DestroyMenu", [] {
             // A named variable and not a temporary, so the template's bytes stay valid until the
             // menu has been built and destroyed again.
             Bytes m = menu_template();
             return DestroyMenu(LoadMenuIndirectW(m.data())) != FALSE;
         }},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(bar) == 1; }},
        {"GetSubMenu", [&] { return GetSubMenu(bar, 0) == file && file != 0; }},
        {"GetMenuItemID", [&] { return GetMenuItemID(file, 0) == 40001; }},
        {"GetMenuItemID of a pop-up", [&] { return GetMenuItemID(bar, 0) == static_cast<UINT>(-1); }},
        {"GetMenuStringW", [&] { return GetMenuStringW(bar, 0, text, 16, MF_BYPOSITION) == 5; }},
        // Lookups that find nothing set nothing either.
        {"GetSubMenu past the end", [&] { return GetSubMenu(bar, 1) == 0; }},
        {"GetSubMenu of a command", [&] { return GetSubMenu(file, 0) == 0; }},
        {"GetMenuItemID past the end", [&] { return GetMenuItemID(file, 3) == static_cast<UINT>(-1); }},
    });
    // LoadMenuIndirectW is given no length, so it has to refuse the template on these four bytes
    // alone; reading further would leave the vector.
    Bytes bad_menu{1, 0, 0, 0};
    // Two lookups of missing data differ in their codes: a name absent from a registered module
    // gives ERROR_RESOURCE_NAME_NOT_FOUND, while a module with no resources gives
    // ERROR_INVALID_HANDLE. The failure values differ as well: GetMenuItemCount returns -1, since
    // 0 would be a valid count, and the others 0, null or FALSE.
    expect_failures({
        {"host_register_resources of no image", [] { return !host_register_resources(instance, "x", 1); }, ERROR_BAD_FORMAT},
        {"FindResourceW of a missing name", [] { return FindResourceW(instance, MAKEINTRESOURCEW(9), RT_RCDATA) == 0; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"FindResourceW of a module without resources", [] { return FindResourceW(0x00450000, MAKEINTRESOURCEW(2), RT_RCDATA) == 0; },
         ERROR_INVALID_HANDLE},
        {"LoadResource of no resource", [] { return LoadResource(instance, no_such_handle) == 0; }, ERROR_INVALID_HANDLE},
        {"LockResource of no resource", [] { return LockResource(no_such_handle) == nullptr; }, ERROR_INVALID_HANDLE},
        {"SizeofResource of no resource", [] { return SizeofResource(instance, no_such_handle) == 0; }, ERROR_INVALID_HANDLE},
        {"LoadMenuW of a missing menu", [] { return LoadMenuW(instance, MAKEINTRESOURCEW(7)) == 0; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"LoadMenuIndirectW of a bad template", [&] { return LoadMenuIndirectW(bad_menu.data()) == 0; },
         ERROR_INVALID_PARAMETER},
        {"GetMenuItemCount of no menu", [] { return GetMenuItemCount(no_such_handle) == -1; }, ERROR_INVALID_HANDLE},
        {"GetMenuStringW of a missing command", [&] { return GetMenuStringW(file, 7, text, 16, MF_BYCOMMAND) == 0; },
         ERROR_MENU_ITEM_NOT_FOUND},
        {"DestroyMenu of no menu", [] { return !DestroyMenu(no_such_handle); }, ERROR_INVALID_HANDLE},
    });
    // Comes after both tables, because their cases still use bar and the pop-up inside it.
    EXPECT_TRUE(DestroyMenu(bar));
}

TEST_F(LastError, WindowAndDialogFunctionsLeaveItOnSuccessAndSetItOnFailure)
{
    Bytes t = sample_dialog();
    POINT point{0, 0};
    RECT rect{};
    RECT area{};
    WCHAR out[32];
    // The list is a global that check_in_dialog only appends to, so findings of an earlier run
    // would otherwise count against this one.
    window_findings.clear();
    // The focus is cleared first, while no dialog is open. The results 3 and 5 are the values the
    // two procedures pass to EndDialog, which proves that the dialog ended by that call and not by
    // the host.
    expect_successes({
        {"GetFocus with no focus", [] { SetFocus(0); return GetFocus() == 0; }},
        {"DialogBoxIndirectParamW without an owner", [&] {
             return DialogBoxIndirectParamW(0, t.data(), 0, ending_procedure, 0) == 3;
         }},
        {"DialogBoxIndirectParamW and the window functions within", [&] {
             // Covers two levels: the procedure tests the window functions one by one, and this
             // case then checks that closing the dialog after it adds no change of its own.
             return DialogBoxIndirectParamW(0, t.data(), 0, checking_procedure, 0) == 5;
         }},
        {"SystemParametersInfoW", [&] { return SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) != FALSE; }},
        {"GetSystemMetrics", [] { return GetSystemMetrics(SM_CXSCREEN) == DEVICE_SCREEN_WIDTH; }},
        {"LoadCursorW and SetCursor", [] { SetCursor(LoadCursorW(0, IDC_ARROW)); return host_current_cursor() != 0; }},
        {"wsprintfW", [&] { return wsprintfW(out, u"%d-%s", 7, u"x") == 3; }},
        {"InitCommonControls", [] { InitCommonControls(); return true; }},
    });
    // Comparing with an empty list makes a failure print the collected lines, which name the cases
    // at fault.
    EXPECT_EQ(window_findings, std::vector<std::string>());
    // The extended form, which the host does not read.
    Bytes bad{1, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    expect_failures({
        {"DialogBoxIndirectParamW of a bad template", [&] {
             return DialogBoxIndirectParamW(0, bad.data(), 0, ending_procedure, 0) == -1;
         }, ERROR_INVALID_PARAMETER},
        {"DialogBoxIndirectParamW that nothing ends", [&] {
             // SetUp left no answers, so the run is unattended. The procedure claims whatever it
             // is sent and never ends the dialog, and the host stops with -1 and ERROR_CANCELLED.
             return DialogBoxIndirectParamW(0, t.data(), 0, ignoring_procedure, 0) == -1;
         }, ERROR_CANCELLED},
        {"EndDialog of no window", [] { return !EndDialog(no_such_handle, 1); }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetDlgItem of no dialog", [] { return GetDlgItem(no_such_handle, 1) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetDlgCtrlID of no window", [] { return GetDlgCtrlID(no_such_handle) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
        {"SendMessageW to no window", [] { return SendMessageW(no_such_handle, WM_CLOSE, 0, 0) == 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessageW to no window", [] { return !PostMessageW(no_such_handle, WM_CLOSE, 0, 0); },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetFocus to no window", [] { return SetFocus(no_such_handle) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowRect of no window", [&] { return !GetWindowRect(no_such_handle, &rect); }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetClientRect of no window", [&] { return !GetClientRect(no_such_handle, &rect); }, ERROR_INVALID_WINDOW_HANDLE},
        {"MapWindowPoints from no window", [&] { return MapWindowPoints(no_such_handle, 0, &point, 1) == 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"MoveWindow of no window", [] { return !MoveWindow(no_such_handle, 0, 0, 1, 1, TRUE); }, ERROR_INVALID_WINDOW_HANDLE},
        {"SystemParametersInfoW of an unknown action", [&] { return !SystemParametersInfoW(1, 0, &area, 0); },
         ERROR_INVALID_PARAMETER},
        {"LoadCursorW of no system cursor", [] { return LoadCursorW(0, MAKEINTRESOURCEW(5)) == 0; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
    });
}

TEST_F(LastError, MessageBoxesLeaveItWhenAnsweredAndSetItOtherwise)
{
    // The answer is set inside each call, after the marker, so host_display_set_answers has to
    // leave the code alone as well. Setting it there also ties each answer to the box it is meant
    // for.
    expect_successes({
        {"MessageBoxW answered", [] { host_display_set_answers("yes"); return MessageBoxW(0, u"t", u"c", MB_YESNO) == IDYES; }},
        {"SHShowOutOfMemory answered", [] { host_display_set_answers("ok"); return SHShowOutOfMemory(0, 0) != FALSE; }},
        {"MessageBeep", [] { return MessageBeep(0) != FALSE; }},
    });
    // Having no answer and having a wrong one are told apart: no answers at all gives
    // ERROR_NOT_READY, while a word that is no button of the box gives ERROR_CANCELLED. "retry" is
    // a valid message box word, but MB_OK shows no such button.
    expect_failures({
        {"MessageBoxW of an unknown style", [] { return MessageBoxW(0, u"t", u"c", 9) == 0; },
         ERROR_INVALID_PARAMETER},
        {"MessageBoxW with nobody to answer", [] { host_display_set_answers(nullptr); return MessageBoxW(0, u"t", u"c", MB_OK) == 0; },
         ERROR_NOT_READY},
        {"MessageBoxW with an answer for no button", [] { host_display_set_answers("retry"); return MessageBoxW(0, u"t", u"c", MB_OK) == 0; },
         ERROR_CANCELLED},
        {"SHShowOutOfMemory with nobody to answer", [] { host_display_set_answers(nullptr); return !SHShowOutOfMemory(0, 0); },
         ERROR_NOT_READY},
    });
}

TEST_F(LastError, ShellFunctionsLeaveItOnSuccessAndSetItOnFailure)
{
    // The smallest BMP: 1 x 1 pixel, 24 bits.
    Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0, 0, 255, 0};
    write_file("picture.bmp", bmp);
    // Serves several cases: target of the shortcut, recent document, subject of SHGetFileInfo and,
    // in the failure list, a file that exists but is no BMP.
    write_file("note.txt", Bytes{'h', 'i', '\n'});
    std::u16string shortcut = wide("note.lnk"), picture = wide("picture.bmp"), note = wide("note.txt");
    // Room enough for the target: the folder's 26 characters and "/note.txt" make 35, well below
    // 64 with the terminator.
    WCHAR target[64];
    SHFILEINFO info{};
    SHELLEXECUTEINFO run{};
    run.cbSize = sizeof run;
    // A program of its own, which any build starts (a cross build's tests
    // run where the machine's own programs are for another one).
    write_file("run.sh", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    // write_file creates files with mode 0644, and the system does not start a script without the
    // execute bit.
    ASSERT_EQ(chmod((folder + "/run.sh").c_str(), 0755), 0);
    std::u16string program = wide("run.sh");
    // Points into program's own buffer, so that string must stay unchanged until ShellExecuteEx
    // has run.
    run.lpFile = program.c_str();
    // The order matters: the first case creates note.lnk, the second reads it, and the failure
    // list needs it to exist. SHAddToRecentDocs returns nothing, so its call reports true and the
    // unchanged code is the whole test.
    expect_successes({
        {"SHCreateShortcut", [&] { return SHCreateShortcut(shortcut.c_str(), note.c_str()) != FALSE; }},
        {"SHGetShortcutTarget", [&] { return SHGetShortcutTarget(shortcut.c_str(), target, 64) != FALSE; }},
        {"SHLoadDIBitmap", [&] { return DeleteObject(SHLoadDIBitmap(picture.c_str())) != FALSE; }},
        {"SHAddToRecentDocs", [&] { SHAddToRecentDocs(SHARD_PATH, note.c_str()); return true; }},
        {"SHGetFileInfo", [&] {
             return SHGetFileInfo(note.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_ATTRIBUTES) != 0;
         }},
        {"ShellExecuteEx", [&] { return ShellExecuteEx(&run) != FALSE; }},
    });
    std::u16string missing = wide("missing.lnk");
    SHELLEXECUTEINFO nothing{};
    // The size is set correctly so that the missing file is the one reason left for the call to
    // fail.
    nothing.cbSize = sizeof nothing;
    std::u16string missing_file = wide("missing.txt");
    nothing.lpFile = missing_file.c_str();
    // Creating the shortcut again must be refused, which works because the success list has
    // already made it. SHAddToRecentDocs has no result to compare, so only the code shows that it
    // rejected the item list.
    expect_failures({
        {"SHCreateShortcut over a shortcut", [&] { return !SHCreateShortcut(shortcut.c_str(), note.c_str()); },
         ERROR_ALREADY_EXISTS},
        {"SHGetShortcutTarget of a missing shortcut", [&] { return !SHGetShortcutTarget(missing.c_str(), target, 64); },
         ERROR_FILE_NOT_FOUND},
        {"SHLoadDIBitmap of no BMP", [&] { return SHLoadDIBitmap(note.c_str()) == 0; }, ERROR_BAD_FORMAT},
        {"SHAddToRecentDocs of an item list", [] { SHAddToRecentDocs(SHARD_PIDL, nullptr); return true; },
         ERROR_INVALID_PARAMETER},
        {"SHGetFileInfo of a missing file", [&] {
             return SHGetFileInfo(missing_file.c_str(), 0, &info, sizeof info, SHGFI_ATTRIBUTES) == 0;
         }, ERROR_FILE_NOT_FOUND},
        {"ShellExecuteEx of a missing file", [&] { return !ShellExecuteEx(&nothing); }, ERROR_FILE_NOT_FOUND},
    });
}

}  // namespace
