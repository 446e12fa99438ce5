// The launcher kestrune: start-up and dispatch, and the error report dialog.
#ifndef KESTRUNE_LAUNCHER_KESTRUNE_H
#define KESTRUNE_LAUNCHER_KESTRUNE_H

#include <Python.h>

#include "base/text.h"
#include "launcher/entry/entry.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user/resources.h"
#include "user/screen.h"
#include "user/wsprintf.h"

// The instance handle that WinMain received; the error report finds its
// dialog template through it.
extern HINSTANCE program_instance;

// The vector's own room: the empty entry 0 and 47 arguments. A longer
// command line moves the vector into a larger block (see split_command_line).
#define ARGUMENT_VECTOR_ROOM 48

// Converts the command line into one narrow block that lives until the
// process ends, and splits it into *vector: entry 0 is "", the arguments
// follow. *vector starts as the caller's array of ARGUMENT_VECTOR_ROOM
// entries; when more are needed it is replaced by a malloc block that holds
// them all, which the caller frees. Stores the number of entries in *count
// and returns it; -1 when memory runs out (nothing is stored then).
int split_command_line(LPCWSTR command_line, int *count, char ***vector);
// The splitting itself, over converted text that it ends arguments in
// (split_command_line's second half; the vector as there).
int split_converted_line(char *text, int *count, char ***vector);

// The device language check of a script before a /shell run, as the
// setting KESTRUNE_CHECK asks: 1 when the script must not run (findings
// printed to stderr), else 0.
int kestrune_check_script(const char *script);

// The setting KESTRUNE_PROFILE, read once (a bad value warns once):
// 1 for "device", 0 for "desktop" (the default).
int kestrune_device_profile(void);
// Sets up the imports of a /shell run's script: kestsource's hook, which
// reads the script's own modules as the device does, or under the device
// profile kestprofile's guards. 0, or -1 with the error set.
int kestrune_prepare_imports(const char *script);
// Runs the script's source from its open stream in `globals`, read as the
// device reads it (compiled by kestprofile under the device profile): the
// result, or null with the error set.
PyObject *kestrune_run_source(FILE *stream, const char *script, PyObject *globals);
// Leaves the frames of kestsource's import hook and of kestprofile's guards
// out of the pending exception's traceback: the report and stderr show the
// script's frames, as the runtime's own importer leaves none of its own.
// Under the device profile a string exception becomes its string and value,
// as 2.2 raises it.
void kestrune_trim_traceback(void);

// The /shell run's pieces that the module _kestrune shares (startup.cpp).
// Runs the script file in the __main__ module with its uncaught exception
// still pending afterwards, printed as a /shell run prints it; 1 when it
// failed.
int kestrune_run_script(char *script);
// A script that cannot be opened: the reason on stderr, python's status 2,
// and the open-failure ValueError set.
void kestrune_report_open_failure(const char *script, int error_number);
// Whether the report of a failure is drawn on the terminal that stderr is.
bool kestrune_report_on_terminal(void);
// Adds the module _kestrune, the launcher's functions for the shell module
// (shellrun.cpp), to sys.modules; a failure is cleared.
void kestrune_add_shell_functions(void);

// Shows the error report for an exception triple (each piece may be null).
// 0 when the dialog ended with IDCANCEL, -1 otherwise.
int show_error_report(PyObject *type, PyObject *value, PyObject *traceback);
char *render_traceback(PyObject *traceback);
char *expand_newlines(const char *text);
INT_PTR error_report_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void fit_dialog_to_work_area(HWND dialog, HWND edit);

#endif
