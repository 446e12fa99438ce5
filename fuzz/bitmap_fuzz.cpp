// libFuzzer harness for the BMP file loader, SHLoadDIBitmap: its checks of
// the file (the "BM" signature, the size the header declares) and the image
// library's BMP decoder behind them. The input is the file. A bitmap loaded
// must come from a file that starts with "BM" and is as long as it says; a
// refusal must be ERROR_BAD_FORMAT, or ERROR_NOT_ENOUGH_MEMORY for a header
// whose sizes pass the loader's cap.
//
// Headers that make the image library reserve much memory are skipped: a
// header size, a palette (the colour count of an info header, 4 bytes
// each) or an offset of the pixels past 64 KiB (the library reserves that
// much to read up to the pixels: address space, untouched until the data
// comes, which a file of at most a few KiB never brings, but a field near
// 2^32 has it ask for 4 GiB, which the sanitizer's allocator maps and
// poisons on every run), and more than 2^14 pixels (the library makes, and
// for run-length images clears, the whole image as soon as it has read the
// header). The size of an image says nothing new about the checks; such
// allocations would only cost each run its time.
#include "base/errors.h"
#include "base/handles.h"
#include "memory_file.h"
#include "shell/shell.h"

#include <cstdint>
#include <cstdlib>

namespace {

uint32_t little(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; k--)
        v = v << 8 | p[k];
    return v;
}

// Whether the header asks for more memory than a run should cost.
bool too_big(const uint8_t *data, size_t size)
{
    if (size < 18)
        return false;
    uint32_t header = little(data + 14, 4);
    if (header > 65536 || little(data + 10, 4) > 65536)
        return true;
    if (header >= 40 && size >= 50 && little(data + 46, 4) > 65536 / 4)
        return true;
    if (size < 26)
        return false;
    uint64_t pixels;
    if (header == 12) {
        pixels = uint64_t(little(data + 18, 2)) * little(data + 20, 2);
    } else {
        int64_t width = static_cast<int32_t>(little(data + 18, 4));
        int64_t height = static_cast<int32_t>(little(data + 22, 4));
        pixels = static_cast<uint64_t>(width < 0 ? -width : width)
                 * static_cast<uint64_t>(height < 0 ? -height : height);
    }
    return pixels > (1u << 14);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (too_big(data, size))
        return 0;
    SetLastError(0);
    HBITMAP bitmap = SHLoadDIBitmap(memory_file(data, size));
    if (bitmap != 0) {
        uint64_t declared = size >= 6 ? (data[2] | data[3] << 8 | data[4] << 16
                                         | static_cast<uint64_t>(data[5]) << 24)
                                      : 0;
        if (size < 2 || data[0] != 'B' || data[1] != 'M' || size < declared || !DeleteObject(bitmap))
            std::abort();
    } else if (GetLastError() != ERROR_BAD_FORMAT && GetLastError() != ERROR_NOT_ENOUGH_MEMORY) {
        std::abort();
    }
    return 0;
}
