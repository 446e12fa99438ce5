// The program entry: the wide command line built from the process's
// arguments, and the exit status.
#include "launcher/entry/entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Passes argument arrays to the function that joins them into one wide command line, and compares
// the line or the error text. An argument is quoted only where the line would otherwise be split
// or read wrongly, and one that no quoting can carry is refused. The mapping from the program's
// result to its exit status is checked apart.
struct LineCase {
    std::vector<const char *> args;
    const char16_t *line;
};

TEST(EntryCommandLine, QuotesOnlyWhereTheSplitterNeedsIt)
{
    // A space, a tab, an empty text or a quote at the start calls for quoting; a quote inside a
    // word does not. Double quotes are used unless the text holds one itself, and then single
    // quotes.
    const LineCase cases[] = {
        {{}, u""},
        {{"/shell", "a.py", "7"}, u"/shell a.py 7"},
        {{""}, u"\"\""},
        {{"a b", "c\td"}, u"\"a b\" \"c\td\""},
        {{"it's"}, u"it's"},
        {{"a\"b"}, u"a\"b"},
        {{"say \"hi\" now"}, u"'say \"hi\" now'"},
        {{"\"x"}, u"'\"x'"},
        {{"'x"}, u"\"'x\""},
        {{"caf\xc3\xa9 \xe2\x82\xac"}, u"\"caf\u00e9 \u20ac\""},
    };
    for (const LineCase &c : cases) {
        // The first entry is the program's name, which must not appear in the line.
        std::vector<char *> argv{const_cast<char *>("kestrune")};
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        std::u16string line;
        std::string error;
        ASSERT_TRUE(kestrune_command_line(static_cast<int>(argv.size()), argv.data(), line, error));
        EXPECT_EQ(line, std::u16string(c.line));
    }
}

TEST(EntryCommandLine, RefusesAnArgumentNoQuotingCarries)
{
    // The space calls for quoting, but the text holds both kinds of quote, so neither can enclose
    // it.
    char *argv[] = {const_cast<char *>("kestrune"), const_cast<char *>("ok"),
                    const_cast<char *>("it's \"quoted\"")};
    std::u16string line;
    std::string error;
    EXPECT_FALSE(kestrune_command_line(3, argv, line, error));
    // Counted without the program's name, so this is argv[2].
    EXPECT_NE(error.find("argument 2"), std::string::npos) << error;
}

TEST(EntryExitStatus, SuccessOnlyForOne)
{
    EXPECT_EQ(kestrune_exit_status(1), 0);
    EXPECT_EQ(kestrune_exit_status(0), 1);
    // Only 1 means success; another nonzero result is still a failure.
    EXPECT_EQ(kestrune_exit_status(2), 1);
    EXPECT_EQ(kestrune_exit_status(-1), 1);
}

}  // namespace
