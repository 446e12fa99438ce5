// The device's screen: a handheld's, 240 x 320 pixels with a 26-pixel bar across
// the top, so the work area (SPI_GETWORKAREA) is (0, 26)-(240, 320) (the
// device's geometry, geometry.h); its metrics and the system cursors.
#ifndef KESTRUNE_PLATFORM_SCREEN_H
#define KESTRUNE_PLATFORM_SCREEN_H

#include "base/wintypes.h"
#include "host/window/geometry.h"
#include "user/resources.h"
#include "user/windows.h"

// System parameters and metrics.
#define SPI_GETWORKAREA 48
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// System cursors.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)

// SPI_GETWORKAREA only; anything else fails with ERROR_INVALID_PARAMETER.
KESTRUNE_API BOOL SystemParametersInfoW(UINT action, UINT param, void *value, UINT win_ini);
// 0 for an index this layer does not know, with no last-error code, as on the
// platform.
KESTRUNE_API int GetSystemMetrics(int index);
// Only the system cursors (IDC_ARROW ... ) exist in this layer; any other name
// fails with ERROR_RESOURCE_NAME_NOT_FOUND. Each has one handle, made when
// first loaded.
KESTRUNE_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
KESTRUNE_API HCURSOR SetCursor(HCURSOR cursor);

// No device counterpart: the cursor that SetCursor last set (0 at start).
KESTRUNE_API HCURSOR host_current_cursor(void);

#endif
