// Shows a text's control characters in a form a terminal does not act on
// (safetext.h).
#include "host/safetext.h"

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at
// `i`, or 0 when none starts there.
size_t utf8_sequence(const std::string &text, size_t i)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // The second byte's range narrows for the lead bytes that would
    // otherwise allow overlong forms, surrogates or code points past U+10FFFF.
    unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    for (size_t k = 1; k < length; k++) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

}  // namespace

std::string host_terminal_safe(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t sequence = c >= 0x80 ? utf8_sequence(utf8, i) : 0;
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;  // CR LF ends a line as LF does
        } else if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += '^';
            out += static_cast<char>(c + 0x40);
        } else if (c == 0x7F) {
            out += "^?";
        } else if (c == 0xC2 && sequence == 2 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '?';  // a C1 control, U+0080 to U+009F
            i++;
        } else if (sequence > 0) {
            out.append(utf8, i, sequence);
            i += sequence - 1;
        } else if (c >= 0x80 && c <= 0x9F) {
            // A raw byte of the C1 range outside any UTF-8 character: a
            // terminal in an 8-bit mode takes 0x9B as CSI.
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
