// Raising a signal with its default action.
#include "host/defaultaction.h"

#include <csignal>
#include <cstring>
#include <pthread.h>

// Puts the default action back, raises the signal, then unblocks it: raised inside its own
// handler, it stays pending until the unblocking delivers it.
void host_raise_with_default_action(int number)
{
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, number);
    pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
}
