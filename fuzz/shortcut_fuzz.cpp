// libFuzzer harness for the shortcut file reader, SHGetShortcutTarget.
//
// The first byte is the room offered (0 for the 512 units the quorvel
// module offers); when the second byte is 0xFF, the rest is repeated to a
// file of 65537 bytes, one past the reader's limit.
// The rest is the file. A target read must have the length the file
// declares and fit the room with its terminator; a refusal must say why.
#include "base/errors.h"
#include "memory_file.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int capacity = data[0] == 0 ? 512 : data[0];
    std::vector<uint8_t> file(data + 2, data + size);
    if (data[1] == 0xFF && !file.empty()) {
        size_t length = 65537;
        while (file.size() < length)
            file.insert(file.end(), file.begin(), file.end());
        file.resize(length);
    }
    // Room for exactly `capacity` units, so a write past it is caught.
    std::vector<WCHAR> buffer(static_cast<size_t>(capacity), 0xFFFF);
    SetLastError(0);
    if (SHGetShortcutTarget(memory_file(file.data(), file.size()), buffer.data(), capacity)) {
        // The reader took the digits before "#" (at most nine) as the length.
        std::string digits(file.begin(), file.begin() + static_cast<long>(std::min<size_t>(file.size(), 10)));
        unsigned long declared = std::strtoul(digits.c_str(), nullptr, 10);
        size_t length = 0;
        while (length < buffer.size() && buffer[length] != 0)
            length++;
        if (length >= buffer.size() || length != declared)
            std::abort();
    } else if (GetLastError() != ERROR_INVALID_DATA && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        std::abort();
    }
    return 0;
}
