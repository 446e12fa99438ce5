// The display's one choice of where a box goes: the KESTRUNE_DISPLAY
// setting, the terminal check made for each box, and the order in which a
// scripted answer, a window, the terminal and stderr are tried (display.h).
#include "host/display.h"

#include "host/answers.h"
#include "host/settings.h"
#include "host/terminal.h"
#include "host/windowdisplay.h"

#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace {

std::mutex display_lock;
bool terminal_checked = false;
int terminal_fd = -1;

host_display_mode mode = HOST_DISPLAY_AUTO;
bool mode_read = false;

// The KESTRUNE_DISPLAY setting, read once; the caller holds display_lock.
host_display_mode current_mode(void)
{
    if (!mode_read) {
        mode_read = true;
        mode = host_setting_display();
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
    host_display_mode m;
    {
        std::lock_guard<std::mutex> guard(display_lock);
        m = current_mode();
    }
    return (m == HOST_DISPLAY_AUTO || m == HOST_DISPLAY_WINDOW)
           && host_window_open(m == HOST_DISPLAY_WINDOW);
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
        if (mode != HOST_DISPLAY_NONE) {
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
    if (mode != HOST_DISPLAY_TERMINAL && !is_controlling_terminal(STDIN_FILENO)
        && !is_controlling_terminal(STDERR_FILENO))
        return -1;
    return terminal_fd;
}

}  // namespace

host_display_choice host_display_choose(void)
{
    host_display_choice choice{HOST_PLACE_STDERR, host_display_next_answer(), -1};
    if (choice.answer != nullptr)
        choice.place = HOST_PLACE_SCRIPT;
    else if (window_wanted())
        choice.place = HOST_PLACE_WINDOW;
    else if ((choice.terminal = terminal_wanted()) >= 0)
        choice.place = HOST_PLACE_TERMINAL;
    // Else nobody to answer: an unattended run never waits.
    return choice;
}

const char *host_display_place_name(host_display_place place)
{
    switch (place) {
    case HOST_PLACE_SCRIPT: return "script";
    case HOST_PLACE_WINDOW: return "window";
    case HOST_PLACE_TERMINAL: return "terminal";
    default: return "stderr";
    }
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
