// wsprintfW: the platform's formatter of wide text.
#include "user/wsprintf.h"

#include "base/nothrow.h"
#include "base/text.h"

#include <cstdarg>
#include <string>

namespace {

void pad_and_put(std::u16string &out, const std::u16string &piece, size_t width, bool left, char16_t fill)
{
    size_t pad = piece.size() < width ? width - piece.size() : 0;
    if (!left && fill == u'0' && pad > 0 && !piece.empty() && piece[0] == u'-') {
        out += u'-';
        out.append(pad, u'0');
        out.append(piece, 1, std::u16string::npos);
        return;
    }
    if (!left)
        out.append(pad, fill);
    out += piece;
    if (left)
        out.append(pad, u' ');
}

std::u16string digits(unsigned long long value, unsigned base, bool upper)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(set[value % base]));
        value /= base;
    } while (value != 0);
    return s;
}

// What a conversion asks for, between its '%' and its letter.
struct conversion {
    bool left;  // "-": padded on the right
    char16_t fill;  // "0" pads with zeros (not on the right)
    size_t width;
    bool has_precision;
    size_t precision;  // the longest text of "%s"
    char size;  // 'h', 'l' or 0
};

// Reads the flags, width, precision and size of the conversion at
// format[i], leaving `i` at its letter.
conversion read_conversion(LPCWSTR format, size_t &i)
{
    conversion c{false, u' ', 0, false, 0, 0};
    for (; format[i] == u'-' || format[i] == u'0'; i++) {
        if (format[i] == u'-')
            c.left = true;
        else
            c.fill = u'0';
    }
    for (; format[i] >= u'0' && format[i] <= u'9'; i++)
        c.width = c.width * 10 + static_cast<size_t>(format[i] - u'0');
    if (format[i] == u'.') {
        c.has_precision = true;
        for (i++; format[i] >= u'0' && format[i] <= u'9'; i++)
            c.precision = c.precision * 10 + static_cast<size_t>(format[i] - u'0');
    }
    if (format[i] == u'h' || format[i] == u'l') {
        c.size = static_cast<char>(format[i]);
        i++;
    }
    if (c.left)
        c.fill = u' ';
    return c;
}

// The text of the conversion `letter` with its argument from `args`; false
// when the letter is no conversion (nothing is taken from `args`).
bool convert(char16_t letter, conversion &c, va_list &args, std::u16string &piece)
{
    switch (letter) {
    case u'c':
        if (c.size == 'h')
            piece = host_wide_string(std::string(1, static_cast<char>(va_arg(args, int))).c_str());
        else
            piece = static_cast<char16_t>(va_arg(args, int));
        return true;
    case u's':
        if (c.size == 'h') {
            const char *s = va_arg(args, const char *);
            piece = host_wide_string(s ? s : "(null)");
        } else {
            LPCWSTR s = va_arg(args, LPCWSTR);
            piece = s ? std::u16string(s, host_wcslen(s)) : std::u16string(u"(null)");
        }
        if (c.has_precision && piece.size() > c.precision)
            piece.resize(c.precision);
        c.fill = u' ';
        return true;
    // An int and the device's LONG and DWORD ("l") are all 32 bits,
    // whatever the machine's long is.
    case u'd':
    case u'i': {
        int32_t value = va_arg(args, int32_t);
        if (c.size == 'h')
            value = static_cast<short>(value);
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        piece = (value < 0 ? u"-" : u"") + digits(magnitude, 10, false);
        return true;
    }
    case u'u':
    case u'x':
    case u'X': {
        uint32_t value = va_arg(args, uint32_t);
        if (c.size == 'h')
            value = static_cast<unsigned short>(value);
        piece = digits(value, letter == u'u' ? 10 : 16, letter == u'X');
        return true;
    }
    default:
        return false;
    }
}

// Appends the formatted text to `text`, taking the arguments from `args`.
void format_wide(std::u16string &text, LPCWSTR format, va_list &args)
{
    for (size_t i = 0; format[i] != 0; i++) {
        if (format[i] != u'%') {
            text += format[i];
            continue;
        }
        size_t start = i++;
        conversion c = read_conversion(format, i);
        std::u16string piece;
        if (format[i] == u'%') {
            text += u'%';
        } else if (convert(format[i], c, args, piece)) {
            pad_and_put(text, piece, c.width, c.left, c.fill);
        } else {
            // Not a conversion: the text stands as written.
            if (format[i] == 0)
                i--;
            text.append(format + start, i + 1 - start);
        }
    }
}

}  // namespace

int wsprintfW(LPWSTR out, LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text;
    // Out of memory for the text: an empty one, with ERROR_NOT_ENOUGH_MEMORY.
    if (!host_no_throw([&] { format_wide(text, format, args); }))
        text.clear();
    va_end(args);
    std::char_traits<char16_t>::copy(out, text.data(), text.size());
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}
