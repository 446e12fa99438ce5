// The common controls library.
#ifndef KESTRUNE_PLATFORM_COMMCTRL_H
#define KESTRUNE_PLATFORM_COMMCTRL_H

#include "base/wintypes.h"

// Registers the common control classes; this layer has nothing to register.
KESTRUNE_API void InitCommonControls(void);

#endif
