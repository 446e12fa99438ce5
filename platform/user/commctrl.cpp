// The common controls library: nothing to set up on the host.
#include "user/commctrl.h"

void InitCommonControls(void)
{
}
