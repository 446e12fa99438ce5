// Message boxes and the beep, where the display sends them (display.h).
// How a box is drawn and answered in each place is in docs/halvern.md
// (MessageBox) and docs/kestrune.md#where-boxes-and-dialogs-appear; the
// answers are read by host/answers.h; each box and beep appends a record to
// the transcript (docs/kestrune.md#the-transcript).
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
