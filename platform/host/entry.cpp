// The program entry's command line and exit status.
#include "entry.h"

#include "text.h"

#include <cstring>

// Starts at argv[1], so the program's own name is not in the line. On failure, `line` still holds
// the arguments joined before the refused one.
bool host_command_line(int argc, char **argv, std::u16string &line, std::string &error)
{
    line.clear();
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool has_double = std::strchr(arg, '"') != nullptr;
        bool has_single = std::strchr(arg, '\'') != nullptr;
        // A quote further inside an argument without blanks needs no quoting: a"b passes as it is,
        // while an empty argument becomes "" so that it keeps its place.
        bool needs_quotes = *arg == 0 || std::strpbrk(arg, " \t") != nullptr || *arg == '"' || *arg == '\'';
        const char *quote = "";
        if (needs_quotes) {
            if (!has_double) {
                quote = "\"";
            } else if (!has_single) {
                // For example, say "hi" becomes 'say "hi"'.
                quote = "'";
            } else {
                error = "argument " + std::to_string(i)
                        + " cannot be passed: it needs quotes and holds both a double and a single quote";
                return false;
            }
        }
        if (i > 1)
            line += u' ';
        line += host_wide_string(quote);
        line += host_wide_string(arg);
        line += host_wide_string(quote);
    }
    return true;
}

int host_exit_status(int winmain_result)
{
    // Only exactly 1 counts as success; 0, 2 or -1 all give exit status 1.
    return winmain_result == 1 ? 0 : 1;
}
