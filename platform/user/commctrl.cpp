// The common controls library: nothing to set up on the host.
#include "commctrl.h"

void InitCommonControls(void)
{
}
