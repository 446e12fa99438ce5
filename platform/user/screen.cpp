// Screen metrics and cursors of the host screen.
#include "screen.h"

#include "errors.h"

namespace {

HCURSOR current_cursor = 0;
const HANDLE cursor_base = 0x00C00000;

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT, void *value, UINT)
{
    if (action != SPI_GETWORKAREA || value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT *>(value) = RECT{0, HOST_BAR_HEIGHT, HOST_SCREEN_WIDTH, HOST_SCREEN_HEIGHT};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return HOST_SCREEN_WIDTH;
    case SM_CYSCREEN: return HOST_SCREEN_HEIGHT;
    default: return 0;
    }
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Only the system cursors exist on the host.
    if (instance != 0 || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32651) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return cursor_base + id;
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
