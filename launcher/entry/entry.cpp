// The program entry's command line, exit status and end by a signal.
#include "launcher/entry/entry.h"

#include "base/nothrow.h"
#include "base/text.h"
#include "host/defaultaction.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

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
        line += host_wide_string(arg);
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

