// The dialog manager: template reading, layout on the device's screen, the
// modal loop with its messages and inputs, controls, and wsprintfW.
#include "base/errors.h"
#include "builders.h"
#include "host/answers.h"
#include "user/dialogs.h"
#include "user/screen.h"
#include "user/wsprintf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// DS_SETFONT makes the template carry a point size and a face name. DS_CENTER overrides the
// template's x and y. The frame and caption styles account for the extra pixels in the size
// checks: 6 across, 26 down.
const DWORD dialog_style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
const DWORD child = WS_CHILD | WS_VISIBLE;

// Item order and ids are relied on below: items[1] is the default button 7 and items[3] the edit
// control 101. The edit control 100 comes first but has no WS_TABSTOP, so the initial focus goes
// to button 7. The style is a parameter so that a test can drop DS_CENTER.
Bytes sample_dialog(DWORD style = dialog_style)
{
    return dialog_template(style, 10, 20, 200, 100, u"Sample", 8,
                           {{child | WS_BORDER | ES_MULTILINE, 0, 1, 150, 60, 100, ATOM_EDIT, u"old"},
                            {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 70, 50, 14, 7, ATOM_BUTTON, u"&Go"},
                            {child | WS_TABSTOP, 70, 70, 50, 14, IDCANCEL, ATOM_BUTTON, u"Cancel"},
                            {child | WS_TABSTOP | ES_AUTOHSCROLL, 0, 85, 100, 12, 101, ATOM_EDIT, u"abc"}});
}

// What a test's procedure saw and how it answers.
struct Seen {
    // One entry per handled message in order of arrival, so comparing by index proves the order
    // and not just the presence.
    std::vector<std::string> log;
    LPARAM init_param = 0;
    WPARAM init_focus = 0;
    RECT rect_at_init{};
    bool controls_at_init = false;
    // Handed back from WM_INITDIALOG: TRUE lets the dialog manager set the initial focus, FALSE
    // leaves the focus as it is.
    BOOL init_result = TRUE;
    // When false, commands are logged and claimed as handled but EndDialog is not called, so the
    // dialog stays open.
    bool end_on_command = true;
    bool post_during_init = false;
};
// A dialog procedure is a plain function and cannot reach the fixture, so it records through this
// pointer. SetUp must point it at the running test's state before a dialog is run.
Seen *seen = nullptr;

INT_PTR test_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        seen->log.push_back("init");
        seen->init_param = lparam;
        seen->init_focus = wparam;
        GetWindowRect(dialog, &seen->rect_at_init);
        // Looks up all four controls while WM_INITDIALOG is being handled, which shows that they
        // are created before the message is sent.
        seen->controls_at_init = GetDlgItem(dialog, 100) && GetDlgItem(dialog, 7)
                                 && GetDlgItem(dialog, IDCANCEL) && GetDlgItem(dialog, 101);
        // Posting queues the message instead of calling the procedure at once. It is handled after
        // this return, when the focus has been decided.
        if (seen->post_during_init)
            PostMessageW(dialog, WM_USER + 5, 1, 2);
        return seen->init_result;
    case WM_USER + 5:
        // With no focus the id is 0, so the entry reads "posted focus=0"; with the default button
        // focused it reads "posted focus=7".
        seen->log.push_back("posted focus=" + std::to_string(GetDlgCtrlID(GetFocus())));
        return TRUE;
    case WM_COMMAND:
        seen->log.push_back("command " + std::to_string(LOWORD(wparam)));
        // The result carries the command's id: Cancel is 2 and gives 1002, button 7 gives 1007.
        // The offset keeps such results apart from the -1 of a failed run.
        if (seen->end_on_command)
            EndDialog(dialog, 1000 + LOWORD(wparam));
        return TRUE;
    default:
        return FALSE;
    }
}

// Each test sets its answers, calls run, and then compares what test_procedure stored in state
// with the host's own account of the dialog, which record reads back from the transcript file
// named in the environment.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = &state;
        // A writable array and not a literal pointer, because mkstemp replaces the six X's in
        // place.
        char path[] = "/tmp/kestrune-dialogs-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // The descriptor is not needed: the host gets the file by its path, through the variable
        // set below.
        close(fd);
        transcript = path;
        setenv("KESTRUNE_TRANSCRIPT", path, 1);
        // Answers are process-wide, so whatever an earlier test left behind is dropped. A test
        // that sets none runs unattended.
        host_display_set_answers(nullptr);
    }
    void TearDown() override
    {
        unsetenv("KESTRUNE_TRANSCRIPT");
        std::remove(transcript.c_str());
    }
    // Gives the whole transcript so far. A test that runs several dialogs finds them all in it,
    // the latest on the last line.
    std::string record()
    {
        std::ifstream in(transcript);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The template must outlive the whole modal loop, which the reference to the caller's bytes
    // ensures. The default 77 is an arbitrary lParam; the initialisation test passes its own value
    // to follow it through.
    INT_PTR run(const Bytes &t, LPARAM param = 77)
    {
        return DialogBoxIndirectParamW(0, t.data(), 0, test_procedure, param);
    }
    Seen state;
    std::string transcript;
};

TEST(DialogTemplate, ReadsEveryFieldAndRefusesTruncations)
{
    Bytes t = sample_dialog();
    host_dialog_template d;
    ASSERT_TRUE(host_read_dialog_template(t.data(), t.size(), d));
    EXPECT_EQ(d.style, dialog_style);
    EXPECT_EQ(d.caption, u"Sample");
    EXPECT_EQ(d.point_size, 8);
    EXPECT_EQ(d.face, u"MS Sans Serif");
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_EQ(d.items[1].id, 7);
    EXPECT_EQ(d.items[1].window_class.ordinal, ATOM_BUTTON);
    EXPECT_EQ(d.items[1].title.text, u"&Go");
    EXPECT_EQ(d.items[3].y, 85);
    // Cuts the template at each length from 0 to size - 3, so a reader that runs past the given
    // size on any field shows up here. The two longest prefixes are not tried.
    for (size_t n = 0; n < t.size() - 2; n++)
        EXPECT_FALSE(host_read_dialog_template(t.data(), n, d)) << n;
    // Overwrites the first four bytes with the words 1 and 0xFFFF, which mark the extended
    // template form. The size stays right, so the refusal comes from the marker and not from a
    // truncation.
    Bytes extended = t;
    extended[0] = 1;
    extended[1] = 0;
    extended[2] = 0xFF;
    extended[3] = 0xFF;
    EXPECT_FALSE(host_read_dialog_template(extended.data(), extended.size(), d));
}

// Both axes round to the nearest pixel: 200 * 6 / 4 = 300 and 100 * 13 / 8 = 162.5, taken as 163.
// The window is then 306 x 189 with its frames and caption.
TEST_F(Dialogs, LaysOutInDialogUnitsAndCentresInTheWorkArea)
{
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 26);
    EXPECT_EQ(area.right, 240);
    EXPECT_EQ(area.bottom, 320);
    host_display_set_answers("escape");
    EXPECT_EQ(run(sample_dialog()), 1000 + IDCANCEL);
    // 200 x 100 units at 6 x 13 base units: 300 x 163 pixels of client area,
    // 3-pixel frames and a 20-pixel caption around it.
    const RECT &r = state.rect_at_init;
    EXPECT_EQ(r.right - r.left, 306);
    EXPECT_EQ(r.bottom - r.top, 189);
    // The dialog is wider than the screen, so centring gives -33: the left edge may be negative
    // and is not clamped to the work area.
    EXPECT_EQ(r.left, (240 - 306) / 2);
    // The work area is 320 - 26 = 294 high, and 105 / 2 truncates to 52, so the top is 78.
    EXPECT_EQ(r.top, 26 + (294 - 189) / 2);
    // The edit control 100 at (0, 1) units: 2 pixels below the client top.
    std::string rec = record();
    // The client area starts at -33 + 3 = -30 and 78 + 3 + 20 = 101. One unit down is 1.625
    // pixels, taken as 2, hence 103. The size is 150 * 6 / 4 = 225 by 60 * 13 / 8 = 97.5, taken as
    // 98, which ends the rectangle at 195 and 201.
    std::string edit = "{\"id\":100,\"class\":\"edit\",\"style\":" + std::to_string(child | WS_BORDER | ES_MULTILINE)
                       + ",\"rect\":[-30,103,195,201]";
    EXPECT_NE(rec.find(edit), std::string::npos) << rec;
}

TEST_F(Dialogs, BaseUnitsFollowTheFontsPointSize)
{
    // An 80 x 80-unit dialog without frame or caption: 20 x 10 base units.
    // The heights of 4, 12 and 20 points are where rounding the base unit
    // up from an exact eighth shows.
    struct Case {
        WORD points;
        LONG width, height;
    } cases[] = {{1, 20, 20}, {4, 60, 70}, {8, 120, 130}, {12, 180, 200}, {20, 300, 330}};
    // The expected base units are 6/8 and 13/8 of the point size, halves rounded up. At 12 points
    // that is 9 and 19.5, taken as 20, so 20 * 9 = 180 and 10 * 20 = 200. At 8 points it gives the
    // 6 x 13 of the layout test.
    for (const Case &c : cases) {
        host_display_set_answers("escape");
        Bytes t = dialog_template(DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 0, 80, 80, u"", c.points, {});
        // The dialog has no controls at all, yet Escape still arrives as the IDCANCEL command.
        EXPECT_EQ(run(t), 1000 + IDCANCEL);
        const RECT &r = state.rect_at_init;
        EXPECT_EQ(r.right - r.left, c.width) << c.points;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.points;
    }
}

TEST_F(Dialogs, PlacesAnUncentredDialogByItsTemplate)
{
    host_display_set_answers("escape");
    // Clears just DS_CENTER, so x and y count again: 10 * 6 / 4 = 15 and 20 * 13 / 8 = 32.5, taken
    // as 33. The work area's top of 26 is not added.
    run(sample_dialog(dialog_style & ~static_cast<DWORD>(DS_CENTER)));
    EXPECT_EQ(state.rect_at_init.left, 15);  // 10 units
    EXPECT_EQ(state.rect_at_init.top, 33);   // 20 units
}

TEST_F(Dialogs, InitialisesWithAllControlsThenFocusesThenDeliversPosted)
{
    state.post_during_init = true;
    host_display_set_answers("escape");
    EXPECT_EQ(run(sample_dialog(), 0x1234), 1000 + IDCANCEL);
    EXPECT_EQ(state.init_param, 0x1234);
    EXPECT_TRUE(state.controls_at_init);
    // wParam names the first control that takes the focus: the button 7.
    EXPECT_NE(state.init_focus, 0u);
    // An assertion and not an expectation, since the indexing below would run past a shorter log.
    ASSERT_EQ(state.log.size(), 3u);
    EXPECT_EQ(state.log[0], "init");
    EXPECT_EQ(state.log[1], "posted focus=7");
    EXPECT_EQ(state.log[2], "command 2");
    std::string rec = record();
    EXPECT_NE(rec.find("\"created\":{\"caption\":\"Sample\""), std::string::npos) << rec;
    EXPECT_NE(rec.find("\"focus\":null"), std::string::npos);
    EXPECT_NE(rec.find("\"focus\":7"), std::string::npos);
    EXPECT_NE(rec.find("\"input\":[\"escape\"],\"result\":1002}"), std::string::npos) << rec;
}

TEST_F(Dialogs, FalseFromInitialisationLeavesTheFocus)
{
    state.init_result = FALSE;
    state.post_during_init = true;
    host_display_set_answers("escape");
    run(sample_dialog());
    // The message posted during initialisation still arrives second, but finds no control focused.
    EXPECT_EQ(state.log[1], "posted focus=0");
}

TEST_F(Dialogs, AnswersBecomeCommands)
{
    // Keys and labels match in either case, and the transcript gets the normalised input: "go" is
    // recorded as "7". A number needs no matching control: 12 is on no button yet gives 1012.
    // 70000 does not fit the 16 bits of a command id, so it is reported and taken as Escape.
    struct Answer {
        const char *answers;
        INT_PTR result;
        const char *input;
    } cases[] = {{"escape", 1002, "escape"}, {"ENTER", 1007, "enter"}, {"7", 1007, "7"},
                 {"2", 1002, "2"}, {"12", 1012, "12"},
                 // A word presses the button of that label ("&Go"); a word
                 // the dialog lacks counts as Escape.
                 {"go", 1007, "7"}, {"Cancel", 1002, "2"}, {"yes", 1002, "escape"},
                 {"maybe", 1002, "escape"}, {"70000", 1002, "escape"}};
    // One capture spans all ten runs, so the comparison after the loop also proves that the other
    // eight answers print nothing.
    testing::internal::CaptureStderr();
    for (const Answer &a : cases) {
        host_display_set_answers(a.answers);
        EXPECT_EQ(run(sample_dialog()), a.result) << a.answers;
        std::string all = record();
        // Takes the transcript's last line. The search starts at size - 2 to step over the final
        // newline; with a single line rfind gives npos, and npos + 1 is 0, the start of the text.
        std::string last = all.substr(all.rfind('\n', all.size() - 2) + 1);
        EXPECT_NE(last.find(std::string("\"input\":[\"") + a.input + "\"]"), std::string::npos)
            << a.answers << ": " << last;
    }
    // A word no box shows is reported, once; "yes" is a message box's.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kestrune: KESTRUNE_ANSWERS answer 'maybe' is not a button id, a key or a button "
              "word; the dialog takes it as Escape\n"
              "kestrune: KESTRUNE_ANSWERS answer '70000' is not a button id, a key or a button "
              "word; the dialog takes it as Escape\n");
    // Silent because the loop has already reported this word: the host remembers it across new
    // answers. A test that used "maybe" or "70000" earlier in the same process would upset the
    // messages expected above.
    host_display_set_answers("maybe");
    testing::internal::CaptureStderr();
    run(sample_dialog());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Dialogs, MessageBoxWordsAreNeverReported)
{
    // Every message box's labels: answers a run may hold for its boxes. A
    // dialog without such a button takes one as Escape, unreported.
    Bytes t = dialog_template(dialog_style, 0, 0, 50, 20, u"Plain", 8,
                              {{child | WS_TABSTOP, 0, 0, 20, 10, 9, ATOM_BUTTON, u"A"}});
    for (const char *word : {"OK", "cancel", "ABORT", "Retry", "ignore", "yes", "No"}) {
        host_display_set_answers(word);
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(t), 1000 + IDCANCEL) << word;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << word;
    }
}

TEST_F(Dialogs, EnterPressesIdOkWithoutADefaultButton)
{
    Bytes t = dialog_template(dialog_style, 0, 0, 50, 20, u"Plain", 8,
                              {{child | WS_TABSTOP, 0, 0, 20, 10, 9, ATOM_BUTTON, u"A"}});
    host_display_set_answers("enter");
    // Neither a default button nor a control with the id IDOK exists here, yet the command IDOK is
    // sent and the result is 1001.
    EXPECT_EQ(run(t), 1000 + IDOK);
}

TEST_F(Dialogs, AnUnattendedDialogThatIgnoresEscapeStillEnds)
{
    state.end_on_command = false;
    // Cleared so that the ERROR_CANCELLED read afterwards must come from this run.
    SetLastError(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(sample_dialog()), -1);
    std::string drawn = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    // Written to stderr: caption, edit texts, buttons.
    EXPECT_NE(drawn.find("=== Sample ==="), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("old\nabc\n"), std::string::npos) << drawn;
    // The default button is drawn in angle brackets and the label loses its ampersand: "&Go"
    // becomes "<Go>".
    EXPECT_NE(drawn.find("[<Go>] [ Cancel ]"), std::string::npos) << drawn;
    EXPECT_NE(record().find("\"result\":-1}"), std::string::npos);
}

TEST_F(Dialogs, BadTemplateGivesMinusOne)
{
    Bytes t = sample_dialog();
    // The extended form, which the host does not read.
    t[0] = 1;
    t[1] = 0;
    t[2] = 0xFF;
    t[3] = 0xFF;
    EXPECT_EQ(run(t), -1);
    // The template is refused before a window exists, so the procedure sees no message at all.
    EXPECT_TRUE(state.log.empty());
}

// All checks run inside WM_INITDIALOG, the one moment when the controls exist and no input has
// arrived. No message makes it call EndDialog, so its dialog ends with -1.
INT_PTR edit_procedure(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    HWND edit = GetDlgItem(dialog, 100);
    WCHAR buffer[64];
    DWORD start = 0, end = 0;
    // WM_SETTEXT, then selections and replacements.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"hello world"));
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 11);
    SendMessageW(edit, EM_SETSEL, 6, 11);
    // Replaces the selected "world", units 6 to 11, with seven units; the line break counts as
    // two. The caret lands behind them at 6 + 7 = 13, which is also the new length.
    SendMessageW(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"there\r\n"));
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 13u);
    EXPECT_EQ(end, 13u);
    // An end of -1 stands for the end of the text, so this selects everything, 0 to 13. A start of
    // -1, tried next, removes the selection and leaves the caret at 13.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 13u);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 13u);
    EXPECT_EQ(end, 13u);
    // The count of 6 includes the terminator, so five units are copied and 5 is returned.
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 6, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    // Geometry: a child moves in its parent's client coordinates.
    RECT before, after;
    GetWindowRect(edit, &before);
    POINT corners[2] = {{before.left, before.top}, {before.right, before.bottom}};
    // GetWindowRect answers in screen coordinates but MoveWindow takes a child's position in the
    // parent's client area, so the corners are converted first. Passing the screen values on would
    // shift the control by the dialog's own position.
    MapWindowPoints(HWND_DESKTOP, dialog, corners, 2);
    EXPECT_EQ(corners[0].x, 0);
    EXPECT_EQ(corners[0].y, 2);
    MoveWindow(edit, corners[0].x + 4, corners[0].y, 50, 40, FALSE);
    GetWindowRect(edit, &after);
    EXPECT_EQ(after.left, before.left + 4);
    EXPECT_EQ(after.right - after.left, 50);
    // The dialog itself moves in screen coordinates, and its controls move along. The edit control
    // keeps its client offset of (4, 2), so it lands at 5 + 3 + 4 = 12 and 30 + 3 + 20 + 2 = 55.
    MoveWindow(dialog, 5, 30, 200, 150, FALSE);
    GetWindowRect(edit, &after);
    EXPECT_EQ(after.left, 5 + 3 + 4);
    EXPECT_EQ(after.top, 30 + 3 + 20 + 2);
    return FALSE;
}

TEST_F(Dialogs, EditControlsKeepTextAndSelection)
{
    host_display_set_answers("7");
    // The temporary template lives until the end of the full expression and so through the whole
    // modal loop. The answer 7 arrives as a command that edit_procedure ignores, hence the -1.
    EXPECT_EQ(DialogBoxIndirectParamW(0, sample_dialog().data(), 0, edit_procedure, 0), -1);
    std::string rec = record();
    EXPECT_NE(rec.find("\"text\":\"hello there\\r\\n\",\"sel\":[13,13]"), std::string::npos) << rec;
}

TEST(Cursors, WaitCursorIsASystemCursor)
{
    HCURSOR wait = LoadCursorW(0, IDC_WAIT);
    ASSERT_NE(wait, 0u);
    EXPECT_NE(wait, LoadCursorW(0, IDC_ARROW));
    SetCursor(wait);
    EXPECT_EQ(host_current_cursor(), wait);
    // A number that names no system cursor gives 0 and not a fallback cursor.
    EXPECT_EQ(LoadCursorW(0, MAKEINTRESOURCEW(5)), 0u);
}

TEST(Wsprintf, Conversions)
{
    WCHAR out[128];
    struct Case {
        int written;
        const char16_t *expected;
    };
    // The call happens while the table is initialised, so out holds its text until the next
    // wsprintfW. The count is in UTF-16 units: 4 + 6 + 2 + 4 = 16, the two UTF-8 bytes of the
    // accented letter becoming one unit.
    Case cases[] = {
        {wsprintfW(out, u"%hs%hs: %hs", "Tb\r\n", "<type>", "caf\xc3\xa9"), u"Tb\r\n<type>: caf\u00e9"},
    };
    EXPECT_EQ(cases[0].written, 16);
    EXPECT_EQ(std::u16string(out), cases[0].expected);
    // Zero padding counts the sign as part of the width: -7 in five places is -0007.
    wsprintfW(out, u"[%d|%5d|%-4d|%05d|%03d|%i]", -12, 34, 5, -7, -1, 0);
    EXPECT_EQ(std::u16string(out), u"[-12|   34|5   |-0007|-01|0]");
    wsprintfW(out, u"%x %X %u %lu %hd", 255u, 0xABCu, 4000000000u, static_cast<DWORD>(7), 70000);
    // A size prefix leaves a number 32 bits, as the platform reads it.
    EXPECT_EQ(std::u16string(out), u"ff ABC 4000000000 7 70000");
    // "l" takes the device's LONG and DWORD, 32 bits whatever the machine's long.
    wsprintfW(out, u"%ld|%li|%lu|%lx", static_cast<LONG>(-5), static_cast<LONG>(-2147483647 - 1),
              static_cast<DWORD>(4000000000u), static_cast<DWORD>(0xFFFFFFFFu));
    EXPECT_EQ(std::u16string(out), u"-5|-2147483648|4000000000|ffffffff");
    // Both %s and %ls take wide text here, and %hs takes narrow text. The precision cuts "narrow"
    // to "na". An unknown conversion loses its percent sign and prints the letter.
    wsprintfW(out, u"%s/%ls/%c/%.2hs/%%/%q", u"wide", u"w2", 'Z', "narrow");
    EXPECT_EQ(std::u16string(out), u"wide/w2/Z/na/%/q");
}

}  // namespace
