// MessageBoxW and MessageBeep: a box's buttons, its scripted answer and its
// transcript record; the host display (display.h) chooses where it goes.
#include "user/messageboxparts.h"

#include "base/errors.h"
#include "base/nothrow.h"
#include "base/text.h"
#include "host/display.h"
#include "host/transcript.h"

#include <strings.h>

namespace {

// Shows a message box and returns the id of the button that closed it, or 0. MessageBoxW runs
// show_message_box, which picks the button set and default from the style and hands a box_request
// to the host display. The display calls one of the box handlers, and that handler leaves its
// outcome in the request. The last-error code is then set for a result of 0, and the box is
// written to the transcript either way.
const button ok_buttons[] = {{IDOK, "OK"}};
const button ok_cancel_buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
const button abort_retry_ignore_buttons[] = {{IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                             {IDIGNORE, "Ignore"}};
const button yes_no_cancel_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
const button yes_no_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}};
const button retry_cancel_buttons[] = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};

// Indexed by the MB_TYPEMASK value, so the order must follow MB_OK (0) to MB_RETRYCANCEL (5), and
// each count must equal the length of its array.
const button_set button_sets[] = {
    {ok_buttons, 1},          {ok_cancel_buttons, 2}, {abort_retry_ignore_buttons, 3},
    {yes_no_cancel_buttons, 3}, {yes_no_buttons, 2},  {retry_cancel_buttons, 2},
};

// Turns a scripted answer into a button id, trying it as a key or an id first and as a label last.
// An id counts only if this box has that button: "2" gives IDCANCEL on an OK/Cancel box but 0 on a
// Yes/No box.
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
    // A label of some other message box gives 0 quietly; only a word that no box knows is also
    // reported.
    if (!host_messagebox_word(answer))
        host_display_bad_answer(answer, "the message box reports 0");
    return 0;
}

// Builds the transcript line. A null set, passed for an unknown button style, gives an empty
// button list. The word in shown is put between quotes without escaping, so it must need none.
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

// One message box on its way to the host display, and its result.
struct box_request {
    // References to the strings of show_message_box, so the request must not outlive that call.
    const std::string &caption;
    const std::string &text;
    UINT style;
    const button_set &set;
    int default_id;
    // Starts at 0, which stands for no button chosen, and is still 0 when no handler sets it.
    int result;
    bool unattended;
};

// The box where the host display sends it.
void box_by_script(void *request, const char *answer)
{
    box_request &box = *static_cast<box_request *>(request);
    box.result = answer_result(answer, box.set, box.default_id);
}

void box_in_window(void *request)
{
    box_request &box = *static_cast<box_request *>(request);
    box.result = window_choice(box.caption, box.text, box.style, box.set, box.default_id);
}

void box_on_terminal(void *request, int fd)
{
    box_request &box = *static_cast<box_request *>(request);
    box.result = terminal_choice(fd, box.caption, box.text, box.style, box.set, box.default_id);
}

// Nobody to answer: the box goes to stderr and is reported as not shown.
void box_unattended(void *request)
{
    box_request &box = *static_cast<box_request *>(request);
    stderr_box(box.caption, box.text, box.style, box.set, box.default_id);
    box.unattended = true;
}

const host_display_handlers box_handlers = {box_by_script, box_in_window, box_on_terminal,
                                            box_unattended};

int show_message_box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    std::string text_utf8 = host_utf8_from_wide(text);
    std::string caption_utf8 = caption != nullptr ? host_utf8_from_wide(caption) : "Error";
    UINT kind = style & MB_TYPEMASK;
    // Values 6 to 15 pass the mask but have no button set. Such a box is not shown, yet it is
    // still recorded.
    if (kind >= sizeof button_sets / sizeof button_sets[0]) {
        record_box(owner, caption_utf8, text_utf8, style, nullptr, 0, 0, "stderr");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const button_set &set = button_sets[kind];
    // The default button is a number in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives index 1. An
    // index beyond the set falls back to the first button, as MB_DEFBUTTON3 does on a two-button
    // box.
    size_t default_index = (style & MB_DEFMASK) >> 8;
    int default_id = set.buttons[default_index < set.count ? default_index : 0].id;

    box_request box{caption_utf8, text_utf8, style, set, default_id, 0, false};
    const char *shown = host_display_show(box_handlers, &box);
    // Not answered: nobody was there, or the answer fit no button, the
    // terminal closed or the wait was interrupted.
    if (box.result == 0)
        SetLastError(box.unattended ? ERROR_NOT_READY : ERROR_CANCELLED);
    record_box(owner, caption_utf8, text_utf8, style, &set, default_id, box.result, shown);
    return box.result;
}

}  // namespace

// Searches the set for a Cancel button. Without one, only a single-button box has an answer, since
// its one button is OK; Yes/No and Abort/Retry/Ignore give 0.
int escape_result(const button_set &set)
{
    for (size_t i = 0; i < set.count; i++)
        if (set.buttons[i].id == IDCANCEL)
            return IDCANCEL;
    return set.count == 1 ? IDOK : 0;
}

// Searches the labels of all button sets, so answer_result can tell a word meant for another box
// from an unknown one.
bool host_messagebox_word(const char *word)
{
    for (const button_set &set : button_sets)
        for (size_t i = 0; i < set.count; i++)
            if (strcasecmp(word, set.buttons[i].label) == 0)
                return true;
    return false;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    // A box too large for the memory left is one that cannot be shown: 0,
    // with ERROR_NOT_ENOUGH_MEMORY.
    int result = 0;
    // The result is assigned only when show_message_box returns, so running out of memory while
    // the record is built gives 0 even for a box already answered.
    if (!host_no_throw([&] { result = show_message_box(owner, text, caption, style); }))
        result = 0;
    return result;
}

// The beep is recorded with its type, but the type does not reach the display, so it does not
// change the sound.
BOOL MessageBeep(UINT type)
{
    host_display_beep();
    host_display_record("{\"kind\":\"beep\",\"type\":" + std::to_string(type) + "}");
    return TRUE;
}
