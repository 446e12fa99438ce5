// SHShowOutOfMemory: the system's out-of-memory message box.
#include "shell/shell.h"

#include "user/messagebox.h"

// Shows a fixed error box for the owner through MessageBoxW and reports whether that returned
// nonzero; the second parameter is ignored.
BOOL SHShowOutOfMemory(HWND owner, UINT)
{
    static const char16_t caption[] = u"Out of Memory";
    static const char16_t text[] = u"There is not enough memory to complete this operation. "
                                   u"Close some programs and try again.";
    return MessageBoxW(owner, text, caption, MB_OK | MB_ICONHAND) != 0;
}
