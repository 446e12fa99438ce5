// What ends a wait for the user: a program that handles signals itself (the
// embedded runtime, whose SIGINT handler raises KeyboardInterrupt) names a
// check that boxes call while they wait, on the terminal or as a window,
// after a signal and a few times a second. Nonzero ends the wait: the box
// goes away, its answer is not taken (a message box reports 0 with
// ERROR_CANCELLED, a dialog ends with -1), and what the check left pending
// (the runtime's exception) is the caller's. Null (the default) lets boxes
// wait until answered. Called on the thread that shows the box.
//
// The runtime's own PyErr_CheckSignals is such a check as it stands (it runs
// the handlers of the signals that arrived and returns -1 when one raised):
// the launcher and halvern name it.
#ifndef KESTRUNE_PLATFORM_INTERRUPT_H
#define KESTRUNE_PLATFORM_INTERRUPT_H

#include "base/wintypes.h"

typedef int (*host_interrupt_check)(void);
KESTRUNE_API void host_set_interrupt_check(host_interrupt_check check);
// Runs the check; true when the wait at hand is to end.
bool host_interrupt_requested(void);

#endif
