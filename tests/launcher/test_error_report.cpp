// The error report: its exact text, the diagnostic texts, the fitted
// geometry on the device's screen, and the commands that end it.
#include "support.h"

#include "launcher/resourceids.h"

#include <vector>

namespace {

const std::string heading = "Traceback (innermost last):\r\n";

class ErrorReport : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        Py_Initialize();
    }
    // Runs `code` as the file `name`; returns with its exception pending.
    void raise_from(const std::string &name, const std::string &code)
    {
        std::string path = write_file(name, code);
        PyObject *compiled = Py_CompileString(code.c_str(), path.c_str(), Py_file_input);
        ASSERT_NE(compiled, nullptr);
        PyObject *globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        PyObject *result = PyEval_EvalCode(reinterpret_cast<PyCodeObject *>(compiled), globals, globals);
        EXPECT_EQ(result, nullptr);
        Py_XDECREF(result);
        Py_DECREF(globals);
        Py_DECREF(compiled);
        script = path;
    }
    // Fetches the pending error and reports it.
    int report()
    {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        int result = show_error_report(type, value, traceback);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return result;
    }
    std::string script;
};

TEST_F(ErrorReport, TwoFrameTraceback)
{
    raise_from("two.py", "def f():\n    raise ValueError('boom')\nf()\n");
    EXPECT_EQ(report(), 0);
    EXPECT_EQ(shown_report(), heading + "  File \"" + script + "\", line 3, in <module>\r\n"
                                  "    f()\r\n"
                                  "  File \"" + script + "\", line 2, in f\r\n"
                                  "    raise ValueError('boom')\r\n"
                                  "exceptions.ValueError: boom");
}

TEST_F(ErrorReport, AbsentPieces)
{
    EXPECT_EQ(show_error_report(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(shown_report(), heading + "<NULL>: <NULL>");
}

TEST_F(ErrorReport, TracebackModuleThatCannotBeImported)
{
    ASSERT_EQ(PyRun_SimpleString("import sys\nsaved = sys.modules.pop('traceback', None)\n"
                                 "sys.modules['traceback'] = None\n"), 0);
    raise_from("one.py", "raise ValueError('v')\n");
    EXPECT_EQ(report(), 0);
    EXPECT_EQ(shown_report(), heading + "cant import traceback\r\nexceptions.ValueError: v");
    PyErr_Clear();
    ASSERT_EQ(PyRun_SimpleString("import sys\ndel sys.modules['traceback']\n"), 0);
}

// A SyntaxError shows the lines that the runtime prints for it after the
// traceback: the file and line, the source line, the caret. The error is
// fetched as raised, not normalized: the value line shows its arguments, as
// for any such value.
const char compile_fails[] = "compile('x = (1,\\n  2 +)\\n', 'inner.py', 'exec')\n";

TEST_F(ErrorReport, SyntaxErrorShowsTheSourceLineAndCaret)
{
    raise_from("outer.py", compile_fails);
    EXPECT_EQ(report(), 0);
    EXPECT_EQ(shown_report(), heading + "  File \"" + script + "\", line 1, in <module>\r\n"
                                  "    compile('x = (1,\\n  2 +)\\n', 'inner.py', 'exec')\r\n"
                                  "  File \"inner.py\", line 2\r\n"
                                  "    2 +)\r\n"
                                  "       ^\r\n"
                                  "exceptions.SyntaxError: ('invalid syntax', ('inner.py', 2, 6, '  2 +)\\n'))");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(ErrorReport, SyntaxErrorWithoutTheTracebackModuleKeepsTheRenderingsError)
{
    ASSERT_EQ(PyRun_SimpleString("import sys\nsaved = sys.modules.pop('traceback', None)\n"
                                 "sys.modules['traceback'] = None\n"), 0);
    raise_from("outer.py", compile_fails);
    EXPECT_EQ(report(), 0);
    EXPECT_EQ(shown_report(), heading + "cant import traceback\r\n"
                                        "exceptions.SyntaxError: ('invalid syntax', ('inner.py', 2, 6, '  2 +)\\n'))");
    // The import's error that the rendering left stays pending.
    EXPECT_NE(PyErr_Occurred(), nullptr);
    PyErr_Clear();
    ASSERT_EQ(PyRun_SimpleString("import sys\ndel sys.modules['traceback']\n"), 0);
}

TEST_F(ErrorReport, ValueWithoutText)
{
    raise_from("bad.py", "class Bad(Exception):\n    def __str__(self):\n        raise RuntimeError()\n"
                         "raise Bad()\n");
    EXPECT_EQ(report(), 0);
    std::string text = shown_report();
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "Bad: <unprintable object>");
}

TEST(ExpandNewlines, PutsACarriageReturnBeforeEveryLineFeed)
{
    Py_Initialize();
    struct Case {
        const char *in, *out;
    } cases[] = {{"", ""}, {"a\nb\n", "a\r\nb\r\n"}, {"a\r\nb", "a\r\r\nb"}, {"\n\n", "\r\n\r\n"}};
    for (const Case &c : cases) {
        char *expanded = expand_newlines(c.in);
        EXPECT_STREQ(expanded, c.out);
        PyMem_Free(expanded);
    }
}

TEST_F(ErrorReport, FittedToTheWorkArea)
{
    EXPECT_EQ(show_error_report(nullptr, nullptr, nullptr), 0);
    std::string record = last_record();
    // 294 x 115 units at 6 x 13: 441 x 187 pixels of client, 447 x 213 with
    // frame and caption, centred in the work area (0, 26)-(240, 320).
    EXPECT_NE(record.find("\"created\":{\"caption\":\"Python Error\",\"style\":2429028544,"
                          "\"rect\":[-103,66,344,279]"), std::string::npos) << record;
    // Too wide: left edge 5, width 230; the height fits and stays. The edit
    // control keeps its corner and takes 230 - 15 by 213 - 15.
    EXPECT_NE(record.find("\"shown\":{\"caption\":\"Python Error\",\"style\":2429028544,"
                          "\"rect\":[5,66,235,279]"), std::string::npos) << record;
    size_t shown = record.find("\"shown\":");
    EXPECT_NE(record.find("{\"id\":1001,\"class\":\"edit\",\"style\":1352728644,\"rect\":[8,91,223,289]", shown),
              std::string::npos) << record;
    // The Close button is not moved.
    EXPECT_NE(record.find("{\"id\":2,\"class\":\"button\",\"style\":1342242817,\"rect\":[349,247,424,270]", shown),
              std::string::npos) << record;
    // The posted EM_SETSEL leaves nothing selected after the focus selected all.
    size_t length = (heading + "<NULL>: <NULL>").size();
    EXPECT_NE(record.find("\"sel\":[" + std::to_string(length) + "," + std::to_string(length) + "]", shown),
              std::string::npos) << record;
    EXPECT_NE(record.find("\"focus\":1001", shown), std::string::npos);
}

// A dialog of the report's template moved to a given size, then fitted;
// the rectangles the dialog and its edit control end with.
struct Fitting {
    LONG width, height;
    RECT dialog, edit;
    POINT edit_corner;  // the edit control's offset in the dialog, before
};

INT_PTR fit_probe(HWND dialog, UINT message, WPARAM, LPARAM lparam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    Fitting *f = reinterpret_cast<Fitting *>(lparam);
    HWND edit = GetDlgItem(dialog, IDC_ERROR_TEXT);
    MoveWindow(dialog, 0, DEVICE_BAR_HEIGHT, f->width, f->height, FALSE);
    RECT before, edit_before;
    GetWindowRect(dialog, &before);
    GetWindowRect(edit, &edit_before);
    f->edit_corner = {edit_before.left - before.left, edit_before.top - before.top};
    fit_dialog_to_work_area(dialog, edit);
    GetWindowRect(dialog, &f->dialog);
    GetWindowRect(edit, &f->edit);
    EndDialog(dialog, IDCANCEL);
    return FALSE;
}

TEST_F(ErrorReport, FittingIsStrictAndToThePixelInBothDimensions)
{
    HRSRC found = FindResourceW(program_instance, MAKEINTRESOURCEW(IDD_ERROR_REPORT), RT_DIALOG);
    ASSERT_NE(found, static_cast<HRSRC>(0));
    const void *dialog_template = LockResource(LoadResource(program_instance, found));
    ASSERT_NE(dialog_template, nullptr);
    const LONG work_w = DEVICE_SCREEN_WIDTH, work_h = DEVICE_SCREEN_HEIGHT - DEVICE_BAR_HEIGHT;
    const LONG top = DEVICE_BAR_HEIGHT;
    // A dialog exactly as wide or as high as the work area is left alone;
    // one pixel more moves that side to 5 and makes it the work area less
    // 10, and the edit control then takes the new size less 15.
    struct Case {
        LONG width, height;
        RECT dialog;
    } cases[] = {
        {work_w, work_h, {0, top, work_w, top + work_h}},
        {work_w + 1, work_h, {5, top, 5 + work_w - 10, top + work_h}},
        {work_w, work_h + 1, {0, 5, work_w, 5 + work_h - 10}},
        {work_w + 1, work_h + 1, {5, 5, 5 + work_w - 10, 5 + work_h - 10}},
        {work_w - 1, work_h - 1, {0, top, work_w - 1, top + work_h - 1}},
    };
    for (const Case &c : cases) {
        Fitting f{c.width, c.height, {}, {}, {}};
        ASSERT_EQ(DialogBoxIndirectParamW(program_instance, dialog_template, 0, fit_probe,
                                          reinterpret_cast<LPARAM>(&f)),
                  IDCANCEL);
        std::string label = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(std::vector<LONG>({f.dialog.left, f.dialog.top, f.dialog.right, f.dialog.bottom}),
                  std::vector<LONG>({c.dialog.left, c.dialog.top, c.dialog.right, c.dialog.bottom}))
            << label;
        bool fitted = c.width > work_w || c.height > work_h;
        LONG edit_w = f.edit.right - f.edit.left, edit_h = f.edit.bottom - f.edit.top;
        if (fitted) {
            EXPECT_EQ(edit_w, c.dialog.right - c.dialog.left - 15) << label;
            EXPECT_EQ(edit_h, c.dialog.bottom - c.dialog.top - 15) << label;
        }
        EXPECT_EQ(f.edit.left - f.dialog.left, f.edit_corner.x) << label;
        EXPECT_EQ(f.edit.top - f.dialog.top, f.edit_corner.y) << label;
    }
}

TEST_F(ErrorReport, CloseEscapeOkAndEnterAllEndIt)
{
    for (const char *answer : {"2", "escape", "1", "enter"}) {
        host_display_set_answers(answer);
        EXPECT_EQ(show_error_report(nullptr, nullptr, nullptr), 0) << answer;
        EXPECT_NE(last_record().find("\"result\":2}"), std::string::npos);
    }
}

TEST_F(ErrorReport, NoTemplateShowsNothing)
{
    program_instance = 0x00770000;
    EXPECT_EQ(show_error_report(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(last_record(), "");
}

}  // namespace
