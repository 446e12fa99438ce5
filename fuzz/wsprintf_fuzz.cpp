// libFuzzer harness for wsprintfW.
//
// The input is a format (one byte per unit, up to the first zero byte), then
// the material of the arguments: for a narrow or wide text a length byte and
// that many bytes (or byte pairs), for a number eight bytes. The format is
// cut into pieces of one conversion each, every piece formatted by its own
// call with one argument of the type its conversion takes (a call passes
// exactly the types its format reads); the output buffer of each call has
// just the room its piece can need, so any write past that is caught.
// Then the error report's own call, "%hs%hs%hs: %hs", formats four texts into
// the room the report gives it (their bytes and three more units) and must
// give their wide texts in order.
//
// A width or precision of more than four digits is skipped: formats are the
// program's own literals, and a width of millions only costs memory.
#include "base/text.h"
#include "input_bytes.h"
#include "user/wsprintf.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string next_narrow(input_bytes &m)
{
    size_t length = next_byte(m);
    std::string s;
    for (size_t k = 0; k < length && m.at < m.size; k++) {
        char c = static_cast<char>(next_byte(m));
        if (c != 0)
            s += c;
    }
    return s;
}

std::u16string next_wide(input_bytes &m)
{
    size_t length = next_byte(m);
    std::u16string s;
    for (size_t k = 0; k < length && m.at + 1 < m.size; k++) {
        char16_t c = static_cast<char16_t>(next_byte(m) | next_byte(m) << 8);
        if (c != 0)
            s += c;
    }
    return s;
}

// One piece of the format: [start, end) with at most one conversion, which
// starts at `percent` (npos for none).
struct piece {
    size_t start, end, percent;
    size_t width, precision;  // as written; npos when too long
    char size;                // 'h', 'l' or 0
    char16_t conversion;      // 0 at the end of the format
};

const size_t npos = std::u16string::npos;

size_t read_digits(const std::u16string &f, size_t &i)
{
    size_t value = 0, digits = 0;
    for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; i++, digits++)
        value = value * 10 + static_cast<size_t>(f[i] - u'0');
    return digits > 4 ? npos : value;
}

// Cuts the format into pieces; false when a width or precision is too long.
bool cut(const std::u16string &f, std::vector<piece> &pieces)
{
    size_t i = f.find(u'%');
    if (i != 0)
        pieces.push_back({0, i == npos ? f.size() : i, npos, 0, 0, 0, 0});
    while (i != npos) {
        piece p{i, 0, i, 0, 0, 0, 0};
        i++;
        // The flags as wsprintfW reads them: '-', then '0', each at most
        // once and in that order (another '-' is the conversion).
        if (i < f.size() && f[i] == u'-')
            i++;
        if (i < f.size() && f[i] == u'0')
            i++;
        p.width = read_digits(f, i);
        if (i < f.size() && f[i] == u'.') {
            i++;
            p.precision = read_digits(f, i);
        }
        if (p.width == npos || p.precision == npos)
            return false;
        if (i < f.size() && (f[i] == u'h' || f[i] == u'l'))
            p.size = static_cast<char>(f[i++]);
        p.conversion = i < f.size() ? f[i++] : 0;
        i = f.find(u'%', i);
        p.end = i == npos ? f.size() : i;
        if (!pieces.empty() && pieces.back().percent == npos) {
            p.start = pieces.back().start;  // the literal text before the first conversion
            pieces.pop_back();
        }
        pieces.push_back(p);
    }
    return true;
}

void format_piece(const std::u16string &f, const piece &p, input_bytes &m)
{
    std::u16string format = f.substr(p.start, p.end - p.start);
    std::string narrow;
    std::u16string wide;
    uint64_t number = 0;
    size_t argument_room = 21;  // the digits of any number, and a sign
    switch (p.conversion) {
    case u's':
        if (p.size == 'h')
            narrow = next_narrow(m);
        else
            wide = next_wide(m);
        argument_room = std::max(narrow.size() + wide.size(), sizeof "(null)");
        break;
    case u'c': case u'd': case u'i': case u'u': case u'x': case u'X':
        number = next_number(m, 8);
        break;
    default:
        break;
    }
    // A precision makes a number at least that long.
    size_t room = format.size() + p.width + p.precision + argument_room + 1;
    std::vector<char16_t> out(room, 0xFFFF);
    int n;
    int as_int = static_cast<int>(static_cast<uint32_t>(number));
    long as_long = static_cast<long>(number);
    switch (p.conversion) {
    case u's':
        if (p.size == 'h')
            n = wsprintfW(out.data(), format.c_str(), (m.at & 1) && narrow.empty() ? nullptr : narrow.c_str());
        else
            n = wsprintfW(out.data(), format.c_str(), (m.at & 1) && wide.empty() ? nullptr : wide.c_str());
        break;
    case u'd': case u'i':
        n = p.size == 'l' ? wsprintfW(out.data(), format.c_str(), as_long)
                          : wsprintfW(out.data(), format.c_str(), as_int);
        break;
    case u'u': case u'x': case u'X':
        n = p.size == 'l' ? wsprintfW(out.data(), format.c_str(), static_cast<unsigned long>(number))
                          : wsprintfW(out.data(), format.c_str(), static_cast<unsigned>(number));
        break;
    case u'c':
        n = wsprintfW(out.data(), format.c_str(), as_int);
        break;
    default:  // no argument read
        n = wsprintfW(out.data(), format.c_str());
        break;
    }
    if (n < 0 || static_cast<size_t>(n) >= room || out[static_cast<size_t>(n)] != 0)
        std::abort();
}

void format_report(input_bytes &m)
{
    std::string texts[4];
    size_t bytes = 0;
    for (std::string &t : texts) {
        t = next_narrow(m);
        bytes += t.size();
    }
    // The error report's room: the texts' bytes and three more units.
    std::vector<char16_t> out(bytes + 3);
    int n = wsprintfW(out.data(), u"%hs%hs%hs: %hs", texts[0].c_str(), texts[1].c_str(),
                      texts[2].c_str(), texts[3].c_str());
    std::u16string expected = host_wide_string(texts[0].c_str()) + host_wide_string(texts[1].c_str())
                              + host_wide_string(texts[2].c_str()) + u": "
                              + host_wide_string(texts[3].c_str());
    if (n < 0 || std::u16string(out.data(), static_cast<size_t>(n)) != expected || out[expected.size()] != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t zero = 0;
    while (zero < size && data[zero] != 0)
        zero++;
    std::u16string format(data, data + zero);
    input_bytes m{data, size, zero < size ? zero + 1 : size};
    std::vector<piece> pieces;
    if (!cut(format, pieces))
        return 0;
    for (const piece &p : pieces)
        format_piece(format, p, m);
    format_report(m);
    return 0;
}
