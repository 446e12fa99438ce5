// Appends records to the transcript, a file or a FIFO opened for each
// record, and writes the JSON strings they hold (transcript.h).
#include "host/transcript.h"

#include "host/monotonic.h"
#include "host/warning.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex transcript_lock;
bool transcript_warned = false;
bool transcript_write_warned = false;
std::atomic<bool> transcript_stalled{false};

// How long a FIFO's reader may leave a transcript record untaken.
const int record_wait_ms = 5000;

// Writes a transcript record whole to `fd`, opened without blocking, and
// closes it; false with the reason when it cannot (`stalled` when a FIFO's
// reader took nothing for record_wait_ms). A file or device takes
// the write as usual (the descriptor is made blocking again); a FIFO stays
// non-blocking, so a reader that stops reading holds the run at most
// record_wait_ms.
bool write_record(int fd, const std::string &line, std::string &reason, bool &stalled)
{
    struct stat kind;
    bool fifo = fstat(fd, &kind) == 0 && S_ISFIFO(kind.st_mode);
    int flags = fcntl(fd, F_GETFL);
    if (!fifo && flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    long long deadline = host_monotonic_ms() + record_wait_ms;
    size_t done = 0;
    int error = 0;
    while (done < line.size() && error == 0) {
        ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            long long left = deadline - host_monotonic_ms();
            struct pollfd room = {fd, POLLOUT, 0};
            if (left <= 0)
                reason = "its reader took no record for " + std::to_string(record_wait_ms / 1000)
                         + " seconds";
            else
                poll(&room, 1, static_cast<int>(left));
            stalled = left <= 0;
            error = stalled ? ETIMEDOUT : 0;
        } else if (n == 0 || errno != EINTR) {
            error = n == 0 ? EIO : errno;
        }
    }
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0 && reason.empty())
        reason = std::strerror(error);
    return error == 0;
}

}  // namespace

void host_display_record(const std::string &json_object)
{
    const char *path = std::getenv("KESTRUNE_TRANSCRIPT");
    if (path == nullptr || *path == 0 || transcript_stalled.load())
        return;
    // Opened without blocking: a FIFO that nobody reads fails at once with
    // ENXIO instead of holding the run until a reader comes.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        int error = errno;
        std::lock_guard<std::mutex> guard(transcript_lock);
        if (!transcript_warned)
            host_warning("KESTRUNE_TRANSCRIPT='" + std::string(path) + "' cannot be opened: "
                         + (error == ENXIO ? std::string("it is a FIFO that nobody reads")
                                           : std::string(std::strerror(error)))
                         + "; boxes and dialogs are not recorded");
        transcript_warned = true;
        return;
    }
    std::string reason;
    bool stalled = false;
    if (!write_record(fd, json_object + "\n", reason, stalled)) {
        // A reader that stopped reading is not waited for again.
        if (stalled)
            transcript_stalled.store(true);
        std::lock_guard<std::mutex> guard(transcript_lock);
        if (!transcript_write_warned)
            host_warning("KESTRUNE_TRANSCRIPT='" + std::string(path) + "' cannot be written: "
                         + reason + "; boxes and dialogs go unrecorded while it fails");
        transcript_write_warned = true;
    }
}

void host_json_string(std::string &out, const std::string &utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}
