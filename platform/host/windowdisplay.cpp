// Shows boxes and dialogs as windows: loads the window library
// (libkestwindow.so, beside this library) and opens the desktop's display the
// first time a box is to be shown in a window, within KESTRUNE_DISPLAY_WAIT
// seconds, and makes one call at a time into the library.
#include "host/windowdisplay.h"

#include "host/interrupt.h"
#include "host/monotonic.h"
#include "host/settings.h"
#include "host/warning.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Recursive: the interrupt check may run a signal handler that shows a box
// while one waits.
std::recursive_mutex window_lock;
bool tried = false;
const kestwindow_api *api = nullptr;

// The interrupt check (interrupt.h), as the library calls it.
int window_interrupted(void)
{
    return host_interrupt_requested() ? 1 : 0;
}

// One attempt to open the display, made on a thread of its own so that the
// run can give up waiting for it. Static: a thread given up on may still
// write here until the process ends.
struct open_attempt {
    const kestwindow_api *api;
    int scale;
    int opened;
    char why[256];
    int done[2];  // a pipe: the thread writes one byte when the open returns
};
open_attempt attempt;

void *open_on_thread(void *)
{
    attempt.opened = attempt.api->open(attempt.scale, attempt.why, sizeof attempt.why);
    char byte = 1;
    while (write(attempt.done[1], &byte, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

enum open_outcome { OPEN_DONE, OPEN_TIMED_OUT, OPEN_INTERRUPTED, OPEN_NO_THREAD };

// Waits for the byte on `fd` that says the open has returned: OPEN_DONE, or
// OPEN_TIMED_OUT after `limit` seconds, or OPEN_INTERRUPTED when a signal
// the program handles (Ctrl-C) arrives first, so the run can act on it.
open_outcome wait_for_open(int fd, int limit)
{
    open_outcome outcome = OPEN_TIMED_OUT;
    long long deadline = host_monotonic_ms() + 1000LL * limit;
    for (long long left = deadline - host_monotonic_ms(); left > 0; left = deadline - host_monotonic_ms()) {
        struct pollfd done = {fd, POLLIN, 0};
        int ready = poll(&done, 1, static_cast<int>(left));
        if (ready > 0) {
            outcome = OPEN_DONE;
            break;
        }
        if (ready < 0 && errno == EINTR) {
            outcome = OPEN_INTERRUPTED;
            break;
        }
    }
    return outcome;
}

// Opens the display through `found` on a thread of its own, waiting at most
// `limit` seconds for it. The thread blocks every signal: they stay the
// waiting thread's.
open_outcome open_with_limit(const kestwindow_api *found, int scale, int limit)
{
    open_outcome outcome = OPEN_NO_THREAD;
    attempt.api = found;
    attempt.scale = scale;
    attempt.opened = 0;
    attempt.why[0] = 0;
    bool piped = pipe2(attempt.done, O_CLOEXEC) == 0;
    bool started = false;
    pthread_t thread;
    if (piped) {
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        started = pthread_create(&thread, nullptr, open_on_thread, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    if (started)
        outcome = wait_for_open(attempt.done[0], limit);
    if (started && outcome != OPEN_DONE) {
        // Left to itself: it may stay blocked until the process ends, and
        // its pipe stays open for it.
        pthread_detach(thread);
    } else {
        if (started)
            pthread_join(thread, nullptr);
        if (piped) {
            close(attempt.done[0]);
            close(attempt.done[1]);
        }
    }
    return outcome;
}

// What the desktop session names, for a warning: "DISPLAY=':1'" and the like.
std::string session_names(void)
{
    std::string names;
    for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != 0)
            names += std::string(names.empty() ? "" : ", ") + name + "='" + value + "'";
    }
    return names;
}

bool set(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != 0;
}

// The library's path: the folder of the library this code is in.
std::string library_path(void)
{
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    std::string path = "libkestwindow.so";
    if (dladdr(reinterpret_cast<void *>(&host_window_open), &info) != 0
        && info.dli_fname != nullptr) {
        std::string self(info.dli_fname);
        size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            path = self.substr(0, slash + 1) + path;
    }
    return path;
}

// Opens the library and its display; the reason when it cannot.
bool load(std::string &reason, bool &timed_out)
{
    const kestwindow_api *found = nullptr;
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        reason = "no desktop session (DISPLAY and WAYLAND_DISPLAY are not set)";
    } else {
        std::string path = library_path();
        // The library stays loaded until the process ends: GTK cannot be
        // unloaded.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        void *symbol = library != nullptr ? dlsym(library, "kestwindow_entry") : nullptr;
        kestwindow_entry_function entry = nullptr;
        static_assert(sizeof symbol == sizeof entry, "function and object pointers differ");
        std::memcpy(&entry, &symbol, sizeof entry);
        found = entry != nullptr ? entry() : nullptr;
        if (library == nullptr) {
            const char *error = dlerror();
            reason = error != nullptr ? error : path + " cannot be loaded";
        } else if (found == nullptr || found->version != KESTWINDOW_VERSION) {
            reason = path + " is not this version's window library";
            found = nullptr;
        } else {
            // A server that accepts the connection and never answers would
            // otherwise hold the run for good.
            int limit = host_setting_display_wait();
            open_outcome outcome = open_with_limit(found, host_setting_scale(), limit);
            if (outcome == OPEN_TIMED_OUT) {
                timed_out = true;
                reason = "the desktop's display (" + session_names() + ") did not answer within "
                         + std::to_string(limit) + (limit == 1 ? " second" : " seconds");
            } else if (outcome == OPEN_INTERRUPTED) {
                reason = "opening the desktop's display was interrupted";
            } else if (outcome == OPEN_NO_THREAD) {
                reason = "no thread could be started to open the desktop's display";
            } else if (!attempt.opened) {
                reason = attempt.why;
            }
            if (outcome != OPEN_DONE || !attempt.opened)
                found = nullptr;
            else
                found->set_interrupt_check(window_interrupted);
        }
    }
    api = found;
    return api != nullptr;
}

// After a call into the library: a display it lost is given up for the run,
// with one warning that says what happened and what ended as by Escape (a
// "box" or a "dialog"; null when nothing waited).
void give_up_if_lost(const char *waiting)
{
    char why[512];
    why[0] = 0;
    if (api != nullptr && api->lost(why, sizeof why)) {
        api = nullptr;
        host_warning(std::string(why)
                     + (waiting != nullptr ? std::string("; the ") + waiting
                                                 + " ended as by the Escape key, and boxes"
                                           : std::string("; boxes"))
                     + " go to the terminal or to stderr");
    }
}

}  // namespace

bool host_window_open(bool asked)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (!tried) {
        tried = true;
        std::string reason;
        bool timed_out = false;
        // A display that does not answer is worth a word whatever was asked:
        // the user expects windows there.
        if (!load(reason, timed_out) && (asked || timed_out))
            host_warning((asked ? "KESTRUNE_DISPLAY='window' cannot open a window: "
                                : "no windows: ")
                         + reason + "; boxes go to the terminal or to stderr");
    }
    return api != nullptr;
}

int host_window_message_box(const kestwindow_box &box)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    int id = api != nullptr ? api->message_box(&box) : 0;
    give_up_if_lost("box");
    return id;
}

int host_window_dialog_input(long key, const kestwindow_dialog &dialog, int &id)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    id = 0;
    int input = api != nullptr ? api->dialog_input(key, &dialog, &id) : KESTWINDOW_INPUT_ESCAPE;
    give_up_if_lost("dialog");
    return input;
}

void host_window_dialog_close(long key)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (api != nullptr)
        api->dialog_close(key);
    give_up_if_lost(nullptr);
}

void host_window_beep(void)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (api != nullptr)
        api->beep();
    give_up_if_lost(nullptr);
}
