// The local heap: LocalAlloc and LocalFree, with a count of live blocks and
// a failure switch for tests.
#ifndef KESTRUNE_PLATFORM_MEMORY_H
#define KESTRUNE_PLATFORM_MEMORY_H

#include "base/wintypes.h"

// A block of `bytes` bytes, zero-filled with LMEM_ZEROINIT, or null with the
// last-error code ERROR_NOT_ENOUGH_MEMORY.
KESTRUNE_API HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Releases a block; a null pointer does nothing. Returns null on success,
// leaving the last-error code as it was.
KESTRUNE_API HLOCAL LocalFree(HLOCAL block);

// Test support, with no device counterpart.
// Blocks obtained and not yet released, process-wide.
KESTRUNE_API long host_local_live_blocks(void);
// Makes LocalAlloc fail: after `successes` more successful calls, the next
// `failures` calls fail (a negative count: every call from then on). Both 0
// switches failures off.
KESTRUNE_API void host_local_fail(long successes, long failures);

#endif
