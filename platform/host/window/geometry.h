// The device's geometry, in device pixels: its screen with the bar across
// the top, and a dialog's caption bar and frame. The user layer lays windows
// out by it (screen.h, dialogs.h) and the window library draws the device's
// screen by it (window.h), so the two always agree.
#ifndef KESTRUNE_PLATFORM_HOST_WINDOW_GEOMETRY_H
#define KESTRUNE_PLATFORM_HOST_WINDOW_GEOMETRY_H

// The screen, and the bar across its top: the work area is what lies below
// the bar.
#define DEVICE_SCREEN_WIDTH 240
#define DEVICE_SCREEN_HEIGHT 320
#define DEVICE_BAR_HEIGHT 26

// A dialog's caption bar, and the width of a dialog frame.
#define DEVICE_CAPTION_HEIGHT 20
#define DEVICE_DIALOG_FRAME 3

#endif
