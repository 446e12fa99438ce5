// Units of the host layer that scripts cannot reach directly: the parameter
// splitter, the handle table, and the platform functions' checks of their
// own arguments.
#include "base/errors.h"
#include "base/handles.h"
#include "base/memory.h"
#include "base/system.h"
#include "base/text.h"
#include "host/answers.h"
#include "host/safetext.h"
#include "shell/shell.h"
#include "user/messagebox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Calls host functions directly with chosen arguments and compares their results, their last-error
// codes and the files they leave. Most of the tests hold a table of inputs with expected outputs,
// or change one argument at a time so that a refusal has a single cause. Tests of error codes read
// the code right after the failing call, before another call can replace it. The shortcut tests
// work in a temporary folder of their own and remove it at the end.
struct split_case {
    const char *text;
    // What is expected after argv[0], which holds the program's name and is checked apart.
    std::vector<std::string> arguments;
};

TEST(SplitParameters, FollowsTheDocumentedRules)
{
    // Quotes group characters without ending a word, so a"b c"d is the one argument ab cd, and an
    // empty pair still makes an argument. Backslashes count as escapes only in front of a quote,
    // which is why the path keeps its own. Shell characters are plain text, and an unclosed quote
    // runs to the end.
    const split_case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\\Windows\\calc.exe", {"\\Windows\\calc.exe"}},
        {"a\\\\\"b c\"", {"a\\b c"}},       // 2 backslashes + quote: 1 backslash, quote acts
        {"a\\\"b", {"a\"b"}},                // 1 backslash + quote: literal quote
        {"a\\\\\\\"b", {"a\\\"b"}},          // 3 backslashes + quote
        {"$(rm -rf x);|&", {"$(rm", "-rf", "x);|&"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const split_case &c : cases) {
        char **argv = host_split_parameters("program", c.text, std::strlen(c.text));
        ASSERT_NE(argv, nullptr);
        EXPECT_STREQ(argv[0], "program");
        std::vector<std::string> arguments;
        // The array ends with a null pointer, which is the only mark of its length.
        for (char **argument = argv + 1; *argument != nullptr; argument++)
            arguments.push_back(*argument);
        // The strings were copied into the vector above, so the comparison does not need the array
        // any more.
        std::free(argv);
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

// Raised by count_release. It outlives the test, so the test sets it back to 0 before making
// handles.
int released = 0;
void count_release(void *) { released++; }

// Closing with the wrong function must fail and leave the handle open. Of the five close calls two
// succeed, so the release callback runs exactly twice.
TEST(Handles, EachKindClosesOnlyItsOwn)
{
    released = 0;
    HANDLE icon = host_handle_new(HOST_HANDLE_ICON, nullptr, count_release);
    HANDLE bitmap = host_handle_new(HOST_HANDLE_BITMAP, nullptr, count_release);
    ASSERT_NE(icon, 0u);
    ASSERT_NE(bitmap, icon);
    EXPECT_EQ(icon % 4, 0u);
    EXPECT_EQ(host_handle_kind(icon), HOST_HANDLE_ICON);
    // Clears the code so that the check below proves DestroyIcon set it.
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(bitmap));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(icon));
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is already closed: the second call fails and must not run the callback again.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(released, 2);
    EXPECT_EQ(host_handle_kind(icon), 0);
}

TEST(PlatformChecks, SizeFieldsAndArguments)
{
    // All fields are zero, so the size field is wrong until it is set below.
    OSVERSIONINFOW version = {};
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&version));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    version.dwOSVersionInfoSize = sizeof version;
    EXPECT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwPlatformId, 3u);

    SHELLEXECUTEINFO info = {};
    // One byte less than the record is enough for a refusal.
    info.cbSize = sizeof info - 1;
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SHFILEINFO file = {};
    // The first call has a right size but asks for an item list, the second has a size one byte
    // short, and the third has neither fault and succeeds.
    EXPECT_EQ(SHGetFileInfo(u"/", 0, &file, sizeof file, SHGFI_PIDL), 0u);
    EXPECT_EQ(SHGetFileInfo(u"/", 0, &file, sizeof file - 1, SHGFI_DISPLAYNAME), 0u);
    EXPECT_NE(SHGetFileInfo(u"/", 0, &file, sizeof file, SHGFI_DISPLAYNAME), 0u);
    EXPECT_EQ(host_utf8_from_wide(file.szDisplayName), "/");

    WCHAR buffer[4];
    // The path does not exist either, yet the code is that of a bad parameter: the capacity of 0
    // is refused before the file is looked for.
    EXPECT_FALSE(SHGetShortcutTarget(u"/nonexistent", buffer, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PlatformChecks, ShortcutCapacityCountsTheTerminator)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char folder[] = "/tmp/kestrune-unit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::u16string path = host_wide_string((std::string(folder) + "/s.lnk").c_str());
    ASSERT_TRUE(SHCreateShortcut(path.c_str(), u"abc"));
    // "abc" takes 3 units and a terminator: a capacity of 3 is too small and 4 just fits.
    WCHAR buffer[4];
    EXPECT_FALSE(SHGetShortcutTarget(path.c_str(), buffer, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(SHGetShortcutTarget(path.c_str(), buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"abc");
    unlink(host_utf8_from_wide(path.c_str()).c_str());
    rmdir(folder);
}

TEST(PlatformChecks, AnEmptyShortcutBlocksCreationUntilTheCallerAsksToOverwrite)
{
    // An interrupted older version left an empty file under the name.
    char folder[] = "/tmp/kestrune-unit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string file = std::string(folder) + "/old.lnk";
    std::u16string path = host_wide_string(file.c_str());
    // Opening for writing and closing at once leaves a file of length 0.
    FILE *empty = std::fopen(file.c_str(), "w");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);
    WCHAR buffer[16];
    // The buffer is large enough, so the failure comes from the file's content.
    EXPECT_FALSE(SHGetShortcutTarget(path.c_str(), buffer, 16));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // Without the overwrite flag an existing file is left alone even though it holds no valid
    // shortcut; both creating functions agree on this.
    EXPECT_FALSE(SHCreateShortcut(path.c_str(), u"new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(host_create_shortcut(path.c_str(), u"new", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(host_create_shortcut(path.c_str(), u"new", SHORTCUT_OVERWRITE));
    EXPECT_TRUE(SHGetShortcutTarget(path.c_str(), buffer, 16));
    EXPECT_EQ(std::u16string(buffer), u"new");
    unlink(file.c_str());
    // rmdir removes only an empty folder, so its success shows that nothing else was left in it.
    EXPECT_EQ(rmdir(folder), 0);  // no temporary file stayed
}

TEST(MessageBox, WithoutTerminalOrAnswerReportsZero)
{
    SetLastError(0);
    // No answer has been set by this test, and it counts on running without a terminal.
    EXPECT_EQ(MessageBoxW(0, u"text", u"caption", MB_OKCANCEL), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    // Nobody could answer here either, but the code differs from the one above, so the style is
    // checked before an answer is sought.
    EXPECT_EQ(MessageBoxW(0, u"text", nullptr, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(MessageBeep(0));
}

// The conversions at the edges of the surrogate ranges: pairs round-trip
// (U+10000 and U+10FFFF, each low half at both ends of its range), the
// code points beside the surrogates pass as they are, and what is not a
// pair or not UTF-8 becomes U+FFFD.
TEST(Text, SurrogateEdgesBothWays)
{
    struct Case {
        std::u16string wide;
        std::string narrow;
        bool wide_to_narrow, narrow_to_wide;
    } cases[] = {
        {u"\xD800\xDC00", "\xF0\x90\x80\x80", true, true},      // U+10000
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF", true, true},      // U+10FFFF
        {u"\xD800\xDFFF", "\xF0\x90\x8F\xBF", true, true},      // U+103FF
        {u"\xDBFF\xDC00", "\xF4\x8F\xB0\x80", true, true},      // U+10FC00
        {u"\xD7FF\xE000\xFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true, true},
        {u"a\xD800", "a\xEF\xBF\xBD", true, false},             // lone high half
        {u"\xDFFF" "b", "\xEF\xBF\xBD" "b", true, false},       // lone low half
        {u"\xDBFF\xE000", "\xEF\xBF\xBD\xEE\x80\x80", true, false},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", true, false},
        // A surrogate written as UTF-8, a value past U+10FFFF and overlong
        // forms of U+FFFF and U+07FF: U+FFFD for the lead byte with the
        // first byte after it, then one for each further byte.
        {u"\xFFFD\xFFFD", "\xED\xBF\xBF", false, true},
        {u"\xFFFD\xFFFD\xFFFD", "\xF4\x90\x80\x80", false, true},
        {u"\xFFFD\xFFFD\xFFFD", "\xF0\x8F\xBF\xBF", false, true},
        {u"\xFFFD\xFFFD", "\xE0\x9F\xBF", false, true},
        // A sequence cut short: one U+FFFD for all of it.
        {u"\xFFFD" "a", "\xE2\x82" "a", false, true},
    };
    for (const Case &c : cases) {
        std::string label;
        for (unsigned char b : c.narrow)
            label += "0123456789ABCDEF"[b >> 4], label += "0123456789ABCDEF"[b & 15];
        if (c.wide_to_narrow) {
            char narrow[32];
            int n = WideCharToMultiByte(CP_UTF8, 0, c.wide.data(), static_cast<int>(c.wide.size()), narrow,
                                        sizeof narrow, nullptr, nullptr);
            ASSERT_GT(n, 0) << label;
            EXPECT_EQ(std::string(narrow, static_cast<size_t>(n)), c.narrow) << label;
            EXPECT_EQ(host_utf8_from_wide(c.wide.c_str()), c.narrow) << label;
        }
        if (c.narrow_to_wide) {
            WCHAR wide[32];
            int n = MultiByteToWideChar(CP_UTF8, 0, c.narrow.data(), static_cast<int>(c.narrow.size()), wide,
                                        32);
            ASSERT_GT(n, 0) << label;
            EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n)), c.wide) << label;
            EXPECT_EQ(host_wide_string(c.narrow.c_str()), c.wide) << label;
        }
    }
}

// What goes to a terminal: controls C0 and C1 and DEL shown harmlessly, CR
// LF as LF, and everything else, U+00A0 and U+0100 included, as it is.
TEST(TerminalSafe, ShowsEveryControlHarmlessly)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\x1b[31mb", "a^[[31mb"}, {"\x7f", "^?"}, {"\x01\x1f", "^A^_"}, {"l1\r\nl2\tx\n", "l1\nl2\tx\n"},
        {"\r", "^M"}, {"\xc2\x80", "?"}, {"\xc2\x9b" "2J", "?2J"}, {"\xc2\x9f", "?"},
        {"\xc2\xa0\xc4\x80", "\xc2\xa0\xc4\x80"}, {"\xc3\xa9", "\xc3\xa9"},
        // Raw C1 bytes outside a UTF-8 character (0x9B is the 8-bit CSI),
        // and C1 continuation bytes of real characters, which stay.
        {"a\x9b" "2Jb", "a?2Jb"}, {"\x80\x9f", "??"}, {"\xe9\x9b", "\xe9?"},
        {"\xd3\x9b\xe2\x80\x9c\xf0\x9f\x98\x80", "\xd3\x9b\xe2\x80\x9c\xf0\x9f\x98\x80"},
        {"\xe2\x80", "\xe2?"}, {"\xed\xa0\x80", "\xed\xa0?"}, {"\xc0\x9b", "\xc0?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host_terminal_safe(c.in), c.out) << c.in;
}

TEST(Store, CapsSizesAt31Bits)
{
    STORE_INFORMATION store = {};
    ASSERT_TRUE(GetStoreInformation(&store));
    // The largest signed 32-bit value. The next check keeps the free size under the same limit, as
    // it may not exceed the total.
    EXPECT_LE(store.dwStoreSize, 2147483647u);
    EXPECT_LE(store.dwFreeSize, store.dwStoreSize);
}

}  // namespace
