// The interrupt check that ends a wait for the user (interrupt.h).
#include "host/interrupt.h"

#include <atomic>

namespace {

std::atomic<host_interrupt_check> interrupt_check{nullptr};

}  // namespace

void host_set_interrupt_check(host_interrupt_check check)
{
    interrupt_check.store(check);
}

bool host_interrupt_requested(void)
{
    host_interrupt_check check = interrupt_check.load();
    return check != nullptr && check() != 0;
}
