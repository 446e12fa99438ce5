// The window table of the user layer: what the window, control,
// dialog manager and dialog input files share. Not part of the platform's
// interface.
#ifndef KESTRUNE_PLATFORM_WINTABLE_H
#define KESTRUNE_PLATFORM_WINTABLE_H

#include "user/dialogs.h"

#include <string>
#include <vector>

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

// A window: the payload of its handle in the handle table.
struct host_window {
    bool is_dialog;
    HWND parent;
    WORD atom;  // ATOM_BUTTON, ATOM_EDIT, ATOM_STATIC; 0 for a dialog or a named class
    std::u16string class_name;
    DWORD style;
    int id;
    RECT rect;  // in the parent's client coordinates; screen for a dialog
    std::u16string text;
    size_t sel_start, sel_end;
    DLGPROC procedure;
    bool ended;
    INT_PTR result;
    HWND focus;
    LONG base_x, base_y;  // a dialog's base units, in pixels
    std::vector<HWND> children;
};

// windows.cpp: windows in the handle table, geometry, focus and posted
// messages.
// The live window of a handle, or null; a lookup, which leaves the
// last-error code alone.
host_window *window_of(HWND window);
// The same for a platform function that fails on a handle that names no
// window: null with ERROR_INVALID_WINDOW_HANDLE.
host_window *existing_window(HWND window);
// The dialog's control of `id`, or 0; a lookup.
HWND child_of(const host_window &dialog, int id);
// A new window, a copy of `w`: its handle, or 0 with the last-error code
// set.
HWND new_window(const host_window &w);
// Destroys a dialog and its controls, and drops the messages posted to them.
void destroy_dialog(HWND dialog);
// The width of a dialog's frame and the height of its caption bar.
LONG frame_of(DWORD style);
LONG caption_of(DWORD style);
// The screen position of a window's client area.
void client_origin(const host_window &w, LONG &x, LONG &y);
// A window's rectangle in screen coordinates.
RECT screen_rect(const host_window &w);
// The focus as last set, whether or not its window still lives.
HWND focus_window(void);
// Gives the focus back to `window` without the checks of SetFocus.
void restore_focus(HWND window);
// Sends the posted messages, in order, to the windows that still live.
void deliver_posted(void);
// WM_GETTEXT's copy of a window text into the caller's buffer.
LRESULT copy_text_out(const std::u16string &text, WPARAM room, LPARAM buffer);
// WM_SETTEXT's text (null reads as empty).
std::u16string text_in(LPARAM text);

// controls.cpp: what the system classes do with a message.
LRESULT control_message(HWND window, host_window &w, UINT message, WPARAM wparam, LPARAM lparam);

// dialogs.cpp: a dialog's own procedure, then the dialog manager's defaults.
LRESULT dialog_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// dialogsnapshot.cpp: the dialog's snapshot for the transcript.
std::string dialog_snapshot(HWND dialog);

// dialoginput.cpp: the dialog's next input, from the place the display
// chooses: the scripted answers, a window, the terminal, or the Escape key of
// an unattended run (`last` set when no further input can come): the message
// to send the dialog, WM_COMMAND with the returned wparam, or WM_CLOSE (its
// caption's close button). `input` is "interrupt" (and the command 0) when
// the wait was interrupted (terminal.h): the dialog ends without a command.
WPARAM next_command(HWND dialog, bool &shown_on_terminal, std::string &input, bool &last,
                    UINT &message);
// A button's label without its mnemonic marks, and the mnemonic letter.
std::string button_label(const std::u16string &text, char &mnemonic);
// Turns one key (a byte value or HOST_KEY_ENTER) into the command it gives:
// Enter the default button's, a mnemonic its button's, any other Cancel.
WPARAM command_for_key(HWND dialog, int key);

// dialogwindow.cpp: the dialog shown or updated as a window, and what the
// user does next in it, as next_command reports it.
WPARAM window_command(HWND dialog, std::string &input, UINT &message);
// Closes the dialog's window, when it was shown in one.
void end_display(HWND dialog);

#pragma GCC visibility pop

#endif
