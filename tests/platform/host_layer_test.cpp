// Units of the host layer that scripts cannot reach directly: the parameter
// splitter, the handle table, and the platform functions' checks of their
// own arguments.
#include "errors.h"
#include "handles.h"
#include "memory.h"
#include "messagebox.h"
#include "shell.h"
#include "system.h"
#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct split_case {
    const char *text;
    std::vector<std::string> arguments;
};

TEST(SplitParameters, FollowsTheDocumentedRules)
{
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
        for (char **argument = argv + 1; *argument != nullptr; argument++)
            arguments.push_back(*argument);
        std::free(argv);
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

int released = 0;
void count_release(void *) { released++; }

TEST(Handles, EachKindClosesOnlyItsOwn)
{
    released = 0;
    HANDLE icon = host_handle_new(HOST_HANDLE_ICON, nullptr, count_release);
    HANDLE bitmap = host_handle_new(HOST_HANDLE_BITMAP, nullptr, count_release);
    ASSERT_NE(icon, 0u);
    ASSERT_NE(bitmap, icon);
    EXPECT_EQ(icon % 4, 0u);
    EXPECT_EQ(host_handle_kind(icon), HOST_HANDLE_ICON);
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(bitmap));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(icon));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(released, 2);
    EXPECT_EQ(host_handle_kind(icon), 0);
}

TEST(PlatformChecks, SizeFieldsAndArguments)
{
    OSVERSIONINFOW version = {};
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&version));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    version.dwOSVersionInfoSize = sizeof version;
    EXPECT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwPlatformId, 3u);

    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof info - 1;
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SHFILEINFO file = {};
    EXPECT_EQ(SHGetFileInfo(u"/", 0, &file, sizeof file, SHGFI_PIDL), 0u);
    EXPECT_EQ(SHGetFileInfo(u"/", 0, &file, sizeof file - 1, SHGFI_DISPLAYNAME), 0u);
    EXPECT_NE(SHGetFileInfo(u"/", 0, &file, sizeof file, SHGFI_DISPLAYNAME), 0u);
    EXPECT_EQ(host_utf8_from_wide(file.szDisplayName), "/");

    WCHAR buffer[4];
    EXPECT_FALSE(SHGetShortcutTarget(u"/nonexistent", buffer, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PlatformChecks, ShortcutCapacityCountsTheTerminator)
{
    char folder[] = "/tmp/kestrune-unit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::u16string path = host_wide_string((std::string(folder) + "/s.lnk").c_str());
    ASSERT_TRUE(SHCreateShortcut(path.c_str(), u"abc"));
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
    FILE *empty = std::fopen(file.c_str(), "w");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);
    WCHAR buffer[16];
    EXPECT_FALSE(SHGetShortcutTarget(path.c_str(), buffer, 16));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(SHCreateShortcut(path.c_str(), u"new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(host_create_shortcut(path.c_str(), u"new", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(host_create_shortcut(path.c_str(), u"new", SHORTCUT_OVERWRITE));
    EXPECT_TRUE(SHGetShortcutTarget(path.c_str(), buffer, 16));
    EXPECT_EQ(std::u16string(buffer), u"new");
    unlink(file.c_str());
    EXPECT_EQ(rmdir(folder), 0);  // no temporary file stayed
}

TEST(MessageBox, WithoutTerminalOrAnswerReportsZero)
{
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(0, u"text", u"caption", MB_OKCANCEL), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(MessageBoxW(0, u"text", nullptr, 9), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(MessageBeep(0));
}

TEST(Store, CapsSizesAt31Bits)
{
    STORE_INFORMATION store = {};
    ASSERT_TRUE(GetStoreInformation(&store));
    EXPECT_LE(store.dwStoreSize, 2147483647u);
    EXPECT_LE(store.dwFreeSize, store.dwStoreSize);
}

}  // namespace
