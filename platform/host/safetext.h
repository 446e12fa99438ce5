// Text made harmless to write to a terminal: what boxes, dialogs and
// warnings show on the terminal or on stderr passes through it.
#ifndef KESTRUNE_PLATFORM_SAFETEXT_H
#define KESTRUNE_PLATFORM_SAFETEXT_H

#include <string>

// The text made harmless for a terminal: CR LF and LF end lines, tabs stay,
// every other control character (escape sequences included) is shown in
// caret form ("^[") or, for C1 controls, as "?".
std::string host_terminal_safe(const std::string &utf8);

#endif
