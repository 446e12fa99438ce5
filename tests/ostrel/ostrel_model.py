"""A literal model of ostrel in plain Python, for the differential test.

It does what the module is to do, step by step and without shortcuts: a
repeated item builds its sub-format text (the byte order letter and the item
text repeated count times) and the model calls itself on it; a bit-field
group is packed and read one bit at a time; user functions are called with
the same arguments in the same order. Nothing here is fast on purpose. The
decisions taken beyond the plain language (32-bit integers, refusals of
counts, widths, offsets and positions past the 32-bit range, the bytes of a
buffer fetched again before each item) are modelled as the module takes
them.

The functions `pack` and `unpack` take their arguments as the module does,
and raise the same exceptions with the same texts, the argument parser's
included."""
import array
import struct
import sys

HOST_BIG = sys.byteorder == "big"
endian = "big" if HOST_BIG else "little"

INT_MAX = 2 ** 31 - 1
INT_MIN = -2 ** 31
LONG_MAX = sys.maxint
LONG_MIN = -sys.maxint - 1

CODE_SIZES = {"b": 1, "c": 1, "h": 2, "l": 4, "f": 4, "d": 8, "x": 1}


# ---- the runtime's conversions, as the module meets them -------------------

def type_name(obj):
    return "None" if obj is None else type(obj).__name__


def count_arguments(args, least, most):
    if len(args) < least:
        raise TypeError("function takes at least %d arguments (%d given)" % (least, len(args)))
    if len(args) > most:
        raise TypeError("function takes at most %d arguments (%d given)" % (most, len(args)))


def characters(obj, number):
    """The "s#" conversion: a string, a unicode text in the default encoding,
    or the bytes of a read-only buffer."""
    if isinstance(obj, str):
        return str.__str__(obj)
    if isinstance(obj, unicode):
        return obj.encode(sys.getdefaultencoding())
    if isinstance(obj, (array.array, buffer)):
        return str(buffer(obj))
    raise TypeError("argument %d must be string or read-only buffer, not %s"
                    % (number, type_name(obj)))


def instance_of(obj, kind, kind_name, number):
    """The "O!" conversion."""
    if not isinstance(obj, kind):
        raise TypeError("argument %d must be %s, not %s" % (number, kind_name, type_name(obj)))
    return obj


def int_as_long(obj):
    """The runtime's integer conversion of any object to a C long."""
    if isinstance(obj, int):
        return int.__int__(obj)
    convert = getattr(type(obj), "__int__", None)
    if convert is None:
        raise TypeError("an integer is required")
    value = obj if type(obj) is long else convert(obj)
    if isinstance(value, int):
        return int.__int__(value)
    if not isinstance(value, long):
        raise TypeError("__int__ method should return an integer")
    if not LONG_MIN <= value <= LONG_MAX:
        raise OverflowError("Python int too large to convert to C long")
    return int(value)


def int_argument(obj):
    """The "i" conversion: a C int."""
    if isinstance(obj, float):
        raise TypeError("integer argument expected, got float")
    value = int_as_long(obj)
    if value > INT_MAX:
        raise OverflowError("signed integer is greater than maximum")
    if value < INT_MIN:
        raise OverflowError("signed integer is less than minimum")
    return value


def device_long(obj):
    """A C long of the device: 32 bits."""
    value = int_as_long(obj)
    if not INT_MIN <= value <= INT_MAX:
        raise OverflowError("Python int too large to convert to C long")
    return value


def host_bytes(code, number):
    """The host's own representation of a float as a double or a single."""
    if code == "d":
        return struct.pack("=d", number)
    return array.array("f", [number]).tostring()


def host_float(code, octets):
    if code == "d":
        return struct.unpack("=d", octets)[0]
    return array.array("f", octets)[0]


def in_order(octets, order):
    """Host bytes of a number in the resolved order: reversed when the order
    is not the host's."""
    if (order == "B") != HOST_BIG:
        return octets[::-1]
    return octets


# ---- the format language ------------------------------------------------

def format_text(chars):
    """The text up to the first NUL or the end."""
    end = chars.find("\0")
    return chars if end < 0 else chars[:end]


def resolve_byte_order(text):
    host = "B" if HOST_BIG else "L"
    if text[:1] in ("B", "L"):
        return text[0], 1
    if text[:1] == "N":
        return host, 1
    return host, 0


def add_digit(count, digit):
    count = count * 10 + int(digit)
    if count > INT_MAX:
        raise ValueError("repeat count too large")
    return count


def is_digit(c):
    return "0" <= c <= "9"


def item_text_end(text, i):
    """The index after the item text of a repeated item at text[i]."""
    c = text[i]
    if c in CODE_SIZES:
        return i + 1
    if c == "(":
        close = text.find(")", i + 1)
        if close < 0:
            raise ValueError("unterminated bit field")
        return close + 1
    if c == "[":
        return name_end(text, i) + 1
    raise ValueError("unknown format character")


def name_end(text, i):
    close = text.find("]", i + 1)
    if close < 0:
        raise ValueError("unterminated user function name")
    return close


def sub_format(order, item, count):
    return order + item * count


def find_function(functions, name):
    function = None if functions is None else dict.get(functions, name)
    if function is None:
        raise ValueError("unknown user function")
    if not callable(function):
        raise ValueError("not a callable function")
    return function


def parse_bitfield_widths(widths, text, i):
    width = 0
    while True:
        if i >= len(text):
            raise ValueError("unterminated bitfield description")
        c = text[i]
        i += 1
        if c == " " or c == ")":
            widths.append(width)
            if c == ")":
                return i
            width = 0
        elif is_digit(c):
            width = width * 10 + int(c)
            if width > INT_MAX:
                raise ValueError("bit field width too large")
        else:
            raise ValueError("bogus character in bitfield description")


# ---- bit-field groups ---------------------------------------------------

def total_width(widths):
    total = sum(widths)
    if total % 8 != 0:
        raise ValueError("bitfields not octet-aligned")
    return total


def pack_bitfields(widths, values, start):
    n = len(widths)
    if start + n > tuple.__len__(values):
        raise ValueError("not enough data for bitfields")
    total_width(widths)
    out = []
    octet = 0
    bits = 0
    for k in range(n):
        w = widths[k]
        v = device_long(tuple.__getitem__(values, start + k))
        if v >= 2 ** w:
            raise ValueError("number too big for specified number of bits")
        for p in range(w - 1, -1, -1):
            if bits == 8:
                out.append(chr(octet))
                octet = 0
                bits = 0
            bit = (v >> p) & 1 if p <= 31 else 0
            octet = (octet << 1) | bit
            bits += 1
    if bits:
        out.append(chr(octet))
    return "".join(out)


def unpack_bitfields(widths, result, data, position):
    total = total_width(widths)
    if position + total // 8 > len(data):
        raise ValueError("not enough data for bitfields")
    values = []
    b = 0
    for w in widths:
        v = 0
        for _ in xrange(w):
            bit = (ord(data[position]) >> (7 - b)) & 1
            v = (v * 2 + bit) % 2 ** 32
            b += 1
            if b == 8:
                b = 0
                position += 1
        # The arithmetic runs in longs where the runtime's int has 32 bits;
        # the device gives ints.
        values.append(int(v - 2 ** 32 if v > INT_MAX else v))
    result.extend(values)
    return position


# ---- pack ---------------------------------------------------------------

def bad_type():
    return ValueError("bad argument type to pack")


def encode_single(code, value, order):
    if code in "bhl":
        if not isinstance(value, int):
            raise bad_type()
        v = int.__int__(value)
        if not INT_MIN <= v <= INT_MAX:
            raise bad_type()
        size = CODE_SIZES[code]
        octets = [chr((v >> (8 * k)) & 255) for k in range(size)]
        if order == "B":
            octets.reverse()
        return "".join(octets)
    if code in "df":
        if not isinstance(value, float):
            raise bad_type()
        return in_order(host_bytes(code, float.__float__(value)), order)
    if code == "c":
        if not isinstance(value, str) or str.__len__(value) != 1:
            raise bad_type()
        return str.__str__(value)
    return "\0"  # x


def pack(*args):
    count_arguments(args, 2, 3)
    text = format_text(characters(args[0], 1))
    values = instance_of(args[1], tuple, "tuple", 2)
    functions = instance_of(args[2], dict, "dict", 3) if len(args) == 3 else None

    order, i = resolve_byte_order(text)
    out = []
    index = 0
    count = 0
    while i < len(text):
        c = text[i]
        if is_digit(c):
            count = add_digit(count, c)
            i += 1
            continue
        if c == "x":
            value = values
        else:
            if index >= tuple.__len__(values):
                raise ValueError("not enough arguments for pack")
            value = tuple.__getitem__(values, index)
            index += 1
        if count > 0:
            end = item_text_end(text, i)
            sub = sub_format(order, text[i:end], count)
            nested = (sub, value) if functions is None else (sub, value, functions)
            out.append(pack(*nested))
            i = end
        elif c in CODE_SIZES:
            out.append(encode_single(c, value, order))
            i += 1
        elif c == "(":
            first = index - 1
            widths = []
            i = parse_bitfield_widths(widths, text, i + 1)
            out.append(pack_bitfields(widths, values, first))
            index = first + len(widths)
        elif c == "[":
            close = name_end(text, i)
            function = find_function(functions, text[i + 1:close])
            try:
                answer = function(value)
            except BaseException:
                sys.exc_clear()
                answer = None
            if not isinstance(answer, str):
                del answer
                raise ValueError("user function did not return a string")
            out.append(str.__str__(answer))
            del answer
            i = close + 1
        else:
            raise ValueError("unknown format character")
        count = 0
    return "".join(out)


# ---- unpack -------------------------------------------------------------

def decode_single(code, data, position, order):
    size = CODE_SIZES[code]
    if len(data) - position < size:
        raise ValueError("not enough data")
    octets = data[position:position + size]
    if code == "c":
        return [octets]
    if code == "x":
        return []
    if code in "df":
        return [host_float(code, in_order(octets, order))]
    v = 0
    for octet in (octets if order == "B" else octets[::-1]):
        v = v * 256 + ord(octet)
    if code == "l" and v > INT_MAX:
        v -= 2 ** 32
    return [int(v)]


def call_unpack_function(function, result, data_object, position):
    """Calls a user function; returns the new position. Its answer is
    released before anything is raised, as the module releases it."""
    answer = function(result, data_object, position)
    values = None
    try:
        if not isinstance(answer, tuple) or tuple.__len__(answer) != 2:
            raise TypeError
        values = tuple.__getitem__(answer, 0)
        if not isinstance(values, tuple):
            raise TypeError
        consumed = int_argument(tuple.__getitem__(answer, 1))
    except BaseException:
        sys.exc_clear()
        del answer, values
        raise ValueError("bad result from user function")
    position += consumed
    if position < 0 or position > INT_MAX:
        del answer, values
        if position < 0:
            raise ValueError("user function moved before the start of the data")
        raise ValueError("user function moved past the largest position")
    for k in range(tuple.__len__(values)):
        result.append(tuple.__getitem__(values, k))
    return position


def unpack(*args):
    count_arguments(args, 2, 4)
    text = format_text(characters(args[0], 1))
    data_object = args[1]
    characters(data_object, 2)
    offset = int_argument(args[2]) if len(args) >= 3 else 0
    functions = instance_of(args[3], dict, "dict", 4) if len(args) == 4 else None
    if offset < 0:
        raise ValueError("negative offset")

    order, i = resolve_byte_order(text)
    result = []
    position = offset
    count = 0
    while i < len(text):
        c = text[i]
        if is_digit(c):
            count = add_digit(count, c)
            i += 1
            continue
        # The bytes of a buffer may have moved since the last item.
        data = characters(data_object, 2)
        if position > len(data):
            raise ValueError("not enough data")
        if count > 0:
            end = item_text_end(text, i)
            sub = sub_format(order, text[i:end], count)
            nested = (sub, data_object, position)
            if functions is not None:
                nested += (functions,)
            values, consumed = unpack(*nested)
            result.append(values)
            position += consumed
            i = end
        elif c in CODE_SIZES:
            result.extend(decode_single(c, data, position, order))
            position += CODE_SIZES[c]
            i += 1
        elif c == "(":
            widths = []
            i = parse_bitfield_widths(widths, text, i + 1)
            position = unpack_bitfields(widths, result, data, position)
        elif c == "[":
            close = name_end(text, i)
            function = find_function(functions, text[i + 1:close])
            position = call_unpack_function(function, result, data_object, position)
            i = close + 1
        else:
            raise ValueError("unknown format character")
        count = 0
    return (tuple(result), position - offset)
