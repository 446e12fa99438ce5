// The program entry of the host layer: the C run-time start-up's part. Its
// `main` (entry/main.cpp, linked into the program) sets up the
// Python runtime's home and module path, registers the program's resources
// under its instance handle, turns the process's arguments into the wide
// command line that the device would pass, calls the program's WinMain and
// ends the process with the exit status that WinMain's result stands for.
#ifndef KESTRUNE_PLATFORM_ENTRY_H
#define KESTRUNE_PLATFORM_ENTRY_H

#include "wintypes.h"

#include <string>

// The program's instance handle: a fixed value that the host's resource
// functions accept once the entry has registered the program's resources.
#define HOST_PROGRAM_INSTANCE 0x00010000u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// The program's own entry function, which the entry calls.
extern "C" int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

// The command line for the arguments argv[1] to argv[argc - 1], joined by
// blanks. An argument that is empty, holds a blank or a tab, or starts with a
// quote is put in double quotes, or in single quotes when it holds a double
// quote. False, with `error` saying why, for an argument that no quoting can
// carry (one that needs quotes and holds both kinds), or when memory runs out.
bool host_command_line(int argc, char **argv, std::u16string &line, std::string &error);

// The process's exit status for WinMain's result: WinMain returns 1 for
// success and 0 for failure, the process 0 for success and 1 otherwise, so
// a failed run never looks like success to a shell.
KESTRUNE_API int host_exit_status(int winmain_result);

#endif
