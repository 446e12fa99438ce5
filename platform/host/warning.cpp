// Writes the host layer's warnings to stderr (warning.h).
#include "host/warning.h"

#include "base/nothrow.h"
#include "host/fileio.h"
#include "host/safetext.h"

#include <unistd.h>

void host_warning(const std::string &text)
{
    // A warning that memory does not hold is not written.
    host_no_throw([&] {
        std::string line;
        for (char c : text) {
            if (c == '\n' || c == '\r')
                line += c == '\n' ? "^J" : "^M";
            else
                line += c;
        }
        host_write_all(STDERR_FILENO, "kestrune: " + host_terminal_safe(line) + "\n");
    });
}
