// WinMain in-process: start-up, the option "/shell", dispatch, sys.argv and
// sys.hinst, and its result.
#include "support.h"

#include <vector>

namespace {

std::vector<std::string> sys_argv()
{
    std::vector<std::string> out;
    // PySys_GetObject and PyList_GetItem lend their references, so nothing is released here;
    // without sys.argv the result is empty.
    PyObject *argv = PySys_GetObject(const_cast<char *>("argv"));
    for (Py_ssize_t i = 0; argv != nullptr && i < PyList_Size(argv); i++)
        out.push_back(PyString_AsString(PyList_GetItem(argv, i)));
    return out;
}

// The attribute `name` of sys as text, or "" when it is not set.
std::string sys_text(const char *name)
{
    // This object is borrowed, but PyObject_Str makes a new one that has to be released once its
    // text is copied. None comes back as "None", which keeps it apart from an unset name.
    PyObject *value = PySys_GetObject(const_cast<char *>(name));
    if (value == nullptr)
        return "";
    PyObject *text = PyObject_Str(value);
    std::string out = PyString_AsString(text);
    Py_DECREF(text);
    return out;
}

class WinMainTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        // Done here and not left to WinMain, because fake_shell runs Python code before WinMain is
        // called.
        Py_Initialize();
        a = write_file("a.py", "import sys\nsys.ran = 'a'\n");
        c = write_file("c.py", "import sys\nsys.ran = 'c'\n");
        // The blank gives a path that reaches argv as one argument only when it is quoted.
        ASSERT_EQ(mkdir((folder + "/with blank").c_str(), 0700), 0);
        b = write_file("with blank/b.py", "import sys\nsys.ran = 'b'\n");
    }
    // Puts a stand-in kestshell in sys.modules whose main runs `body`.
    void fake_shell(const std::string &body)
    {
        // The doubled backslashes reach Python as \n inside the triple-quoted string, so body
        // becomes the last line of main and has to be a single line. Being in sys.modules, the
        // module is imported without a search. sys.ran is reset last, so a mark from an earlier
        // run can't satisfy a test.
        std::string code = "import sys, imp\n"
                           "m = imp.new_module('kestshell')\n"
                           "exec \"\"\"def main():\\n    import sys\\n    sys.ran = 'shell'\\n    "
                           + body + "\\n\"\"\" in m.__dict__\nsys.modules['kestshell'] = m\n"
                           "sys.ran = None\n";
        ASSERT_EQ(PyRun_SimpleString(code.c_str()), 0);
    }
    int win_main(const std::u16string &line)
    {
        // WinMain takes a writable command line, so it gets a copy and the caller's string stays
        // as it was.
        std::u16string copy = line;
        return WinMain(test_instance, 0, &copy[0], 5);
    }
    std::string a, b, c;
};

TEST_F(WinMainTest, OptionAndArguments)
{
    struct Case {
        std::u16string line;
        std::string ran;
        std::vector<std::string> argv;
    };
    // Widens char by char, which is right for ASCII paths only.
    auto w = [](const std::string &s) { return std::u16string(s.begin(), s.end()); };
    // /shell counts only at the front, in lower case and with a script after it, whose path
    // becomes argv[0]. Otherwise argv[0] is "" and the words go to the shell. A second /shell with
    // a script replaces the first and drops what came before it, while a last /shell with nothing
    // after it stays an ordinary argument.
    const std::vector<Case> cases = {
        {u"", "shell", {""}},
        {u" \t ", "shell", {""}},
        {u"/shell", "shell", {"", "/shell"}},
        {u"/shell " + w(a), "a", {a}},
        {u"/shell " + w(a) + u" x y", "a", {a, "x", "y"}},
        {u"/SHELL " + w(a), "shell", {"", "/SHELL", a}},
        {u"x /shell " + w(a), "shell", {"", "x", "/shell", a}},
        {u"/shell \"" + w(b) + u"\" -v", "b", {b, "-v"}},
        {u"/shell " + w(a) + u" /shell " + w(c) + u" x", "c", {c, "x"}},
        {u"/shell " + w(a) + u" /shell", "a", {a, "/shell"}},
    };
    for (const Case &k : cases) {
        fake_shell("return None");
        EXPECT_EQ(win_main(k.line), 1);
        EXPECT_EQ(sys_text("ran"), k.ran);
        EXPECT_EQ(sys_argv(), k.argv);
    }
}

TEST_F(WinMainTest, PublishesTheInstanceHandleSigned)
{
    fake_shell("return None");
    win_main(u"");
    // A handle with its top bit set has to show as a negative number: 0x80000000 as -2147483648.
    EXPECT_EQ(sys_text("hinst"), std::to_string(static_cast<int32_t>(test_instance)));
    EXPECT_EQ(program_instance, test_instance);
    EXPECT_EQ(host_current_cursor(), LoadCursorW(0, IDC_WAIT));
    EXPECT_EQ(Py_InteractiveFlag, 1);
}

TEST_F(WinMainTest, WhateverMainReturnsIsSuccess)
{
    for (const char *body : {"return None", "return 0", "return 1", "return object()"}) {
        fake_shell(body);
        // 1 is the launcher's own success value, not main's: "return 0" and an object that is no
        // number give it too.
        EXPECT_EQ(win_main(u"one two"), 1) << body;
        EXPECT_EQ(sys_argv(), (std::vector<std::string>{"", "one", "two"}));
    }
}

TEST_F(WinMainTest, ShellModuleFailuresAreReported)
{
    // SystemExit is in the table because it has to be reported like the KeyError and not end the
    // process with status 3.
    struct Case {
        const char *body;
        const char *last_line;
    } cases[] = {
        {"raise KeyError('gone')", "exceptions.KeyError: 'gone'"},
        {"raise SystemExit(3)", "exceptions.SystemExit: 3"},
    };
    for (const Case &k : cases) {
        fake_shell(k.body);
        host_display_set_answers("escape");
        EXPECT_EQ(win_main(u""), 0) << k.body;
        std::string text = shown_report();
        // The 29 characters are the heading with its CR LF. Of the frame lines after it, only the
        // one of main is looked for.
        EXPECT_EQ(text.substr(0, 29), "Traceback (innermost last):\r\n");
        EXPECT_NE(text.find("in main\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), k.last_line);
    }
    // A shell module without main.
    ASSERT_EQ(PyRun_SimpleString("import sys, imp\nsys.modules['kestshell'] = imp.new_module('kestshell')\n"), 0);
    // No frame line is expected this time: looking main up fails without a Python function being
    // entered.
    EXPECT_EQ(win_main(u""), 0);
    EXPECT_EQ(shown_report(), "Traceback (innermost last):\r\nexceptions.AttributeError: "
                              "'module' object has no attribute 'main'");
}

TEST_F(WinMainTest, ScriptFailures)
{
    std::string raising = write_file("raising.py", "raise ValueError('x')\n");
    std::u16string line = u"/shell " + std::u16string(raising.begin(), raising.end());
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_main(line), 0);
    std::string printed = testing::internal::GetCapturedStderr();
    // The runtime prints the script's own exception, and the report shows
    // that same exception, which stays pending until the launcher takes it.
    EXPECT_NE(printed.find("ValueError: x"), std::string::npos) << printed;
    EXPECT_EQ(shown_report(), "Traceback (innermost last):\r\n  File \"" + raising
                              + "\", line 1, in <module>\r\n    raise ValueError('x')\r\n"
                                "exceptions.ValueError: x");
    // As with the runtime's own runner, __file__ is set for the run only, and
    // the exception is also left in sys.last_value.
    ASSERT_EQ(PyRun_SimpleString("import __main__, sys\n"
                                 "sys.ran = hasattr(__main__, '__file__'), str(sys.last_value)\n"), 0);
    // str of a tuple shows its items by repr, hence the quotes around x; False says that __file__
    // is gone from __main__.
    EXPECT_EQ(sys_text("ran"), "(False, 'x')");

    // A missing file, with a path longer than any fixed buffer.
    std::string missing = folder + "/" + std::string(400, 'm') + "/nothing.py";
    line = u"/shell " + std::u16string(missing.begin(), missing.end());
    EXPECT_EQ(win_main(line), 0);
    // The message has to carry the whole path, which shows that nothing cut it on the way.
    EXPECT_EQ(shown_report(), "Traceback (innermost last):\r\nexceptions.ValueError: "
                              "Can not open the file '" + missing + "'");
}

}  // namespace
