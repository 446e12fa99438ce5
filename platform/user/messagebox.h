// Message boxes and the beep, where the display sends them (display.h).
//
// Each box appends one transcript record, a JSON object on one line:
//   {"kind":"messagebox","owner":N,"caption":"...","text":"...","style":N,
//    "buttons":["OK","Cancel"],"default":N,"result":N,
//    "shown":"window"|"terminal"|"script"|"stderr"}
// "buttons" are the labels in order, "default" the id that Enter gives,
// "result" the id returned (0: not shown). "shown" tells where the box went:
// "script" when a KESTRUNE_ANSWERS answer closed it, "window" when the user
// answered it in a window on the desktop, "terminal" when on the controlling
// terminal, "stderr" when there was none of these. On the terminal and on
// stderr the text is broken into lines of at most 72 characters at blanks;
// on the terminal the frame and every line in it also fit the terminal's
// width, read each time the box is drawn (again when the terminal is
// resized or the job comes back to the foreground while the box waits).
// MessageBeep appends {"kind":"beep","type":N} (N unsigned).
//
// A scripted answer is a button id ("2"), a button label in any case
// ("cancel"), "enter" (the default button) or "escape" (Cancel where the box
// has one, OK on an OK box). An answer that fits no button of the box makes it
// report 0, as a box that could not be shown; one that is no id, key or label
// of any message box is also reported on stderr (host/answers.h).
#ifndef KESTRUNE_PLATFORM_MESSAGEBOX_H
#define KESTRUNE_PLATFORM_MESSAGEBOX_H

#include "base/wintypes.h"
#include "user/winstyles.h"

#define MB_OK 0x0
#define MB_OKCANCEL 0x1
#define MB_ABORTRETRYIGNORE 0x2
#define MB_YESNOCANCEL 0x3
#define MB_YESNO 0x4
#define MB_RETRYCANCEL 0x5
#define MB_TYPEMASK 0xF
#define MB_ICONHAND 0x10
#define MB_ICONQUESTION 0x20
#define MB_ICONEXCLAMATION 0x30
#define MB_ICONASTERISK 0x40
#define MB_ICONMASK 0xF0
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x000
#define MB_DEFBUTTON2 0x100
#define MB_DEFBUTTON3 0x200
#define MB_DEFMASK 0xF00

// The button ids (IDOK ... IDNO) are in winstyles.h.

// Shows the box and returns the id of the button that closed it, or 0 when
// it could not be shown (with the last-error code set: ERROR_INVALID_PARAMETER
// for an unknown button style, ERROR_NOT_READY without terminal or answer,
// ERROR_CANCELLED when an answer fits no button, the terminal closed, the
// process left the terminal's foreground while the box waited, or the
// interrupt check ended the wait (terminal.h)).
KESTRUNE_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
// The desktop's bell when boxes are shown as windows, else the bell on the
// controlling terminal when a box would use it; always succeeds.
KESTRUNE_API BOOL MessageBeep(UINT type);

#endif
