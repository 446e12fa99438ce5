// The host display's shared parts: settings, transcript, terminal input and
// safe terminal output.
#include "host/display.h"

#include "base/nothrow.h"
#include "host/window/presentation.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex display_lock;
bool answers_loaded = false;
std::vector<std::string> answers;
size_t next_answer = 0;
bool terminal_checked = false;
int terminal_fd = -1;
std::set<std::string> answers_warned;
bool transcript_warned = false;
bool transcript_write_warned = false;
std::atomic<bool> transcript_stalled{false};

// The values KESTRUNE_DISPLAY takes; unset or empty is "auto".
enum display_mode { DISPLAY_AUTO, DISPLAY_WINDOW, DISPLAY_TERMINAL, DISPLAY_NONE };

struct display_setting {
    const char *name;
    display_mode mode;
};

const display_setting display_settings[] = {
    {"auto", DISPLAY_AUTO},
    {"window", DISPLAY_WINDOW},
    {"terminal", DISPLAY_TERMINAL},
    {"none", DISPLAY_NONE},
};

display_mode mode = DISPLAY_AUTO;
bool mode_read = false;

// Reads KESTRUNE_DISPLAY; a value that is none of the table's names is
// reported and taken as "auto".
display_mode display_mode_setting(void)
{
    const char *setting = std::getenv("KESTRUNE_DISPLAY");
    if (setting == nullptr || *setting == 0)
        return DISPLAY_AUTO;
    std::string names;
    for (const display_setting &s : display_settings) {
        if (std::strcmp(setting, s.name) == 0)
            return s.mode;
        names += std::string(names.empty() ? "" : ", ") + s.name;
    }
    host_warning("KESTRUNE_DISPLAY='" + std::string(setting) + "' is not one of " + names
                 + "; using auto");
    return DISPLAY_AUTO;
}

// The KESTRUNE_DISPLAY setting, read once; the caller holds display_lock.
display_mode current_mode(void)
{
    if (!mode_read) {
        mode_read = true;
        mode = display_mode_setting();
    }
    return mode;
}

// Whether `fd` is the process's controlling terminal.
bool is_controlling_terminal(int fd)
{
    return isatty(fd) && tcgetsid(fd) != -1;
}

// Answers replaced by host_display_set_answers are kept, not freed: the
// texts handed out live until the process ends.
std::vector<std::vector<std::string>> retired_answers;

void split_answers(const char *setting)
{
    retired_answers.push_back(std::move(answers));
    answers.clear();
    next_answer = 0;
    if (setting != nullptr && *setting != 0) {
        std::string all(setting);
        size_t start = 0;
        for (;;) {
            size_t comma = all.find(',', start);
            answers.push_back(all.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
}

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

void host_display_set_answers(const char *setting)
{
    std::lock_guard<std::mutex> guard(display_lock);
    answers_loaded = true;
    split_answers(setting);
}

const char *host_display_next_answer(void)
{
    std::lock_guard<std::mutex> guard(display_lock);
    if (!answers_loaded) {
        answers_loaded = true;
        split_answers(std::getenv("KESTRUNE_ANSWERS"));
    }
    if (next_answer >= answers.size())
        return nullptr;
    return answers[next_answer++].c_str();
}

int host_answer_kind(const char *answer, int &id)
{
    id = 0;
    if (strcasecmp(answer, "enter") == 0)
        return HOST_ANSWER_ENTER;
    if (strcasecmp(answer, "escape") == 0)
        return HOST_ANSWER_ESCAPE;
    if (*answer == 0)
        return HOST_ANSWER_WORD;
    long value = 0;
    for (const char *p = answer; *p != 0; p++) {
        if (*p < '0' || *p > '9')
            return HOST_ANSWER_WORD;
        value = value * 10 + (*p - '0');
        if (value > 0xFFFF)
            return HOST_ANSWER_WORD;
    }
    id = static_cast<int>(value);
    return HOST_ANSWER_ID;
}

void host_display_bad_answer(const char *answer, const char *outcome)
{
    std::lock_guard<std::mutex> guard(display_lock);
    if (!answers_warned.insert(answer).second)
        return;
    host_warning("KESTRUNE_ANSWERS answer '" + std::string(answer)
                 + "' is not a button id, a key or a button word; " + outcome);
}

int host_display_terminal(void)
{
    std::lock_guard<std::mutex> guard(display_lock);
    current_mode();
    if (!terminal_checked) {
        terminal_checked = true;
        if (mode != DISPLAY_NONE) {
            int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 && isatty(fd))
                terminal_fd = fd;
            else if (fd >= 0)
                close(fd);
        }
    }
    // Checked for each box: a job moves between the foreground and the
    // background, and only the foreground may read the terminal.
    if (terminal_fd < 0 || tcgetpgrp(terminal_fd) != getpgrp())
        return -1;
    if (mode != DISPLAY_TERMINAL && !is_controlling_terminal(STDIN_FILENO)
        && !is_controlling_terminal(STDERR_FILENO))
        return -1;
    return terminal_fd;
}

bool host_display_window(void)
{
    display_mode m;
    {
        std::lock_guard<std::mutex> guard(display_lock);
        m = current_mode();
    }
    return (m == DISPLAY_AUTO || m == DISPLAY_WINDOW) && host_window_open(m == DISPLAY_WINDOW);
}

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
        std::lock_guard<std::mutex> guard(display_lock);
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
        std::lock_guard<std::mutex> guard(display_lock);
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

std::string host_terminal_safe(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;  // CR LF ends a line as LF does
        } else if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += '^';
            out += static_cast<char>(c + 0x40);
        } else if (c == 0x7F) {
            out += "^?";
        } else if (c == 0xC2 && i + 1 < utf8.size()
                   && static_cast<unsigned char>(utf8[i + 1]) >= 0x80
                   && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '?';  // a C1 control, U+0080 to U+009F
            i++;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

long long host_monotonic_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
