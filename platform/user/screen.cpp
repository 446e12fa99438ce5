// Screen metrics and cursors of the device's screen.
#include "user/screen.h"

#include "base/errors.h"
#include "base/handles.h"

namespace {

const WORD first_cursor = 32512, last_cursor = 32651;

HCURSOR current_cursor = 0;
// A handle per system cursor, made when first loaded and kept (the payload
// is the cursor's id).
HCURSOR cursors[last_cursor - first_cursor + 1];

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT, void *value, UINT)
{
    if (action != SPI_GETWORKAREA || value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT *>(value) =
        RECT{0, DEVICE_BAR_HEIGHT, DEVICE_SCREEN_WIDTH, DEVICE_SCREEN_HEIGHT};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return DEVICE_SCREEN_WIDTH;
    case SM_CYSCREEN: return DEVICE_SCREEN_HEIGHT;
    default: return 0;
    }
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Only the system cursors exist in this layer.
    if (instance != 0 || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (id < first_cursor || id > last_cursor) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    HCURSOR &cursor = cursors[id - first_cursor];
    if (cursor == 0)
        cursor = host_handle_new(HOST_HANDLE_CURSOR, reinterpret_cast<void *>(static_cast<uintptr_t>(id)),
                                 nullptr);
    return cursor;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    return previous;
}

HCURSOR host_current_cursor(void)
{
    return current_cursor;
}
