// Scripted answers (KESTRUNE_ANSWERS, docs/kestrune.md#host-settings): taken one per box or
// dialog in the order they are shown, and what each says.
#ifndef KESTRUNE_PLATFORM_ANSWERS_H
#define KESTRUNE_PLATFORM_ANSWERS_H

#include "base/wintypes.h"

#include <cstddef>

// The next scripted answer, or null when there is none left. The text lives
// until the process ends.
KESTRUNE_API const char *host_display_next_answer(void);
// Whether a scripted answer is left for the next box (none is taken).
bool host_display_answer_left(void);
// Test support: replaces the scripted answers still to come with those in
// `answers` (the KESTRUNE_ANSWERS form; null or "" for none).
KESTRUNE_API void host_display_set_answers(const char *answers);

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

// What a scripted answer asks of the box or dialog at hand, as
// host_answer_read reads it.
#define HOST_ANSWER_ID 0      // the button `id`
#define HOST_ANSWER_ENTER 1   // the Enter key
#define HOST_ANSWER_ESCAPE 2  // the Escape key
#define HOST_ANSWER_WORD 3    // a word that names no button at hand

// One button of the box or dialog at hand: its label (no mnemonic marks) and
// its id.
struct host_answer_button {
    const char *label;
    int id;
};

// Reads `answer` for the box or dialog whose buttons are `buttons`: a key
// ("enter", "escape", any case), a button id (decimal digits, at most 65535),
// a label of one of `buttons` in any case (its id), or else a word that names
// no button at hand. Such a word that is no message box's label either is
// reported on stderr, once per answer text; `outcome` says what the box
// takes it for.
int host_answer_read(const char *answer, const host_answer_button *buttons, size_t count,
                     int &id, const char *outcome);

#pragma GCC visibility pop

#endif
