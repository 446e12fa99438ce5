// The host display's one choice of where a box goes: the KESTRUNE_DISPLAY
// setting, the terminal check made for each box, and the order in which a
// scripted answer, a window, the terminal and stderr are tried (display.h).
#include "host/display.h"

#include "host/warning.h"
#include "host/windowdisplay.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

std::mutex display_lock;
bool terminal_checked = false;
int terminal_fd = -1;

// The values KESTRUNE_DISPLAY takes; unset or empty is "auto".
enum display_mode { DISPLAY_AUTO, DISPLAY_WINDOW, DISPLAY_TERMINAL, DISPLAY_NONE };

struct display_setting {
    const char *name;
    display_mode mode;
};

const display_setting display_settings[] = {
    {"auto", DISPLAY_AUTO},
    {"window", DISPLAY_WINDOW},
    {"terminal", DISPLAY_TERMINAL},
    {"none", DISPLAY_NONE},
};

display_mode mode = DISPLAY_AUTO;
bool mode_read = false;

// Reads KESTRUNE_DISPLAY; a value that is none of the table's names is
// reported and taken as "auto".
display_mode display_mode_setting(void)
{
    const char *setting = std::getenv("KESTRUNE_DISPLAY");
    if (setting == nullptr || *setting == 0)
        return DISPLAY_AUTO;
    std::string names;
    for (const display_setting &s : display_settings) {
        if (std::strcmp(setting, s.name) == 0)
            return s.mode;
        names += std::string(names.empty() ? "" : ", ") + s.name;
    }
    host_warning("KESTRUNE_DISPLAY='" + std::string(setting) + "' is not one of " + names
                 + "; using auto");
    return DISPLAY_AUTO;
}

// The KESTRUNE_DISPLAY setting, read once; the caller holds display_lock.
display_mode current_mode(void)
{
    if (!mode_read) {
        mode_read = true;
        mode = display_mode_setting();
    }
    return mode;
}

// Whether `fd` is the process's controlling terminal.
bool is_controlling_terminal(int fd)
{
    return isatty(fd) && tcgetsid(fd) != -1;
}

// Whether the box about to be shown is to be a window, as KESTRUNE_DISPLAY
// and the desktop say (loads the window library the first time).
bool window_wanted(void)
{
    display_mode m;
    {
        std::lock_guard<std::mutex> guard(display_lock);
        m = current_mode();
    }
    return (m == DISPLAY_AUTO || m == DISPLAY_WINDOW) && host_window_open(m == DISPLAY_WINDOW);
}

// A file descriptor of the controlling terminal (opened once) when the box
// about to be shown is to use it, as KESTRUNE_DISPLAY says, or -1. Keys are
// read from it and boxes written to it as terminal.h says.
int terminal_wanted(void)
{
    std::lock_guard<std::mutex> guard(display_lock);
    current_mode();
    if (!terminal_checked) {
        terminal_checked = true;
        if (mode != DISPLAY_NONE) {
            int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 && isatty(fd))
                terminal_fd = fd;
            else if (fd >= 0)
                close(fd);
        }
    }
    // Checked for each box: a job moves between the foreground and the
    // background, and only the foreground may read the terminal.
    if (terminal_fd < 0 || tcgetpgrp(terminal_fd) != getpgrp())
        return -1;
    if (mode != DISPLAY_TERMINAL && !is_controlling_terminal(STDIN_FILENO)
        && !is_controlling_terminal(STDERR_FILENO))
        return -1;
    return terminal_fd;
}

}  // namespace

const char *host_display_show(const host_display_handlers &handlers, void *request)
{
    const char *shown = "stderr";
    const char *answer = host_display_next_answer();
    int terminal = -1;
    if (answer != nullptr) {
        shown = "script";
        handlers.script(request, answer);
    } else if (window_wanted()) {
        shown = "window";
        handlers.window(request);
    } else if ((terminal = terminal_wanted()) >= 0) {
        shown = "terminal";
        handlers.terminal(request, terminal);
    } else {
        // Nobody to answer: an unattended run never waits.
        handlers.unattended(request);
    }
    return shown;
}

int host_display_next_terminal(void)
{
    if (host_display_answer_left() || window_wanted())
        return -1;
    return terminal_wanted();
}

void host_display_beep(void)
{
    if (window_wanted()) {
        host_window_beep();
    } else {
        int terminal = terminal_wanted();
        if (terminal >= 0)
            host_terminal_write(terminal, "\a");
    }
}

int host_display_window_box(const kestwindow_box &box)
{
    return host_window_message_box(box);
}

int host_display_window_dialog(long key, const kestwindow_dialog &dialog, int &id)
{
    return host_window_dialog_input(key, dialog, id);
}

void host_display_window_close(long key)
{
    host_window_dialog_close(key);
}
