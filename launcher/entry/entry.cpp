// The program entry's command line, exit status and end by a signal.
#include "launcher/entry/entry.h"

#include "base/nothrow.h"
#include "base/text.h"
#include "host/defaultaction.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// An argument's bytes as wide text: UTF-8 as its characters, and a byte
// that is no part of a UTF-8 character (a file name in another encoding)
// as the lone surrogate U+DC00 + byte, which split_command_line turns back
// into the byte, so that such a name reaches the script as it was given.
static void append_argument(std::u16string &line, const char *arg)
{
    size_t length = std::strlen(arg);
    if (length == 0
        || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, arg, static_cast<int>(length), nullptr, 0)
               > 0) {
        line += host_wide_string(arg);
        return;
    }
    for (size_t i = 0; i < length;) {
        auto lead = static_cast<unsigned char>(arg[i]);
        size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        WCHAR units[2];
        int made = 0;
        if (n <= length - i)
            made = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, arg + i, static_cast<int>(n),
                                       units, 2);
        if (made > 0) {
            line.append(units, static_cast<size_t>(made));
            i += n;
        } else {
            line += static_cast<char16_t>(0xDC00 | lead);
            i++;
        }
    }
}

// The command line of kestrune_command_line, which may run out of memory.
static bool join_arguments(int argc, char **argv, std::u16string &line, std::string &error)
{
    line.clear();
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool has_double = std::strchr(arg, '"') != nullptr;
        bool has_single = std::strchr(arg, '\'') != nullptr;
        bool needs_quotes = *arg == 0 || std::strpbrk(arg, " \t") != nullptr || *arg == '"' || *arg == '\'';
        const char *quote = "";
        if (needs_quotes) {
            if (!has_double) {
                quote = "\"";
            } else if (!has_single) {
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
        append_argument(line, arg);
        line += host_wide_string(quote);
    }
    return true;
}

bool kestrune_command_line(int argc, char **argv, std::u16string &line, std::string &error)
{
    bool joined = false;
    if (!host_no_throw([&] { joined = join_arguments(argc, argv, line, error); })) {
        line.clear();
        line.shrink_to_fit();
        host_no_throw([&] { error = "not enough memory for the command line"; });
    }
    return joined;
}

int kestrune_failure_status = 1;

int kestrune_exit_status(int winmain_result)
{
    return winmain_result == 1 ? 0 : kestrune_failure_status;
}

bool kestrune_standard_stream_broken(void)
{
    bool broken = false;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        // A pipe without a reader polls as an error, a socket whose peer
        // went as hung up; a terminal that hangs up is no pipe.
        struct pollfd stream = {fd, POLLOUT, 0};
        if (poll(&stream, 1, 0) == 1 && (stream.revents & (POLLERR | POLLHUP)) && !isatty(fd))
            broken = true;
    }
    return broken;
}

void kestrune_end_by_signal(int number)
{
    std::fflush(nullptr);
    host_raise_with_default_action(number);
    _exit(128 + number);
}

