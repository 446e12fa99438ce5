// The transcript (KESTRUNE_TRANSCRIPT, display.h): one JSON object per line
// for each box or dialog shown, and the JSON strings its records are made of.
#ifndef KESTRUNE_PLATFORM_TRANSCRIPT_H
#define KESTRUNE_PLATFORM_TRANSCRIPT_H

#include <string>

// Appends one record (a JSON object's text, no line end) to the transcript,
// when one is set.
void host_display_record(const std::string &json_object);
// Appends `utf8` to `out` as a JSON string, quotes included.
void host_json_string(std::string &out, const std::string &utf8);

#endif
