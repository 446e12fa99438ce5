// Raising a signal with its default action: how a handler of a fatal signal
// ends the process as the signal would have.
#ifndef KESTRUNE_PLATFORM_DEFAULTACTION_H
#define KESTRUNE_PLATFORM_DEFAULTACTION_H

// Gives the signal its default action and raises it, let through the
// calling thread's mask; returns only when that action is to go on.
// Async-signal-safe: a signal handler may end with it.
void host_raise_with_default_action(int number);

#endif
