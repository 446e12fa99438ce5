// The message box as text: drawn in a frame on the terminal, where its keys
// answer it, or on stderr (messageboxparts.h).
#include "user/messageboxparts.h"

#include "host/fileio.h"
#include "host/safetext.h"
#include "host/terminal.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>
#include <vector>

namespace {

const size_t text_columns = 72;

size_t columns(const std::string &utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            n++;
    return n;
}

// The byte index of the character `count` characters on from `at` in
// text[at, end), or `end` when the text ends first.
size_t skip_characters(const std::string &text, size_t at, size_t end, size_t count)
{
    for (size_t seen = 0; at < end; at++) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return at;
}

// Lines of at most `width` characters: a longer line is broken at its last
// blank that leaves a line of at most that many (the blank goes), or, in a
// word longer than a line, after `width` characters. One pass over the
// text: each cut looks at most one line's width ahead and back.
std::vector<std::string> box_lines(const std::string &text, size_t width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t at = start;
        for (;;) {
            size_t cut = skip_characters(text, at, end, width);
            if (cut >= end)
                break;
            size_t blank = cut;
            while (blank > at && text[blank] != ' ')
                blank--;
            if (blank > at) {
                lines.push_back(text.substr(at, blank - at));
                at = blank + 1;
            } else {
                lines.push_back(text.substr(at, cut - at));
                at = cut;
            }
        }
        lines.push_back(text.substr(at, end - at));
        if (last)
            break;
        start = end + 1;
    }
    return lines;
}

// The word the box's title shows for its icon, after the caption; null for
// none.
const char *icon_word(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONEXCLAMATION: return "Warning";
    case MB_ICONASTERISK: return "Information";
    default: return nullptr;
    }
}

// The keys the box takes, as a line under it; broken at blanks to fit a
// terminal of `terminal_columns` (0: not broken).
std::string key_help(const button_set &set, int default_id, size_t terminal_columns)
{
    std::string help = "Press";
    for (size_t i = 0; i < set.count; i++)
        help += std::string(i ? ", " : " ") + set.buttons[i].label[0] + " for "
                + set.buttons[i].label;
    for (size_t i = 0; i < set.count; i++)
        if (set.buttons[i].id == default_id)
            help += std::string("; Enter for ") + set.buttons[i].label;
    int escape = escape_result(set);
    for (size_t i = 0; i < set.count; i++)
        if (set.buttons[i].id == escape)
            help += std::string("; Esc for ") + set.buttons[i].label;
    help += ".";
    std::string out;
    for (const std::string &line :
         box_lines(help, terminal_columns > 0 ? terminal_columns : std::string::npos))
        out += line + "\n";
    return out;
}

// The id of the button that the keys choose; 0 at the end of input or when
// the wait is interrupted, HOST_KEY_REDRAW when the box is to be drawn again.
int read_choice(int fd, const button_set &set, int default_id)
{
    for (;;) {
        int key = host_terminal_read_key(fd);
        if (key == HOST_KEY_NONE || key == HOST_KEY_INTERRUPTED)
            return 0;
        if (key == HOST_KEY_REDRAW)
            return HOST_KEY_REDRAW;
        if (key == HOST_KEY_ENTER)
            return default_id;
        if (key == HOST_KEY_ESCAPE) {
            int escape = escape_result(set);
            if (escape != 0)
                return escape;
            continue;
        }
        for (size_t i = 0; i < set.count; i++)
            if (key >= 0 && key < 128
                && std::tolower(key) == std::tolower(set.buttons[i].label[0]))
                return set.buttons[i].id;
    }
}

// The box as text. `terminal_columns` is the width of the terminal it is
// drawn on, 0 for none: the frame and every line in it (caption, text and
// buttons) then fit that width, text lines at most text_columns as always.
std::string draw_box(const std::string &caption, const std::string &text, UINT style,
                     const button_set &set, int default_id, size_t terminal_columns)
{
    const size_t frame = 4;  // "| " and " |"
    size_t limit = std::string::npos;
    if (terminal_columns > 0)
        limit = terminal_columns > frame + 1 ? terminal_columns - frame : 1;
    std::string title = host_terminal_safe(caption);
    const char *icon = icon_word(style);
    if (icon != nullptr)
        title += std::string(" (") + icon + ")";
    std::string row;
    for (size_t i = 0; i < set.count; i++) {
        bool is_default = set.buttons[i].id == default_id;
        row += std::string(i ? "  " : "") + (is_default ? "<" : "[") + set.buttons[i].label
               + (is_default ? ">" : "]");
    }
    std::vector<std::string> titles = box_lines(title, limit);
    std::vector<std::string> lines = box_lines(host_terminal_safe(text), std::min(text_columns, limit));
    std::vector<std::string> rows = box_lines(row, limit);
    size_t width = 0;
    for (const std::vector<std::string> *part : {&titles, &lines, &rows})
        for (const std::string &line : *part)
            width = std::max(width, columns(line));
    std::string rule = "+" + std::string(width + 2, '-') + "+\n";
    std::string out;
    auto framed = [&](const std::vector<std::string> &part) {
        for (const std::string &line : part)
            out += "| " + line + std::string(width - columns(line), ' ') + " |\n";
    };
    out += rule;
    framed(titles);
    out += rule;
    framed(lines);
    framed({""});
    framed(rows);
    out += rule;
    return out;
}

}  // namespace

int terminal_choice(int fd, const std::string &caption, const std::string &text, UINT style,
                    const button_set &set, int default_id)
{
    int result = HOST_KEY_REDRAW;
    while (result == HOST_KEY_REDRAW) {
        size_t width = static_cast<size_t>(host_terminal_columns(fd));
        host_terminal_write(fd, "\n" + draw_box(caption, text, style, set, default_id, width)
                                    + key_help(set, default_id, width));
        result = read_choice(fd, set, default_id);
    }
    return result;
}


void stderr_box(const std::string &caption, const std::string &text, UINT style,
                const button_set &set, int default_id)
{
    host_write_all(STDERR_FILENO, draw_box(caption, text, style, set, default_id, 0)
                                      + "(no terminal to answer: the message box ended unanswered)\n");
}
