// MessageBoxW and MessageBeep: a box's buttons; the display (display.h)
// chooses where it goes, and the box shows itself there: answered by a
// scripted answer, as a window (messageboxwindow.cpp), on the terminal or on
// stderr (messageboxtext.cpp); then its transcript record.
#include "user/messageboxparts.h"

#include "base/errors.h"
#include "base/nothrow.h"
#include "base/text.h"
#include "host/answers.h"
#include "host/display.h"
#include "host/transcript.h"

namespace {

// Runs a message box from its style bits to its result. The low style bits pick a button set, the
// display picks a place, and the script, window, terminal or stderr path yields a button id, with
// 0 standing for no answer. That 0 sets the last-error code, and the outcome then goes to the
// transcript, also for a style that has no button set. MessageBoxW wraps the whole path so that no
// exception reaches its caller.
const button ok_buttons[] = {{IDOK, "OK"}};
const button ok_cancel_buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
const button abort_retry_ignore_buttons[] = {{IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                             {IDIGNORE, "Ignore"}};
const button yes_no_cancel_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
const button yes_no_buttons[] = {{IDYES, "Yes"}, {IDNO, "No"}};
const button retry_cancel_buttons[] = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};

// Indexed by the MB_TYPEMASK value, so the order must follow MB_OK (0) to MB_RETRYCANCEL (5):
// MB_YESNO is 4 and finds the yes_no_buttons entry. Each count must match its array.
const button_set button_sets[] = {
    {ok_buttons, 1},          {ok_cancel_buttons, 2}, {abort_retry_ignore_buttons, 3},
    {yes_no_cancel_buttons, 3}, {yes_no_buttons, 2},  {retry_cancel_buttons, 2},
};

// The button a scripted answer presses (answers.h), or 0 when it fits none.
int answer_result(const char *answer, const button_set &set, int default_id)
{
    // Three slots fit the largest set in the table; a set with more buttons needs a larger array
    // here.
    host_answer_button buttons[3];
    for (size_t i = 0; i < set.count; i++)
        buttons[i] = host_answer_button{set.buttons[i].label, set.buttons[i].id};
    int id = 0;
    switch (host_answer_read(answer, buttons, set.count, id, "the message box reports 0")) {
    case HOST_ANSWER_ENTER:
        return default_id;
    case HOST_ANSWER_ESCAPE:
        return escape_result(set);
    case HOST_ANSWER_ID:
        // The id is accepted only if this box has a button with it, so an answer of IDYES to an OK
        // box gives 0.
        for (size_t i = 0; i < set.count; i++)
            if (set.buttons[i].id == id)
                return id;
        return 0;
    default:
        return 0;
    }
}

// Writes one JSON object per box. A null `set` gives an empty button list. `shown` goes in without
// escaping, so it must be a plain name with no quotes or backslashes, while caption, text and
// labels pass through host_json_string.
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

int show_message_box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    std::string text_utf8 = host_utf8_from_wide(text);
    std::string caption_utf8 = caption != nullptr ? host_utf8_from_wide(caption) : "Error";
    UINT kind = style & MB_TYPEMASK;
    // The mask lets through 0 to 15 but the table has six entries, so 6 to 15 end here, before a
    // display is chosen. The box is still recorded, with default and result 0.
    if (kind >= sizeof button_sets / sizeof button_sets[0]) {
        record_box(owner, caption_utf8, text_utf8, style, nullptr, 0, 0, "stderr");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const button_set &set = button_sets[kind];
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. An index past the set falls back to
    // the first button: on an OK box, index 1 is not below the count of 1, so OK is the default.
    size_t default_index = (style & MB_DEFMASK) >> 8;
    int default_id = set.buttons[default_index < set.count ? default_index : 0].id;

    int result = 0;
    host_display_choice where = host_display_choose();
    switch (where.place) {
    case HOST_PLACE_SCRIPT:
        result = answer_result(where.answer, set, default_id);
        break;
    case HOST_PLACE_WINDOW:
        result = window_choice(caption_utf8, text_utf8, style, set, default_id);
        break;
    case HOST_PLACE_TERMINAL:
        result = terminal_choice(where.terminal, caption_utf8, text_utf8, style, set, default_id);
        break;
    // Nobody can answer here, so `result` stays 0 and the error below becomes ERROR_NOT_READY.
    case HOST_PLACE_STDERR:
        stderr_box(caption_utf8, text_utf8, style, set, default_id);
        break;
    }
    // Not answered: nobody was there (not shown), or the answer fit no
    // button, the terminal closed or the wait was interrupted.
    if (result == 0)
        SetLastError(where.place == HOST_PLACE_STDERR ? ERROR_NOT_READY : ERROR_CANCELLED);
    record_box(owner, caption_utf8, text_utf8, style, &set, default_id, result,
               host_display_place_name(where.place));
    return result;
}

}  // namespace

// The scripted and window paths here share this rule with the terminal keys, so Escape means the
// same in each place. A Yes/No box has no Cancel and two buttons, so it gives 0.
int escape_result(const button_set &set)
{
    for (size_t i = 0; i < set.count; i++)
        if (set.buttons[i].id == IDCANCEL)
            return IDCANCEL;
    return set.count == 1 ? IDOK : 0;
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
    host_display_beep();
    host_display_record("{\"kind\":\"beep\",\"type\":" + std::to_string(type) + "}");
    return TRUE;
}
