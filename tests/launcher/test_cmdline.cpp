// split_command_line: the command line's arguments, as the device shell
// writes them.
#include "launcher/kestrune.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how a UTF-16 command line becomes UTF-8 arguments, and that this undoes what
// kestrune_command_line writes. Each test goes through split, which lends split_command_line a
// stack array and copies the strings out before freeing a replacement array. Entry 0 comes back
// empty, so expected lists start with an empty string and real arguments count from 1.
std::vector<std::string> split(const std::u16string &line)
{
    char *own[ARGUMENT_VECTOR_ROOM];
    char **vector = own;
    int count = 0;
    int returned = split_command_line(line.c_str(), &count, &vector);
    EXPECT_EQ(returned, count);
    std::vector<std::string> out(vector, vector + count);
    // The callee points vector elsewhere when it does not use the lent array; only such an array
    // came from the heap, so own must never reach free.
    if (vector != own)
        std::free(vector);
    return out;
}

struct SplitCase {
    const char16_t *line;
    std::vector<std::string> args;  // after the empty entry 0
};

TEST(SplitCommandLine, Cases)
{
    // A quote of either kind opens only at an argument's start, so ab"c keeps its quote; the
    // matching quote ends the argument even with no blank after it, and an unclosed one runs to
    // the end of the line. Only spaces and tabs separate, and backslashes are ordinary characters.
    const SplitCase cases[] = {
        {u"", {}},
        {u" \t  \t", {}},
        {u"/shell", {"/shell"}},
        {u"/shell a.py x y", {"/shell", "a.py", "x", "y"}},
        {u"  a   b\tc  ", {"a", "b", "c"}},
        {u"/shell \"My Scripts\\run it.py\" -v", {"/shell", "My Scripts\\run it.py", "-v"}},
        {u"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {u"\"one\"\"two\"", {"one", "two"}},
        {u"'one'x", {"one", "x"}},
        {u"ab\"c d", {"ab\"c", "d"}},
        {u"a \"\" b", {"a", "", "b"}},
        {u"x \"", {"x", ""}},
        {u"x '", {"x", ""}},
        {u"\"never closed  x", {"never closed  x"}},
        {u"\\\\host\\share\\a.py", {"\\\\host\\share\\a.py"}},
        {u"a\r\nb c", {"a\r\nb", "c"}},
        {u"caf\u00e9 \u20ac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
    };
    for (const SplitCase &c : cases) {
        std::vector<std::string> expected{""};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        // A failure is labelled with the line's length in UTF-16 units.
        EXPECT_EQ(split(c.line), expected) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)).size();
    }
}

TEST(SplitCommandLine, KeepsEveryArgumentPastTheVectorsRoom)
{
    std::u16string line;
    for (int i = 0; i < 130; i++)
        line += u"arg" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u" ";
    std::vector<std::string> args = split(line);
    ASSERT_EQ(args.size(), 131u);
    EXPECT_EQ(args[1], "argA");
    // Entry 48 comes from i = 47, and 47 % 26 = 21 gives V.
    EXPECT_EQ(args[48], "argV");
    EXPECT_EQ(args[130], "argZ");
}

TEST(SplitCommandLine, SizesTheConversionForWideCharacters)
{
    // Every unit takes three bytes in UTF-8: more than 2 bytes per unit.
    std::u16string euros(6000, u'\u20ac');
    std::vector<std::string> args = split(u"\"" + euros + u"\" x");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1].size(), 18000u);
    EXPECT_EQ(args[2], "x");
}

TEST(SplitCommandLine, ReadsBackWhatTheHostEntryWrites)
{
    std::vector<std::vector<const char *>> sets = {
        {"/shell", "a b.py", "", "it's", "say \"hi\" now", "'x", "\"y", "tab\there"},
        {"plain", "a\"b", "caf\xc3\xa9 au lait"},
        // Bytes that are no UTF-8 (a name in another encoding, a cut
        // character, an encoded surrogate) come back as they were, beside
        // characters of every length.
        {"x\xe9y", "a\x9b\xc3\xa9.py", "\xc3", "\xed\xb2\x80", "\xff\xfe \xf0\x9f\x98\x80", "\xe2\x82"},
    };
    for (const auto &set : sets) {
        // The program name fills argv[0] but is not expected back: entry 0 is empty again after
        // the split.
        std::vector<char *> argv{const_cast<char *>("kestrune")};
        for (const char *a : set)
            argv.push_back(const_cast<char *>(a));
        std::u16string line;
        std::string error;
        ASSERT_TRUE(kestrune_command_line(static_cast<int>(argv.size()), argv.data(), line, error));
        std::vector<std::string> expected{""};
        expected.insert(expected.end(), set.begin(), set.end());
        EXPECT_EQ(split(line), expected);
    }
}

}  // namespace
