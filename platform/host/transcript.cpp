// Appends records to the transcript, opened once for the run, each record
// whole under a lock that every writer of the file takes, and writes the
// JSON strings they hold (transcript.h).
#include "host/transcript.h"

#include "host/monotonic.h"
#include "host/settings.h"
#include "host/warning.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

std::mutex transcript_lock;
// The transcript as opened: its path and descriptor (-1: none), whether it
// is a FIFO, and what has been said about it.
std::string opened_path;
int transcript_fd = -1;
pid_t opened_by = 0;
bool transcript_fifo = false;
bool transcript_warned = false;
bool transcript_write_warned = false;
// A FIFO whose reader stopped reading is not waited for again.
bool transcript_stalled = false;
// A record left unfinished where it could not be taken back: the next one
// starts on a line of its own.
bool transcript_torn = false;

// How long a FIFO's reader may leave a transcript record untaken, and how
// long another writer may hold the lock.
const int record_wait_ms = 5000;

// SIGPIPE and SIGXFSZ blocked while a record is written, so a FIFO whose
// reader went or a file past the process's size limit fails the write
// (EPIPE, EFBIG) instead of ending the run; a signal the write raised is
// taken back before they are unblocked.
struct write_signals {
    sigset_t saved;
    sigset_t pending_before;
};

void block_write_signals(write_signals &s)
{
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGPIPE);
    sigaddset(&quiet, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &quiet, &s.saved);
    sigpending(&s.pending_before);
}

void unblock_write_signals(write_signals &s)
{
    sigset_t pending;
    sigpending(&pending);
    for (int signal_number : {SIGPIPE, SIGXFSZ}) {
        if (sigismember(&pending, signal_number) && !sigismember(&s.pending_before, signal_number)
            && !sigismember(&s.saved, signal_number)) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal_number);
            struct timespec now = {0, 0};
            sigtimedwait(&one, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &s.saved, nullptr);
}

// Takes the lock on the transcript that every kestrune writing to it takes
// for each record, waiting at most record_wait_ms for another writer.
bool lock_transcript(int fd, std::string &reason)
{
    long long deadline = host_monotonic_ms() + record_wait_ms;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks: the record is still written in
            // one write.
            return true;
        }
        if (host_monotonic_ms() >= deadline) {
            reason = "another writer held it for " + std::to_string(record_wait_ms / 1000)
                     + " seconds";
            return false;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Writes `line` whole to the transcript, under its lock; false with the
// reason when it cannot (`stalled` when a FIFO's reader took nothing for
// record_wait_ms). A file or device takes the write as usual; a FIFO is
// written without blocking, so a reader that stops reading holds the run at
// most record_wait_ms. A record a file takes only in part (a full disk, the
// size limit) is cut off again, so the next record starts where it began.
bool write_record(int fd, bool fifo, const std::string &line, std::string &reason, bool &stalled)
{
    if (!lock_transcript(fd, reason))
        return false;
    off_t start = fifo ? -1 : lseek(fd, 0, SEEK_END);
    write_signals signals;
    block_write_signals(signals);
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
    unblock_write_signals(signals);
    if (error != 0 && done > 0 && !(start >= 0 && ftruncate(fd, start) == 0))
        transcript_torn = true;
    flock(fd, LOCK_UN);
    if (error != 0 && reason.empty())
        reason = std::strerror(error);
    return error == 0;
}

// The transcript's descriptor for `path`, opened at the first record and
// again only when the path names another file than the one open (it was
// set anew, or the file was removed or replaced) or the process is a fork
// of the one that opened it (which needs a lock of its own): a FIFO's
// reader sees the whole run as one stream. -1 when it cannot be opened,
// said once; the open is tried again at the next record.
int transcript_for(const char *path)
{
    struct stat now, held;
    if (transcript_fd >= 0
        && (opened_path != path || opened_by != getpid() || stat(path, &now) != 0
            || fstat(transcript_fd, &held) != 0 || now.st_dev != held.st_dev
            || now.st_ino != held.st_ino)) {
        close(transcript_fd);
        transcript_fd = -1;
    }
    if (transcript_fd >= 0)
        return transcript_fd;
    opened_path = path;
    opened_by = getpid();
    transcript_torn = false;
    // Opened without blocking: a FIFO that nobody reads fails at once with
    // ENXIO instead of holding the run until a reader comes.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        int error = errno;
        if (!transcript_warned)
            host_warning("KESTRUNE_TRANSCRIPT='" + std::string(path) + "' cannot be opened: "
                         + (error == ENXIO ? std::string("it is a FIFO that nobody reads")
                                           : std::string(std::strerror(error)))
                         + "; boxes and dialogs are not recorded");
        transcript_warned = true;
        return -1;
    }
    struct stat kind;
    transcript_fifo = fstat(fd, &kind) == 0 && S_ISFIFO(kind.st_mode);
    int flags = fcntl(fd, F_GETFL);
    if (!transcript_fifo && flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    transcript_fd = fd;
    return fd;
}

}  // namespace

void host_display_record(const std::string &json_object)
{
    const char *path = host_setting_transcript();
    if (path == nullptr)
        return;
    std::lock_guard<std::mutex> guard(transcript_lock);
    int fd = transcript_stalled ? -1 : transcript_for(path);
    if (fd < 0)
        return;
    std::string reason;
    bool stalled = false;
    std::string line = (transcript_torn ? "\n" : "") + json_object + "\n";
    if (write_record(fd, transcript_fifo, line, reason, stalled)) {
        transcript_torn = false;
    } else {
        if (stalled)
            transcript_stalled = true;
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
