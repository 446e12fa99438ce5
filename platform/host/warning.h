// Warnings of the host layer: one "kestrune: ..." line on stderr for a host
// setting that does not parse, a transcript that cannot be written, and the
// like; the run goes on.
#ifndef KESTRUNE_PLATFORM_WARNING_H
#define KESTRUNE_PLATFORM_WARNING_H

#include <string>

// Writes "kestrune: TEXT" as one line to stderr, control characters (line
// ends included) in caret form.
void host_warning(const std::string &text);

#endif
