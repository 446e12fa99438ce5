// wsprintfW: the platform's formatter of wide text.
#include "user/wsprintf.h"

#include "base/nothrow.h"
#include "base/text.h"

#include <cstdarg>
#include <string>

namespace {

// Pads `piece` to `width`: spaces before it, or after it with '-'; with
// '0' (numbers only), zeros after the sign.
void pad_and_put(std::u16string &out, const std::u16string &piece, size_t width, bool left, bool zeros)
{
    size_t pad = piece.size() < width ? width - piece.size() : 0;
    if (left) {
        out += piece;
        out.append(pad, u' ');
    } else if (zeros) {
        size_t sign = !piece.empty() && piece[0] == u'-' ? 1 : 0;
        out.append(piece, 0, sign);
        out.append(pad, u'0');
        out.append(piece, sign, std::u16string::npos);
    } else {
        out.append(pad, u' ');
        out += piece;
    }
}

// Takes the lowest digit first and inserts each next one in front: 254 in base 16 gives 14, then
// 15, so "fe". The test stands at the end of the loop so that 0 still yields "0".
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

// A conversion's fields: the flags '-' and '0', a width, a precision and a
// size prefix ('h', 'l' or none).
struct conversion {
    bool left;
    bool zeros;
    size_t width;
    size_t precision;
    char size;
};

// Reads the fields of the conversion whose text starts at format[i] (after
// its '%') as the platform reads it: the flags '-' and '0' in that order, a
// width, a precision, then a size prefix h or l. Returns the index of the
// conversion's character.
size_t read_conversion(LPCWSTR format, size_t i, conversion &fields)
{
    fields = conversion{false, false, 0, 0, 0};
    if (format[i] == u'-') {
        fields.left = true;
        i++;
    }
    if (format[i] == u'0') {
        fields.zeros = true;
        i++;
    }
    for (; format[i] >= u'0' && format[i] <= u'9'; i++)
        fields.width = fields.width * 10 + static_cast<size_t>(format[i] - u'0');
    if (format[i] == u'.') {
        for (i++; format[i] >= u'0' && format[i] <= u'9'; i++)
            fields.precision = fields.precision * 10 + static_cast<size_t>(format[i] - u'0');
    }
    if (format[i] == u'h' || format[i] == u'l') {
        fields.size = static_cast<char>(format[i]);
        i++;
    }
    return i;
}

// An int and the device's LONG and DWORD are all 32 bits, whatever the
// machine's long is. A precision is the least number of characters, the sign
// counted, made up with zeros after it.
std::u16string signed_number(int32_t value, size_t precision)
{
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::u16string piece = digits(magnitude, 10, false);
    size_t sign = value < 0 ? 1 : 0;
    if (precision > piece.size() + sign)
        piece.insert(0, precision - piece.size() - sign, u'0');
    if (sign)
        piece.insert(piece.begin(), u'-');
    return piece;
}

std::u16string unsigned_number(uint32_t value, unsigned base, bool upper, size_t precision)
{
    std::u16string piece = digits(value, base, upper);
    if (precision > piece.size())
        piece.insert(0, precision - piece.size(), u'0');
    return piece;
}

// Converts the argument of the conversion `kind` into `piece`, taking it
// from `args`; the size prefix changes texts and characters (h: narrow, in
// the ANSI code page) but not numbers. Texts and characters are never
// filled with zeros. Returns false when `kind` is no conversion, taking no
// argument.
bool convert_argument(conversion &fields, char16_t kind, va_list &args, std::u16string &piece)
{
    switch (kind) {
    case u'c':
        if (fields.size == 'h')
            piece = host_wide_from_ansi_string(std::string(1, static_cast<char>(va_arg(args, int))).c_str());
        else
            piece = static_cast<char16_t>(va_arg(args, int));
        // A NUL from the ANSI conversion is still one character.
        if (piece.empty())
            piece = u'\0';
        fields.zeros = false;
        return true;
    case u's':
        if (fields.size == 'h') {
            const char *s = va_arg(args, const char *);
            piece = host_wide_from_ansi_string(s ? s : "(null)");
        } else {
            LPCWSTR s = va_arg(args, LPCWSTR);
            piece = s ? std::u16string(s, host_wcslen(s)) : std::u16string(u"(null)");
        }
        // A precision of 0 is none.
        if (fields.precision > 0 && piece.size() > fields.precision)
            piece.resize(fields.precision);
        fields.zeros = false;
        return true;
    case u'd':
    case u'i':
        piece = signed_number(va_arg(args, int32_t), fields.precision);
        return true;
    case u'u':
    case u'x':
    case u'X':
        piece = unsigned_number(va_arg(args, uint32_t), kind == u'u' ? 10 : 16, kind == u'X',
                                fields.precision);
        return true;
    default:
        return false;
    }
}

// Appends the formatted text to `text`, taking the arguments from `args`:
// each conversion's fields read, its argument converted, then padded to its
// width.
void format_wide(std::u16string &text, LPCWSTR format, va_list &args)
{
    for (size_t i = 0; format[i] != 0; i++) {
        if (format[i] != u'%') {
            text += format[i];
            continue;
        }
        i++;
        if (format[i] == u'%') {
            text += u'%';
            continue;
        }
        conversion fields;
        i = read_conversion(format, i, fields);
        std::u16string piece;
        if (convert_argument(fields, format[i], args, piece)) {
            pad_and_put(text, piece, fields.width, fields.left, fields.zeros);
            continue;
        }
        // Not a conversion: its width in spaces (unless '-'), then the
        // character itself, but for '%', as the platform writes it.
        if (!fields.left)
            text.append(fields.width, u' ');
        if (format[i] == 0)
            i--;
        else if (format[i] != u'%')
            text += format[i];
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
    // Copies by size, not up to a terminator, so a zero unit put in by %c is kept and counted.
    // `out` needs room for one unit more than the text.
    std::char_traits<char16_t>::copy(out, text.data(), text.size());
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}
