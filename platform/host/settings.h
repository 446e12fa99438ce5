// The settings: the environment variables of the host layer and the
// launcher (KESTRUNE_DISPLAY, KESTRUNE_CHECK, ...), each read and parsed
// here alone; what each means is documented in
// docs/kestrune.md#host-settings. The device has none of them.
//
// A setting is one word of a list, a whole number within bounds, or a path
// (or text). Unset or empty is the default. A value that does not parse gives
// one warning of one form and the default:
//   kestrune: NAME='VALUE' is not WHAT; using DEFAULT
// Each function reads the environment when called; a caller that must read
// a setting once keeps what it returned.
//
// The settings of base/, below this layer (KESTRUNE_SYSFS_ROOT, power.cpp),
// are read there.
#ifndef KESTRUNE_PLATFORM_SETTINGS_H
#define KESTRUNE_PLATFORM_SETTINGS_H

#include "base/wintypes.h"

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

// KESTRUNE_DISPLAY: where boxes go.
enum host_display_mode {
    HOST_DISPLAY_AUTO,
    HOST_DISPLAY_WINDOW,
    HOST_DISPLAY_TERMINAL,
    HOST_DISPLAY_NONE,
};
host_display_mode host_setting_display(void);
// KESTRUNE_SCALE: the whole factor 1 to 8 by which a dialog window draws a
// device pixel; 0 lets the window library choose.
int host_setting_scale(void);
// KESTRUNE_DISPLAY_WAIT: the seconds, 1 to 3600 (5), that opening the
// desktop's display may take.
int host_setting_display_wait(void);
// KESTRUNE_TRANSCRIPT: the transcript's path, null for none.
const char *host_setting_transcript(void);
// KESTRUNE_ANSWERS: the scripted answers as given, null for none.
const char *host_setting_answers(void);

#pragma GCC visibility pop

// The launcher's, which reads them before a /shell run.

// KESTRUNE_CHECK: the device language check before a /shell run.
enum host_check_mode { HOST_CHECK_OFF, HOST_CHECK_WARN, HOST_CHECK_ERROR };
host_check_mode host_setting_check(void);
// KESTRUNE_PROFILE: true for "device", false for "desktop".
bool host_setting_device_profile(void);

#endif
