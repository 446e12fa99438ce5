// Scripted answers (KESTRUNE_ANSWERS, display.h): taken one per box or
// dialog in the order they are shown, and what each says.
#ifndef KESTRUNE_PLATFORM_ANSWERS_H
#define KESTRUNE_PLATFORM_ANSWERS_H

#include "base/wintypes.h"

// The next scripted answer, or null when there is none left. The text lives
// until the process ends.
KESTRUNE_API const char *host_display_next_answer(void);
// Whether a scripted answer is left for the next box (none is taken).
bool host_display_answer_left(void);
// Test support: replaces the scripted answers still to come with those in
// `answers` (the KESTRUNE_ANSWERS form; null or "" for none).
KESTRUNE_API void host_display_set_answers(const char *answers);

// What a scripted answer says, as host_answer_kind reads it.
#define HOST_ANSWER_ID 0
#define HOST_ANSWER_ENTER 1
#define HOST_ANSWER_ESCAPE 2
#define HOST_ANSWER_WORD 3

// The kind of `answer`: a button id (decimal digits, at most 65535; `id` is
// set), a key (any case), or otherwise a word for the box to look up among
// its button labels.
int host_answer_kind(const char *answer, int &id);
// Reports a word answer that no box shows, once per answer text; `outcome`
// says what the box takes it for.
void host_display_bad_answer(const char *answer, const char *outcome);

#endif
