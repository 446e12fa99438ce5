// Loads the window presentation (libkestwindow.so, beside this library) the
// first time a box is to be shown in a window, and reads KESTRUNE_SCALE.
#include "presentation.h"

#include "display.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

// Recursive: the interrupt check may run a signal handler that shows a box
// while one waits.
std::recursive_mutex window_lock;
bool tried = false;
const kestwindow_api *api = nullptr;

// KESTRUNE_SCALE: a whole number from 1 to 8; unset or empty (0) lets the
// library choose what suits the desktop. Any other value is reported and
// taken as unset.
int scale_setting(void)
{
    const char *setting = std::getenv("KESTRUNE_SCALE");
    int scale = 0;
    if (setting != nullptr && setting[0] >= '1' && setting[0] <= '8' && setting[1] == 0)
        scale = setting[0] - '0';
    else if (setting != nullptr && *setting != 0)
        host_warning("KESTRUNE_SCALE='" + std::string(setting)
                     + "' is not a whole number from 1 to 8; using the desktop's scale");
    return scale;
}

// The host's interrupt check, as the library calls it.
int window_interrupted(void)
{
    return host_interrupt_requested() ? 1 : 0;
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
bool load(std::string &reason)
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
        char why[256] = "";
        if (library == nullptr) {
            const char *error = dlerror();
            reason = error != nullptr ? error : path + " cannot be loaded";
        } else if (found == nullptr || found->version != KESTWINDOW_VERSION) {
            reason = path + " is not this version's window library";
            found = nullptr;
        } else if (!found->open(scale_setting(), why, sizeof why)) {
            reason = why;
            found = nullptr;
        } else {
            found->set_interrupt_check(window_interrupted);
        }
    }
    api = found;
    return api != nullptr;
}

}  // namespace

bool host_window_open(bool asked)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (!tried) {
        tried = true;
        std::string reason;
        if (!load(reason) && asked)
            host_warning("KESTRUNE_DISPLAY='window' cannot open a window: " + reason
                         + "; boxes go to the terminal or to stderr");
    }
    return api != nullptr;
}

int host_window_message_box(const kestwindow_box &box)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    return api != nullptr ? api->message_box(&box) : 0;
}

int host_window_dialog_input(long key, const kestwindow_dialog &dialog, int &id)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    id = 0;
    return api != nullptr ? api->dialog_input(key, &dialog, &id) : KESTWINDOW_INPUT_ESCAPE;
}

void host_window_dialog_close(long key)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (api != nullptr)
        api->dialog_close(key);
}

void host_window_beep(void)
{
    std::lock_guard<std::recursive_mutex> guard(window_lock);
    if (api != nullptr)
        api->beep();
}
