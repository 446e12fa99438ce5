// The launcher's program entry: the C run-time start-up's part. Its `main`
// (main.cpp, linked into the program) sets up the Python runtime's home and
// module path, registers the program's resources under its instance handle,
// turns the process's arguments into the wide command line that the device
// would pass, calls the program's WinMain and ends the process with the exit
// status that WinMain's result stands for.
#ifndef KESTRUNE_LAUNCHER_ENTRY_H
#define KESTRUNE_LAUNCHER_ENTRY_H

#include "base/wintypes.h"

#include <string>
#include <vector>

// The program's instance handle: a fixed value that the host layer's
// resource functions accept once the entry has registered the program's resources.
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
bool kestrune_command_line(int argc, char **argv, std::u16string &line, std::string &error);

// The process's exit status for WinMain's result: WinMain returns 1 for
// success and 0 for failure, the process 0 for success and 1 otherwise, so
// a failed run never looks like success to a shell (see
// kestrune_failure_status).
int kestrune_exit_status(int winmain_result);
// The process's status for a failed run (WinMain's 0): 1, or python's 2 for
// a script that could not be opened, as the start-up sets it.
extern int kestrune_failure_status;

// Whether standard output or standard error is a pipe or socket whose
// reader has gone, so that every write to it fails with EPIPE.
bool kestrune_standard_stream_broken(void);
// Ends the process as the signal `number` ends a program that does not
// handle it (a shell then reports the status 128 + number): the C streams
// flushed, then host_raise_with_default_action.
__attribute__((noreturn)) void kestrune_end_by_signal(int number);

// python2.7's own options before what runs (-u, -E, -O, -W arg, ...), taken
// from argv[1] on as python's getopt takes them: in clusters (-uO), a value
// joined or as the next argument (-Wignore, -W ignore), up to the first
// argument that is no option, "-", "--", or a long option other than the
// run options --debug and --device, which pass on and are read by the
// shell module; -c and -m end the options, their value passed on as the
// next word. The options that act at the runtime's start-up set its flags
// (Py_OptimizeFlag, ...; -W adds a warning option, -u unbuffers the C
// streams, as python does before it starts the runtime); -h and -V pass on
// as -h and -V. The words left for the command line go to `rest`, argv[0]
// first. False with `error` (the line to print, without "kestrune: ") for
// an unknown option or a missing value, which ends the run with status 2.
// PYTHONUNBUFFERED and PYTHONWARNINGS are read here too, as python reads
// them, unless -E.
bool kestrune_take_python_options(int argc, char **argv, std::vector<char *> &rest, std::string &error);

// What the program sets up in the runtime once it has started (called by
// WinMain after the runtime's initialisation): the module folder on
// sys.path where the runtime left it out (under -E or -S), and
// sys.executable naming the program itself, which runs a child as this run
// runs. Empty (as for a WinMain called by a test) sets nothing.
extern std::string kestrune_module_folder;
extern std::string kestrune_program_file;
void kestrune_runtime_started(void);

#endif
