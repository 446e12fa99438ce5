// The common controls library: nothing to set up in this layer.
#include "user/commctrl.h"

void InitCommonControls(void)
{
}
