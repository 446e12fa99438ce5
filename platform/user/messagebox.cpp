// MessageBoxW and MessageBeep on the host display.
#include "user/messagebox.h"

#include "host/display.h"
#include "base/errors.h"
#include "base/nothrow.h"
#include "host/window/presentation.h"
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

struct button {
    int id;
    const char *label;
};

const button ok_buttons[] = {{IDOK, "OK"}};
const button ok_cancel_buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
const button abort_retry_ignore_buttons[] = {{IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                             {IDIGNORE, "Ignore"}};
const button yes_no_cancel_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
const button yes_no_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}};
const button retry_cancel_buttons[] = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};

struct button_set {
    const button *buttons;
    size_t count;
};

const button_set button_sets[] = {
    {ok_buttons, 1},          {ok_cancel_buttons, 2}, {abort_retry_ignore_buttons, 3},
    {yes_no_cancel_buttons, 3}, {yes_no_buttons, 2},  {retry_cancel_buttons, 2},
};

const size_t text_columns = 72;

// What the Escape key gives: Cancel where the box has it, OK on an OK box,
// nothing otherwise (0).
int escape_result(const button_set &set)
{
    for (size_t i = 0; i < set.count; i++)
        if (set.buttons[i].id == IDCANCEL)
            return IDCANCEL;
    return set.count == 1 ? IDOK : 0;
}

int answer_result(const char *answer, const button_set &set, int default_id)
{
    int id = 0;
    switch (host_answer_kind(answer, id)) {
    case HOST_ANSWER_ENTER:
        return default_id;
    case HOST_ANSWER_ESCAPE:
        return escape_result(set);
    case HOST_ANSWER_ID:
        for (size_t i = 0; i < set.count; i++)
            if (set.buttons[i].id == id)
                return id;
        return 0;
    default:
        break;
    }
    for (size_t i = 0; i < set.count; i++)
        if (strcasecmp(answer, set.buttons[i].label) == 0)
            return set.buttons[i].id;
    if (!host_messagebox_word(answer))
        host_display_bad_answer(answer, "the message box reports 0");
    return 0;
}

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

const char *icon_name(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONEXCLAMATION: return "Warning";
    case MB_ICONASTERISK: return "Information";
    default: return nullptr;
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
    const char *icon = icon_name(style);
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

int window_icon(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return KESTWINDOW_ICON_ERROR;
    case MB_ICONQUESTION: return KESTWINDOW_ICON_QUESTION;
    case MB_ICONEXCLAMATION: return KESTWINDOW_ICON_WARNING;
    case MB_ICONASTERISK: return KESTWINDOW_ICON_INFORMATION;
    default: return KESTWINDOW_ICON_NONE;
    }
}

// The box on the terminal, drawn again to fit it whenever it is resized or
// the job comes back to the foreground; the id of the button chosen, or 0.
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

// The box as a window on the desktop; the id of the button that answered,
// 0 when the wait was interrupted.
int window_choice(const std::string &caption, const std::string &text, UINT style,
                  const button_set &set, int default_id)
{
    int ids[3] = {0, 0, 0};
    const char *labels[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < set.count && i < 3; i++) {
        ids[i] = set.buttons[i].id;
        labels[i] = set.buttons[i].label;
    }
    kestwindow_box box{caption.c_str(), text.c_str(), window_icon(style), set.count, ids, labels,
                       default_id, escape_result(set)};
    return host_window_message_box(box);
}

void record_box(HWND owner, const std::string &caption, const std::string &text, UINT style,
                const button_set *set, int default_id, int result, const char *shown)
{
    std::string json = "{\"kind\":\"messagebox\",\"owner\":" + std::to_string(owner)
                       + ",\"caption\":";
    host_json_string(json, caption);
    json += ",\"text\":";
    host_json_string(json, text);
    json += ",\"style\":" + std::to_string(style) + ",\"buttons\":[";
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        if (i)
            json += ",";
        host_json_string(json, set->buttons[i].label);
    }
    json += "],\"default\":" + std::to_string(default_id) + ",\"result\":"
            + std::to_string(result) + ",\"shown\":\"" + shown + "\"}";
    host_display_record(json);
}

}  // namespace

bool host_messagebox_word(const char *word)
{
    for (const button_set &set : button_sets)
        for (size_t i = 0; i < set.count; i++)
            if (strcasecmp(word, set.buttons[i].label) == 0)
                return true;
    return false;
}

static int show_message_box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    std::string text_utf8 = host_utf8_from_wide(text);
    std::string caption_utf8 = caption != nullptr ? host_utf8_from_wide(caption) : "Error";
    UINT kind = style & MB_TYPEMASK;
    if (kind >= sizeof button_sets / sizeof button_sets[0]) {
        record_box(owner, caption_utf8, text_utf8, style, nullptr, 0, 0, "stderr");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const button_set &set = button_sets[kind];
    size_t default_index = (style & MB_DEFMASK) >> 8;
    int default_id = set.buttons[default_index < set.count ? default_index : 0].id;

    int result = 0;
    const char *shown;
    const char *answer = host_display_next_answer();
    bool window = answer == nullptr && host_display_window();
    int terminal = answer == nullptr && !window ? host_display_terminal() : -1;
    if (answer != nullptr) {
        shown = "script";
        result = answer_result(answer, set, default_id);
        if (result == 0)
            SetLastError(ERROR_CANCELLED);
    } else if (window) {
        shown = "window";
        result = window_choice(caption_utf8, text_utf8, style, set, default_id);
        if (result == 0)
            SetLastError(ERROR_CANCELLED);
    } else if (terminal >= 0) {
        shown = "terminal";
        result = terminal_choice(terminal, caption_utf8, text_utf8, style, set, default_id);
        if (result == 0)
            SetLastError(ERROR_CANCELLED);
    } else {
        // Nobody to answer: the box goes to stderr and is reported as not
        // shown, so an unattended run never waits.
        shown = "stderr";
        host_write_all(STDERR_FILENO, draw_box(caption_utf8, text_utf8, style, set, default_id, 0)
                                          + "(no terminal: the message box was not shown)\n");
        SetLastError(ERROR_NOT_READY);
    }
    record_box(owner, caption_utf8, text_utf8, style, &set, default_id, result, shown);
    return result;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    // A box too large for the memory left is one that cannot be shown: 0,
    // with ERROR_NOT_ENOUGH_MEMORY.
    int result = 0;
    if (!host_no_throw([&] { result = show_message_box(owner, text, caption, style); }))
        result = 0;
    return result;
}

BOOL MessageBeep(UINT type)
{
    if (host_display_window()) {
        host_window_beep();
    } else {
        int terminal = host_display_terminal();
        if (terminal >= 0)
            host_terminal_write(terminal, "\a");
    }
    host_display_record("{\"kind\":\"beep\",\"type\":" + std::to_string(type) + "}");
    return TRUE;
}
