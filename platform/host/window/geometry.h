// The device's geometry, in device pixels: its screen with the bar across
// the top, and a dialog's caption bar and frame. The user layer lays windows
// out by it (screen.h, dialogs.h) and the window library draws the device's
// screen by it (window.h), so the two always agree.
#ifndef KESTRUNE_PLATFORM_HOST_WINDOW_GEOMETRY_H
#define KESTRUNE_PLATFORM_HOST_WINDOW_GEOMETRY_H

// The screen, and the bar across its top: the work area is what lies below
// the bar.
#define HOST_SCREEN_WIDTH 240
#define HOST_SCREEN_HEIGHT 320
#define HOST_BAR_HEIGHT 26

// A dialog's caption bar, and the width of a dialog frame.
#define HOST_CAPTION_HEIGHT 20
#define HOST_DIALOG_FRAME 3

#endif
