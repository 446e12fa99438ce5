// Splitting the wide command line into the script's argument vector.
#include "launcher/kestrune.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static char empty_entry[] = "";

// Stores an argument's start at entry `index`, growing the vector when it is
// full. False when memory runs out.
static bool store_entry(char ***vector, int *room, char **own, int index, char *start)
{
    if (index >= *room) {
        int bigger = *room * 2;
        char **grown = static_cast<char **>(std::malloc(sizeof(char *) * static_cast<size_t>(bigger)));
        if (grown == nullptr)
            return false;
        std::memcpy(grown, *vector, sizeof(char *) * static_cast<size_t>(*room));
        if (*vector != own)
            std::free(*vector);
        *vector = grown;
        *room = bigger;
    }
    (*vector)[index] = start;
    return true;
}

int split_converted_line(char *text, int *count, char ***vector)
{
    char **own = *vector;
    int room = ARGUMENT_VECTOR_ROOM;
    (*vector)[0] = empty_entry;
    int next = 1;
    bool inside = false;
    char quote = 0;
    for (char *p = text; *p != 0; p++) {
        if (!inside) {
            if (*p == ' ' || *p == '\t')
                continue;
            char *start = p;
            if (*p == '"' || *p == '\'') {
                quote = *p;
                start = p + 1;
            }
            if (!store_entry(vector, &room, own, next, start)) {
                if (*vector != own)
                    std::free(*vector);
                *vector = own;
                return -1;
            }
            next++;
            inside = true;
            if (quote == 0)
                continue;
            // The byte after an opening quote is examined like every other.
            if (p[1] == 0)
                break;
            p++;
        }
        if (quote != 0) {
            if (*p == quote) {
                *p = 0;
                quote = 0;
                inside = false;
            }
        } else if (*p == ' ' || *p == '\t') {
            *p = 0;
            inside = false;
        }
    }
    *count = next;
    return next;
}

// Whether unit i of text is a lone surrogate U+DC80..U+DCFF: a byte of an
// argument that was no UTF-8, as the program's entry passes it.
static bool is_escaped_byte(LPCWSTR text, int i)
{
    return text[i] >= 0xDC80 && text[i] <= 0xDCFF && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF);
}

// The command line's n units (its end included) in the ANSI code page, an
// escaped byte as that byte, into text (null: only counted); the bytes
// made, or -1 when a conversion fails.
static int convert_line(LPCWSTR command_line, int n, char *text)
{
    int made = 0;
    for (int start = 0; start < n;) {
        if (is_escaped_byte(command_line, start)) {
            if (text != nullptr)
                text[made] = static_cast<char>(command_line[start] & 0xFF);
            made++;
            start++;
            continue;
        }
        int end = start + 1;
        while (end < n && !is_escaped_byte(command_line, end))
            end++;
        int bytes = WideCharToMultiByte(CP_ACP, 0, command_line + start, end - start,
                                        text != nullptr ? text + made : nullptr,
                                        text != nullptr ? INT32_MAX - made : 0, nullptr, nullptr);
        if (bytes <= 0)
            return -1;
        made += bytes;
        start = end;
    }
    return made;
}

int split_command_line(LPCWSTR command_line, int *count, char ***vector)
{
    int n = static_cast<int>(host_wcslen(command_line));
    // Counted first, then made: UTF-8 may need up to three bytes for one
    // UTF-16 unit.
    int bytes = convert_line(command_line, n + 1, nullptr);
    if (bytes <= 0)
        return -1;
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(bytes)));
    if (text == nullptr)
        return -1;
    if (convert_line(command_line, n + 1, text) != bytes || split_converted_line(text, count, vector) < 0) {
        std::free(text);
        return -1;
    }
    // The block is never released: the vector points into it until the
    // process ends.
    return *count;
}
