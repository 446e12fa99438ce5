// libFuzzer harness for the display's writers of outside text: the
// terminal-safe form of a text (message boxes and dialogs drawn on the
// terminal) and the JSON string of the transcript. The input is the text.
//
// Besides the sanitizers, each result is checked: the terminal form holds
// no control character but line feed and tab and no C1 control, keeps valid
// UTF-8 valid, and is its own terminal form; the JSON string holds no raw
// control character and decodes back to the input exactly.
#include "host/safetext.h"
#include "host/transcript.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool valid_utf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t c;
        if (b < 0x80) {
            i++;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; k++) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void check_terminal_safe(const std::string &text)
{
    std::string safe = host_terminal_safe(text);
    for (size_t i = 0; i < safe.size(); i++) {
        unsigned char c = static_cast<unsigned char>(safe[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            std::abort();
        if (c == 0xC2 && i + 1 < safe.size() && static_cast<unsigned char>(safe[i + 1]) >= 0x80
            && static_cast<unsigned char>(safe[i + 1]) <= 0x9F)
            std::abort();
    }
    if (valid_utf8(text) && !valid_utf8(safe))
        std::abort();
    if (host_terminal_safe(safe) != safe)
        std::abort();
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes a JSON string literal (the whole of `json`) whose \u escapes name
// single bytes, as the writer uses them; false when it is not one.
bool decode_json_string(const std::string &json, std::string &out)
{
    if (json.size() < 2 || json.front() != '"' || json.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < json.size(); i++) {
        unsigned char c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (++i + 1 >= json.size())
            return false;
        switch (json[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (i + 4 > json.size() - 2)
                return false;
            int value = 0;
            for (size_t k = 1; k <= 4; k++) {
                int d = hex_digit(json[i + k]);
                if (d < 0)
                    return false;
                value = value * 16 + d;
            }
            if (value > 0x7F)
                return false;
            out += static_cast<char>(value);
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

void check_json_string(const std::string &text)
{
    std::string json = "{";
    host_json_string(json, text);
    if (json.compare(0, 1, "{") != 0)
        std::abort();
    std::string decoded;
    if (!decode_json_string(json.substr(1), decoded) || decoded != text)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    check_terminal_safe(text);
    check_json_string(text);
    return 0;
}
