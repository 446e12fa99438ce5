// MessageBoxW and MessageBeep on the host display.
#include "messagebox.h"

#include "display.h"
#include "errors.h"
#include "nothrow.h"
#include "presentation.h"
#include "text.h"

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

// The byte index just past the first `count` characters of `text`.
size_t prefix_bytes(const std::string &text, size_t count)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return i;
}

// Lines of at most text_columns characters: a longer line is broken at its
// last blank that leaves a line of at most that many (the blank goes), or,
// in a word longer than a line, after text_columns characters.
std::vector<std::string> box_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string rest = text.substr(start, end == std::string::npos ? std::string::npos
                                                                        : end - start);
        while (columns(rest) > text_columns) {
            size_t cut = prefix_bytes(rest, text_columns);
            size_t blank = rest.rfind(' ', cut);
            if (blank != std::string::npos && blank > 0) {
                lines.push_back(rest.substr(0, blank));
                rest.erase(0, blank + 1);
            } else {
                lines.push_back(rest.substr(0, cut));
                rest.erase(0, cut);
            }
        }
        lines.push_back(rest);
        if (end == std::string::npos)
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

std::string draw_box(const std::string &caption, const std::string &text, UINT style,
                     const button_set &set, int default_id)
{
    std::string title = host_terminal_safe(caption);
    const char *icon = icon_name(style);
    if (icon != nullptr)
        title += std::string(" (") + icon + ")";
    std::vector<std::string> lines = box_lines(host_terminal_safe(text));
    std::string row;
    for (size_t i = 0; i < set.count; i++) {
        bool is_default = set.buttons[i].id == default_id;
        row += std::string(i ? "  " : "") + (is_default ? "<" : "[") + set.buttons[i].label
               + (is_default ? ">" : "]");
    }
    size_t width = std::max(columns(title), columns(row));
    for (const std::string &line : lines)
        width = std::max(width, columns(line));
    std::string rule = "+" + std::string(width + 2, '-') + "+\n";
    auto framed = [&](const std::string &line) {
        return "| " + line + std::string(width - columns(line), ' ') + " |\n";
    };
    std::string out = rule + framed(title) + rule;
    for (const std::string &line : lines)
        out += framed(line);
    out += framed("") + framed(row) + rule;
    return out;
}

std::string key_help(const button_set &set, int default_id)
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
    return help + ".\n";
}

int read_choice(int fd, const button_set &set, int default_id)
{
    for (;;) {
        int key = host_terminal_read_key(fd);
        if (key == HOST_KEY_NONE)
            return 0;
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

// The box as a window on the desktop; the id of the button that answered.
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
    } else if (terminal >= 0) {
        shown = "terminal";
        host_terminal_write(terminal, "\n" + draw_box(caption_utf8, text_utf8, style, set, default_id)
                                          + key_help(set, default_id));
        result = read_choice(terminal, set, default_id);
        if (result == 0)
            SetLastError(ERROR_CANCELLED);
    } else {
        // Nobody to answer: the box goes to stderr and is reported as not
        // shown, so an unattended run never waits.
        shown = "stderr";
        host_write_all(STDERR_FILENO, draw_box(caption_utf8, text_utf8, style, set, default_id)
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
