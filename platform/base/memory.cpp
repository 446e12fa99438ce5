// The local heap over the C library's allocator. Each block carries a small
// header so that LocalFree can check it and the live count stays exact.
#include "base/memory.h"

#include "base/errors.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t block_magic = 0x4b4c4d42;  // "KLMB"

struct block_header {
    uint32_t magic;
    uint32_t flags;
    size_t bytes;
};

// Keeps the payload aligned as malloc's own blocks are.
const size_t header_size = (sizeof(block_header) + alignof(std::max_align_t) - 1)
                           / alignof(std::max_align_t) * alignof(std::max_align_t);

std::atomic<long> live_blocks{0};
std::atomic<long> fail_skip{0};
std::atomic<long> fail_count{0};

bool should_fail()
{
    if (fail_count.load() == 0)
        return false;
    if (fail_skip.load() > 0) {
        fail_skip--;
        return false;
    }
    if (fail_count.load() > 0)
        fail_count--;
    return true;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    if (should_fail() || bytes > SIZE_MAX - header_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    char *raw = static_cast<char *>(std::malloc(header_size + bytes));
    if (raw == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block_header header = {block_magic, flags, bytes};
    std::memcpy(raw, &header, sizeof header);
    if (flags & LMEM_ZEROINIT)
        std::memset(raw + header_size, 0, bytes);
    live_blocks++;
    return raw + header_size;
}

HLOCAL LocalFree(HLOCAL block)
{
    if (block == nullptr)
        return nullptr;
    char *raw = static_cast<char *>(block) - header_size;
    block_header header;
    std::memcpy(&header, raw, sizeof header);
    if (header.magic != block_magic) {
        // Not a block of this heap (or one released already): refuse it, as
        // the platform does, rather than corrupt the C library's heap.
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    header.magic = 0;
    std::memcpy(raw, &header, sizeof header);
    std::free(raw);
    live_blocks--;
    return nullptr;
}

long host_local_live_blocks(void)
{
    return live_blocks.load();
}

void host_local_fail(long successes, long failures)
{
    fail_skip = successes;
    fail_count = failures;
}
