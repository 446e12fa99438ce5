// The local heap: LocalAlloc with the flags the host layer has (LMEM_FIXED,
// LMEM_ZEROINIT, LPTR), zero-filling, sizes from none to more than memory
// holds, and LocalFree of blocks, of null and of what is no block.
#include "oracle.h"

#include <cstring>

namespace {

// ret is 1 for a block, 0 for null: addresses differ between runs.
HLOCAL allocate(const std::string &key, UINT flags, size_t bytes)
{
    oracle_reset();
    HLOCAL block = LocalAlloc(flags, bytes);
    std::string more;
    if (block != nullptr && (flags & LMEM_ZEROINIT) != 0) {
        bool zero = true;
        for (size_t i = 0; i < bytes; i++)
            zero = zero && static_cast<unsigned char *>(block)[i] == 0;
        more = zero ? "zero-filled" : "not zero-filled";
    }
    oracle_line(key, block != nullptr, "", more);
    return block;
}

// ret is 0 when LocalFree gives null, 1 when it gives back its argument.
void release(const std::string &key, HLOCAL block)
{
    oracle_reset();
    HLOCAL left = LocalFree(block);
    oracle_line(key, left == nullptr ? 0 : left == block ? 1 : 2);
}

}  // namespace

int main()
{
    const size_t sizes[] = {0, 1, 2, 3, 7, 8, 15, 16, 64, 255, 4096, 65536, 1000000};
    const UINT flags[] = {LMEM_FIXED, LMEM_ZEROINIT};  // LPTR is LMEM_ZEROINIT
    for (UINT f : flags) {
        for (size_t size : sizes) {
            std::string key = "alloc." + oracle_hex(f, 2) + "." + std::to_string(size);
            HLOCAL block = allocate(key, f, size);
            if (block != nullptr) {
                // The whole block is the caller's to write.
                std::memset(block, 0x5A, size);
                release(key + ".free", block);
            }
        }
    }
    // A block freed and made again of the same size is zero-filled again.
    for (int round = 0; round < 3; round++) {
        HLOCAL block = allocate("again." + std::to_string(round), LPTR, 256);
        if (block != nullptr) {
            std::memset(block, 0xFF, 256);
            release("again." + std::to_string(round) + ".free", block);
        }
    }
    // More than any memory holds: null, and the code of exhausted memory.
    const size_t huge[] = {static_cast<size_t>(-1), static_cast<size_t>(-1) / 2, static_cast<size_t>(-1) - 4096,
                           static_cast<size_t>(1) << 62};
    for (size_t size : huge)
        for (UINT f : flags)
            allocate("huge." + oracle_hex(f, 2) + "." + oracle_hex(size, 16), f, size);
    release("free.null", nullptr);
    // What is no block of the heap (here, the middle of a buffer on the
    // stack) is refused and given back.
    alignas(16) char not_a_block[64] = {};
    release("free.not_a_block", not_a_block + 32);
    // Flags the host layer does not know are taken as LMEM_FIXED.
    HLOCAL odd = allocate("alloc.unknown_flag", 0x10000, 8);
    if (odd != nullptr)
        release("alloc.unknown_flag.free", odd);
    // Many blocks live at once, released in another order.
    HLOCAL blocks[64];
    int made = 0;
    for (int i = 0; i < 64; i++)
        made += (blocks[i] = LocalAlloc(LPTR, static_cast<size_t>(i) * 13 + 1)) != nullptr;
    oracle_value("many.made", std::to_string(made));
    int released = 0;
    for (int i = 0; i < 64; i += 2)
        released += blocks[i] != nullptr && LocalFree(blocks[i]) == nullptr;
    for (int i = 63; i > 0; i -= 2)
        released += blocks[i] != nullptr && LocalFree(blocks[i]) == nullptr;
    oracle_value("many.released", std::to_string(released));
    return 0;
}
