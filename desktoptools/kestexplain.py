"""The layout of an ostrel format, as `kestrune --explain FORMAT` prints it.

A desktop tool beside the device language check: it walks a format as
ostrel's pack and unpack walk it and prints a table of its items (byte
offset, size, code, byte order, where the value stands in pack's values and
in unpack's result, and what the value is), the total size when it is
fixed, the same record as a struct format where struct can write it, and a
warning for each place where a user of struct would read the format
otherwise. A format that ostrel refuses gives ostrel's own error text and
the index of the character where ostrel stops.

    explain(format) -> text            the explanation, lines ending in "\\n"
    main(format[, out[, err]]) -> status   0: explained, 1: ostrel refuses it

The walk is the format language's: an optional byte-order prefix (B, L or
N) as the first character, then items, each an optional decimal repeat
count and a code, a bit-field group "(w1 w2 ...)" or a user function
"[name]"; the format ends at its first NUL.
"""
import sys

# ostrel's rule for integers: pack takes any int in the signed 32-bit range
# (the device's int) and writes its low bits. So a code narrower than 32 bits
# takes its signed and its unsigned values alike, while 'l' takes the signed
# ones only: its unsigned values past 2 ** 31 - 1 are refused.
PACK_INTS = (-2 ** 31, 2 ** 31 - 1)


def int_range(size):
    """The ints that mean a value of `size` bytes to pack: its signed and
    its unsigned values, as far as ostrel takes them."""
    return max(-2 ** (8 * size - 1), PACK_INTS[0]), min(2 ** (8 * size) - 1, PACK_INTS[1])


def takes_both(size):
    """Whether pack takes every signed and every unsigned value of the
    size."""
    return int_range(size) == (-2 ** (8 * size - 1), 2 ** (8 * size) - 1)


# code: (bytes, byte order applies, what pack takes, what unpack gives)
CODES = {
    "b": (1, False, "int %d..%d" % int_range(1), "0..255"),
    "c": (1, False, "str of 1", None),
    "h": (2, True, "int %d..%d" % int_range(2), "0..65535"),
    "l": (4, True, "int %d..%d" % int_range(4), None),
    "f": (4, True, "float (IEEE single)", None),
    "d": (8, True, "float (IEEE double)", None),
    "x": (1, False, None, None),
}


def _names(codes):
    """'b', 'h' and 'l'."""
    names = ["'%s'" % code for code in codes]
    if len(names) > 1:
        names = [", ".join(names[:-1]) + " and " + names[-1]]
    return names[0]
# The struct code that writes and reads the same bytes as an ostrel code
# (unsigned where ostrel's unpack gives unsigned values).
STRUCT_CODES = {"b": "B", "c": "c", "h": "H", "l": "l", "f": "f", "d": "d", "x": "x"}
ORDER_NAMES = {"B": "big", "L": "little"}
# What struct makes of a prefix letter of ostrel.
STRUCT_READS = {"B": "an unsigned byte", "L": "an unsigned 32-bit integer"}
INT_MAX = 2 ** 31 - 1
DIGITS = "0123456789"
# What ostrel writes for a character of struct's that it refuses.
STRUCT_HINTS = {
    "<": "struct's '<' is ostrel's prefix 'L', as the first character",
    ">": "struct's '>' is ostrel's prefix 'B', as the first character",
    "!": "struct's '!' is ostrel's prefix 'B', as the first character",
    "=": "struct's '=' is ostrel's prefix 'N' (or no prefix), as the first character",
    "@": "struct's '@' aligns its items; ostrel never does: its prefix 'N' (or none) is the host's order",
    "B": "'B' is a prefix only as the first character; ostrel's byte is 'b'",
    "L": "'L' is a prefix only as the first character; ostrel's 32-bit integer is 'l'",
    "N": "'N' is a prefix only as the first character",
    "H": "struct's 'H' is ostrel's 'h', which unpacks unsigned",
    "i": "struct's 'i' is ostrel's 'l'",
    "I": "struct's 'I' is ostrel's 'l'",
    "s": "ostrel has no string code: a count before 'c' gives a tuple of characters ('3c')",
    "q": "ostrel has no 64-bit code: write two 'l' or a bit-field group '(64)'",
    "Q": "ostrel has no 64-bit code: write two 'l' or a bit-field group '(64)'",
    " ": "ostrel takes no blanks between items",
}


class Refused(Exception):
    """A format that ostrel refuses: its error text and the index of the
    character where ostrel stops."""

    def __init__(self, message, index):
        Exception.__init__(self, message, index)
        self.message = message
        self.index = index


def host_order():
    return {"little": "L", "big": "B"}[sys.byteorder]


def find_close(text, start, end, closing):
    index = text.find(closing, start, end)
    return index if index >= 0 else None


def parse_widths(text, start, end):
    """The widths of the group whose text begins just after "(" at `start`:
    (widths, index after ")"), or Refused, as ostrel reads a group."""
    widths = []
    width = 0
    index = start
    while True:
        if index >= end:
            raise Refused("unterminated bitfield description", end)
        char = text[index]
        if char == " " or char == ")":
            widths.append(width)
            width = 0
            if char == ")":
                return widths, index + 1
        elif char in DIGITS:
            width = width * 10 + int(char)
            if width > INT_MAX:
                raise Refused("bit field width too large", index)
        else:
            raise Refused("bogus character in bitfield description", index)
        index += 1


def group_fields(widths):
    """(bits, field text, value text) for each field of a group, bits given
    as the positions in the group's number, most significant first."""
    total = sum(widths)
    fields = []
    top = total - 1
    for width in widths:
        if width == 0:
            bits, value = "no bits", "0 (pack takes 0 or less)"
        else:
            bits = "bits %d..%d" % (top, top - width + 1) if width > 1 else "bit %d" % top
            if width < 32:
                value = "int 0..%d" % (2 ** width - 1)
            elif width == 32:
                value = "int -2147483648..2147483647"
            else:
                value = "int -2147483648..2147483647 in its low 32 bits (the higher are 0)"
        fields.append((width, bits, value))
        top -= width
    return total, fields


class Walk(object):
    """The rows of the table and what the warnings need, gathered while the
    format is walked."""

    def __init__(self):
        self.rows = []
        self.offset = 0          # None once a user function makes it unknown
        self.pack_index = 0
        self.unpack_index = 0    # None once a user function makes it unknown
        self.codes = []
        self.repeats = []
        self.zero_counts = []
        self.struct = []         # None once an item has no struct code
        self.functions = []
        self.trailing = ""       # digits at the end that stand before no item

    def row(self, offset, size, item, order, pack, unpack, value, depth=0):
        self.rows.append((offset, size, item, order, pack, unpack, value, depth))

    def place(self, extra=""):
        return "?" if self.offset is None else "%d%s" % (self.offset, extra)

    def index_text(self, index, suffix=""):
        return "-" if index is None else "[%d]%s" % (index, suffix)

    def advance(self, size):
        if self.offset is not None and size is not None:
            self.offset += size
        elif size is None:
            self.offset = None

    def no_struct(self):
        self.struct = None

    def add_struct(self, text):
        if self.struct is not None:
            self.struct.append(text)


def _code(w, char, count, order_name):
    """One code, or a count of it: its row (and the row of its items), its
    struct code, its size."""
    size, ordered, takes, gives = CODES[char]
    shown_order = ordered and order_name or "-"
    w.codes.append(char)
    if count == 0:
        value = takes is None and "no value: a zero byte, skipped by unpack" or takes
        if gives is not None:
            value += "; unpack gives %s" % gives
        if char == "x":
            w.row(w.place(), size, char, shown_order, "-", "-", value)
        else:
            w.row(w.place(), size, char, shown_order, w.index_text(w.pack_index),
                  w.index_text(w.unpack_index), value)
            w.pack_index += 1
            if w.unpack_index is not None:
                w.unpack_index += 1
        w.add_struct(STRUCT_CODES[char])
        w.advance(size)
    else:
        item = "%d%s" % (count, char)
        w.repeats.append(item)
        if char == "x":
            w.row(w.place(), size * count, item, "-", "-", w.index_text(w.unpack_index),
                  "%d zero bytes; no value to pack, unpack gives ()" % count)
        else:
            w.row(w.place(), size * count, item, shown_order, w.index_text(w.pack_index),
                  w.index_text(w.unpack_index), "tuple of %d" % count)
            value = takes
            if gives is not None:
                value += "; unpack gives %s" % gives
            w.row(w.place("+%di" % size), size, char, shown_order,
                  w.index_text(w.pack_index, "[i]"), w.index_text(w.unpack_index, "[i]"),
                  "%s, i = 0..%d" % (value, count - 1), 1)
            w.pack_index += 1
        if w.unpack_index is not None:
            w.unpack_index += 1
        w.add_struct("%d%s" % (count, STRUCT_CODES[char]))
        w.advance(size * count)


def _bit_group(w, text, index, end, count):
    """The bit-field group that starts at index, or a count of it: its rows,
    one a field; returns the index after it. Raises Refused."""
    if count > 0:
        close = find_close(text, index + 1, end, ")")
        if close is None:
            raise Refused("unterminated bit field", index)
        widths, after = parse_widths(text, index + 1, close + 1)
    else:
        widths, after = parse_widths(text, index + 1, end)
    total, fields = group_fields(widths)
    if total % 8:
        raise Refused("bitfields not octet-aligned", index)
    size = total // 8
    group = text[index:after]
    w.no_struct()
    if count == 0:
        w.row(w.place(), size, group, "-", "", "",
              "bit-field group of %d bits, the most significant first" % total)
        for width, bits, value in fields:
            w.row(w.place(), "%d bits" % width, str(width), "-", w.index_text(w.pack_index),
                  w.index_text(w.unpack_index), "%s, %s" % (value, bits), 1)
            w.pack_index += 1
            if w.unpack_index is not None:
                w.unpack_index += 1
    else:
        item = "%d%s" % (count, group)
        w.repeats.append(item)
        per = len(fields)
        w.row(w.place(), size * count, item, "-", w.index_text(w.pack_index),
              w.index_text(w.unpack_index),
              "tuple of %d: the fields of %d copies of %s bits each" % (per * count, count, total))
        for position, (width, bits, value) in enumerate(fields):
            slot = per == 1 and "[i]" or ("[%di+%d]" % (per, position)).replace("+0]", "]")
            w.row(w.place("+%di" % size), "%d bits" % width, str(width), "-",
                  w.index_text(w.pack_index, slot), w.index_text(w.unpack_index, slot),
                  "%s, %s, i = 0..%d" % (value, bits, count - 1), 1)
        w.pack_index += 1
        if w.unpack_index is not None:
            w.unpack_index += 1
    w.advance(size * count if count else size)
    return after


def _user_function(w, text, index, end, count):
    """The user function named in brackets at index, or a count of it: its
    row; returns the index after it. Raises Refused."""
    close = find_close(text, index + 1, end, "]")
    if close is None:
        raise Refused("unterminated user function name", index)
    name = text[index + 1:close]
    item = text[index:close + 1]
    w.functions.append(name)
    w.no_struct()
    if count == 0:
        w.row(w.place(), "?", item, "-", w.index_text(w.pack_index), w.index_text(w.unpack_index),
              "pack: %s(value) returns the bytes; unpack: %s(values, data, position) returns "
              "(values, bytes read), its values added one by one" % (name, name))
        w.unpack_index = None
    else:
        item = "%d%s" % (count, item)
        w.repeats.append(item)
        w.row(w.place(), "?", item, "-", w.index_text(w.pack_index), w.index_text(w.unpack_index),
              "tuple: one call of %s for each of %d values; unpack: the values of %d calls"
              % (name, count, count))
        if w.unpack_index is not None:
            w.unpack_index += 1
    w.pack_index += 1
    w.advance(None)
    return close + 1


def walk(text, order):
    """Walks the items of `text` (the format after its prefix) and returns
    the Walk; raises Refused."""
    w = Walk()
    order_name = ORDER_NAMES[order]
    end = len(text)
    count = 0
    count_start = None
    index = 0
    while index < end:
        char = text[index]
        if char in DIGITS:
            if count_start is None:
                count_start = index
            count = count * 10 + int(char)
            if count > INT_MAX:
                raise Refused("repeat count too large", index)
            index += 1
            continue
        written = text[count_start:index] if count_start is not None else ""
        if count_start is not None and count == 0:
            w.zero_counts.append(written + char)
        if char in CODES:
            _code(w, char, count, order_name)
            index += 1
        elif char == "(":
            index = _bit_group(w, text, index, end, count)
        elif char == "[":
            index = _user_function(w, text, index, end, count)
        else:
            raise Refused("unknown format character", index)
        count = 0
        count_start = None
    if count_start is not None:
        w.trailing = text[count_start:]
    return w


# A cell longer than this widens no column: a bit-field group's text or a
# user function's name can run to any length, and a column as wide would pad
# every other row to it. Such a cell stands as it is and moves the rest of
# its own row on, so each line is its cells plus a bounded padding.
PAD_LIMIT = 24


def table(rows):
    heading = ("offset", "size", "item", "order", "pack", "unpack", "value")
    cells = [heading] + [tuple([str(cell) for cell in row[:6]]) + (row[6],) for row in rows]
    depths = [0] + [row[7] for row in rows]
    widths = []
    for column in range(6):
        lengths = [len(cell[column]) + (column == 2 and 2 * depth or 0) for cell, depth in zip(cells, depths)]
        widths.append(max([0] + [length for length in lengths if length <= PAD_LIMIT]))
    lines = []
    for cell, depth in zip(cells, depths):
        parts = []
        for column in range(6):
            text = cell[column]
            if column == 2:
                text = "  " * depth + text
            if column < 2:
                parts.append(text.rjust(widths[column]))
            else:
                parts.append(text.ljust(widths[column]))
        lines.append(("  ".join(parts) + "  " + cell[6]).rstrip())
    return lines


def warnings(format, text, prefix, w):
    found = []
    if prefix:
        meaning = prefix == "N" and "the host's byte order" or "%s-endian" % ORDER_NAMES[prefix]
        struct_reads = STRUCT_READS.get(prefix)
        found.append("the leading '%s' is the byte-order prefix (%s), not an item%s"
                     % (prefix, meaning, struct_reads and ": struct reads '%s' as %s" % (prefix, struct_reads)
                        or ""))
    else:
        found.append("no byte-order prefix: the items use the host's byte order (%s here, little on the "
                     "device), as struct's '=' does; name it with B or L" % sys.byteorder)
    integers = [code for code in "bhl" if code in w.codes]
    both = [code for code in integers if takes_both(CODES[code][0])]
    signed = [code for code in integers if not takes_both(CODES[code][0])]
    if both:
        found.append("%s take%s signed and unsigned values alike: pack writes the low bits of any int in "
                     "the signed 32-bit range; unpack gives %s unsigned"
                     % (_names(both), len(both) == 1 and "s" or "", len(both) == 1 and "it" or "them"))
    if signed:
        found.append("%s take%s signed values only: pack refuses an int past %d (write 0xFFFFFFFF as -1); "
                     "unpack gives %s signed"
                     % (_names(signed), len(signed) == 1 and "s" or "", PACK_INTS[1],
                        len(signed) == 1 and "it" or "them"))
    repeats = [item for item in w.repeats if not item.endswith("x")]
    if repeats:
        item = repeats[0]
        count = item[:len(item) - len(item.lstrip(DIGITS))]
        found.append("a repeat count makes a nested tuple: '%s' takes and gives one tuple, not %s values "
                     "in a row as struct's counts do" % (item, count))
    for item in w.zero_counts:
        found.append("the count 0 in '%s' is no count: it is one item (struct's count 0 is none)" % item)
    if w.trailing:
        found.append("the digits '%s' at the end stand before no item and are ignored" % w.trailing)
    if len(text) < len(format):
        found.append("the format ends at its NUL at index %d: what follows is never read" % len(text))
    return found


def explain(format):
    """The explanation of `format` as text; raises Refused when ostrel
    refuses the format."""
    text = format.split("\0", 1)[0]
    prefix = text[:1] in ("B", "L", "N") and text[:1] or ""
    order = prefix in ("B", "L") and prefix or host_order()
    try:
        w = walk(text[len(prefix):], order)
    except Refused:
        # The walk counts from the first item; the index is the format's.
        refused = sys.exc_info()[1]
        raise Refused(refused.message, refused.index + len(prefix))
    lines = ["format %r: %s-endian%s" % (format, ORDER_NAMES[order],
                                         prefix == "N" and " (N: the host's)" or
                                         (not prefix and " (no prefix: the host's)" or ""))]
    lines.extend(table(w.rows))
    if w.offset is None:
        names = ", ".join(["[%s]" % name for name in w.functions])
        if len(w.functions) > 1:
            lines.append("total size: not fixed: it depends on what the user functions %s read and write"
                         % names)
        else:
            lines.append("total size: not fixed: it depends on what the user function %s reads and writes"
                         % names)
    else:
        lines.append("total size: %d byte%s" % (w.offset, w.offset != 1 and "s" or ""))
    if w.struct is not None and w.rows:
        struct_order = {"B": ">", "L": "<"}.get(prefix, "=")
        nested = w.repeats and "; struct takes and gives the values flat" or ""
        lines.append("struct: %r writes the same bytes%s" % (struct_order + "".join(w.struct), nested))
    elif w.rows:
        lines.append("struct: none: struct has no %s" % (w.functions and "user functions" or "bit fields"))
    for warning in warnings(format, text, prefix, w):
        lines.append("warning: " + warning)
    return "\n".join(lines) + "\n"


def refusal(format, refused):
    """The lines for a refused format: ostrel's text, the index, the format
    with a caret under that character, and for a character of struct's what
    ostrel writes in its place."""
    text = ("kestrune: ostrel refuses the format: %s (at index %d)\n  %s\n  %s^\n"
            % (refused.message, refused.index, format, " " * refused.index))
    if refused.message == "unknown format character":
        hint = STRUCT_HINTS.get(format[refused.index:refused.index + 1])
        if hint is not None:
            text += "hint: %s\n" % hint
    return text


def main(format, out=None, err=None):
    out = out or sys.stdout
    err = err or sys.stderr
    try:
        out.write(explain(format))
    except Refused:
        refused = sys.exc_info()[1]
        err.write(refusal(format, refused))
        return 1
    return 0
