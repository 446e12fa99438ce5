// The controlling terminal while a box waits on it (terminal.h).
#include "host/terminal.h"

#include "host/defaultaction.h"
#include "host/fileio.h"
#include "host/interrupt.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long a key read waits before it looks again at the interrupt check
// and the foreground: a signal may have gone to another thread.
const int look_again_ms = 200;

// The modes that a fatal signal puts back: those the terminal had before the
// outermost key read set its key modes. `restore_fd` is -1 when none is due;
// it is set after the modes are, and cleared before they change again.
volatile sig_atomic_t restore_fd = -1;
struct termios restore_modes;
int key_mode_depth = 0;

volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
// The terminal's width when a box was last written to it: a resize between
// that write and the key read, before SIGWINCH is ours, still redraws it.
int columns_when_written = -1;

// Signals whose default action ends the process, besides the real-time ones.
const int fatal_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The fatal signals that have our handler now.
bool handled[NSIG];

// Puts the saved modes back, then ends the process as the signal does: the
// default action, raised again once the handler lets it through. Only
// async-signal-safe calls.
void on_fatal_signal(int number)
{
    int fd = restore_fd;
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp())
        tcsetattr(fd, TCSANOW, &restore_modes);
    host_raise_with_default_action(number);
}

// Calls `each` for every fatal signal.
template <typename F> void for_each_fatal_signal(F each)
{
    for (int number : fatal_signals)
        each(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; number++)
        each(number);
}

// Gives each fatal signal that has its default action our handler. The
// handler runs with the other fatal signals and the job-control ones blocked,
// so it is not stopped while it puts the modes back.
void take_fatal_signals(void)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for_each_fatal_signal([&](int number) { sigaddset(&action.sa_mask, number); });
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaddset(&action.sa_mask, SIGTTIN);
    for_each_fatal_signal([&](int number) {
        struct sigaction old;
        handled[number] = sigaction(number, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO)
                          && old.sa_handler == SIG_DFL && sigaction(number, &action, nullptr) == 0;
    });
}

// Gives back the signals taken, unless a handler of the program's replaced
// ours meanwhile.
void give_back_fatal_signals(void)
{
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for_each_fatal_signal([&](int number) {
        struct sigaction now;
        if (handled[number] && sigaction(number, nullptr, &now) == 0
            && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == on_fatal_signal)
            sigaction(number, &fallback, nullptr);
        handled[number] = false;
    });
}

bool in_foreground(int fd)
{
    return tcgetpgrp(fd) == getpgrp();
}

// Sets the key modes, `saved` keeping the terminal's own; false when the
// process is not in the foreground (the modes are then another job's) or
// the terminal has none.
bool enter_key_modes(int fd, struct termios &saved, struct termios &keys)
{
    if (!in_foreground(fd) || tcgetattr(fd, &saved) != 0)
        return false;
    keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (key_mode_depth++ == 0) {
        restore_modes = saved;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        restore_fd = fd;
        take_fatal_signals();
    }
    tcsetattr(fd, TCSANOW, &keys);
    return true;
}

void leave_key_modes(int fd, const struct termios &saved)
{
    if (in_foreground(fd))
        tcsetattr(fd, TCSANOW, &saved);
    if (--key_mode_depth == 0) {
        restore_fd = -1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        give_back_fatal_signals();
    }
}

void on_redraw_signal(int number)
{
    if (number == SIGCONT)
        continued = 1;
    else
        resized = 1;
}

// Takes SIGCONT and SIGWINCH for the redraw flags while nobody else handles
// them; `taken` says which were taken, `previous` what they had.
void take_redraw_signals(bool taken[2], struct sigaction previous[2])
{
    const int numbers[2] = {SIGCONT, SIGWINCH};
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_redraw_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; i++)
        taken[i] = sigaction(numbers[i], nullptr, &previous[i]) == 0
                   && !(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_DFL
                   && sigaction(numbers[i], &action, nullptr) == 0;
}

void give_back_redraw_signals(const bool taken[2], const struct sigaction previous[2])
{
    const int numbers[2] = {SIGCONT, SIGWINCH};
    for (int i = 0; i < 2; i++)
        if (taken[i])
            sigaction(numbers[i], &previous[i], nullptr);
}

// Blocks SIGTTIN and SIGTTOU in the calling thread while it uses the
// terminal: a process that is (or is put) in the background then gets EIO
// from a read instead of being stopped, and its writes and mode changes go
// through.
void block_job_control_signals(sigset_t &saved)
{
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTIN);
    sigaddset(&block, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
}

void restore_signals(const sigset_t &saved)
{
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// Waits for one byte of the terminal; a byte value or one of the HOST_KEY
// results other than Enter and Escape. `keys` are set again after a signal.
int wait_for_byte(int fd, bool in_key_modes, const struct termios &keys)
{
    const int waiting = INT_MIN;
    int key = waiting;
    while (key == waiting) {
        struct pollfd ready = {fd, POLLIN, 0};
        unsigned char c = 0;
        if (!in_foreground(fd)) {
            // Not the box's to show now: a background job's read would fail,
            // and a redraw would fall into another job's screen.
            key = HOST_KEY_NONE;
        } else if (continued || resized) {
            continued = resized = 0;
            key = HOST_KEY_REDRAW;
        } else if (host_interrupt_requested()) {
            key = HOST_KEY_INTERRUPTED;
        } else if (poll(&ready, 1, look_again_ms) < 0) {
            // After a signal: the shell may have set its own modes while
            // the job was stopped.
            if (errno != EINTR)
                key = HOST_KEY_NONE;
            else if (in_key_modes && in_foreground(fd))
                tcsetattr(fd, TCSANOW, &keys);
        } else if (ready.revents != 0) {
            ssize_t got = read(fd, &c, 1);
            if (got == 1)
                key = c;
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                key = HOST_KEY_NONE;  // end of input, or the terminal refuses the read
        }
    }
    return key;
}

}  // namespace

int host_terminal_columns(int fd)
{
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

bool host_terminal_write(int fd, const std::string &text)
{
    sigset_t saved;
    block_job_control_signals(saved);
    columns_when_written = host_terminal_columns(fd);
    bool written = host_write_all(fd, text);
    restore_signals(saved);
    return written;
}

int host_terminal_read_key(int fd)
{
    sigset_t signals;
    block_job_control_signals(signals);
    bool taken[2];
    struct sigaction previous[2];
    take_redraw_signals(taken, previous);
    continued = 0;
    resized = columns_when_written >= 0 && host_terminal_columns(fd) != columns_when_written;
    // The modes are changed and put back only while the process is in the
    // foreground: once it is not, the terminal's modes are another job's.
    struct termios saved, keys;
    bool raw = enter_key_modes(fd, saved, keys);
    int key = wait_for_byte(fd, raw, keys);
    if (key == 27 && raw) {
        // An escape sequence (an arrow key, say) counts as Escape: drain it.
        struct termios t = keys;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 1;
        tcsetattr(fd, TCSANOW, &t);
        unsigned char rest[16];
        while (read(fd, rest, sizeof rest) > 0) {
        }
    }
    if (raw)
        leave_key_modes(fd, saved);
    give_back_redraw_signals(taken, previous);
    restore_signals(signals);
    if (key == '\r' || key == '\n')
        return HOST_KEY_ENTER;
    if (key == 27)
        return HOST_KEY_ESCAPE;
    return key;
}
