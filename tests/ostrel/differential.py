"""Differential test of ostrel against its literal model (ostrel_model.py).

Each case comes from a seeded random generator: a format (byte-order prefix,
repeat counts, item codes, bit-field groups, user function references,
unknown characters, NULs), values or data that fit it more or less, an
offset, and a dictionary of user functions that behave well, raise, answer in
the wrong shape, move the position, call pack and unpack again, or change
the result list, the dictionary and the buffers they were given. The format
and the data may be strings, unicode texts, arrays or buffers.

A case is built twice, once for the module and once for the model, and run
through each. The result or the exception (type and text), the log of every
user-function call with its arguments, and the state left behind (the lists
that functions kept, the dictionary, the arrays) must be the same.

    differential.py [--seed S] [--cases N] [--first K] [--jobs J] [--show K]

Without --seed a fresh seed is taken and printed. Case K of seed S is always
the same case, so a failure can be shown again with --seed S --show K.
"""
import array
import os
import random
import struct
import subprocess
import sys

import ostrel_model

INT_MAX = 2 ** 31 - 1

NAMES = ["f", "g", "h", "", "a b", "1", "r"]
UNKNOWN_NAME = "zz"
NOT_CALLABLE = "n"
UNKNOWN_CHARACTERS = " )]BLNHzq\t"
PACK_REENTRY = ["b", "2b", "[f]", "[r]", "(4 4)", "c", "bx", "[g]h", "1[r]"]
UNPACK_REENTRY = ["b", "2b", "[f]", "[r]", "(8)", "h", "bx", "[g]c", "l", "2[r]"]
MOVES = [-1, -3, 2, 5, INT_MAX, -2 ** 31]
MAX_DEPTH = 3
FLOOD = 300  # formats, more than the module's cache holds


# ---- objects that the cases hand to the module --------------------------

class MyInt(int):
    pass


class MyFloat(float):
    pass


class MyStr(str):
    pass


class MyTuple(tuple):
    pass


class MyDict(dict):
    pass


class Stop(BaseException):
    """Raised by a user function: not an Exception at all."""


class Tagged(object):
    def __init__(self, ctx, tag):
        self.ctx = ctx
        self.tag = tag


class IntLike(Tagged):
    """Converts to an integer through __int__, with a side effect."""

    def __init__(self, ctx, tag, value, effect):
        Tagged.__init__(self, ctx, tag)
        self.value = value
        self.effect = effect

    def __int__(self):
        self.ctx.log.append(("int", self.tag))
        side_effect(self.ctx, self.effect)
        return self.value


class BadInt(Tagged):
    def __int__(self):
        return "not an int"


class RaisingInt(Tagged):
    def __int__(self):
        raise KeyError("int")


class Dropped(Tagged):
    """An integer 0 that moves the buffers when it is released."""

    def __int__(self):
        return 0

    def __del__(self):
        self.ctx.log.append(("released", self.tag))
        side_effect(self.ctx, "grow")


def side_effect(ctx, effect):
    if effect == "grow":
        for buf in ctx.arrays():
            if len(buf) > 4096:
                buf.fromstring("\x03")
            elif buf.typecode == "c":
                buf.fromstring("bx")
            else:
                buf.fromstring(buf.tostring() * 2 + "\x01\x02")
    elif effect == "shrink":
        for buf in ctx.arrays():
            del buf[len(buf) // 2:]
    elif effect == "drop":
        if ctx.functions:
            del ctx.functions[sorted(ctx.functions)[0]]


# ---- canonical forms, comparable between the two runs -----------------

def canon(obj, seen=()):
    t = type(obj)
    name = t.__name__
    if obj is None:
        return ("None",)
    if isinstance(obj, (int, long)):
        return (name, long(int.__int__(obj)) if isinstance(obj, int) else long(obj))
    if isinstance(obj, float):
        return (name, struct.pack("<d", float.__float__(obj)).encode("hex"))
    if isinstance(obj, str):
        return (name, str.__str__(obj))
    if isinstance(obj, unicode):
        return (name, unicode.__getslice__(obj, 0, len(obj)))
    if isinstance(obj, (tuple, list)):
        if id(obj) in seen:
            return ("cycle",)
        seen = seen + (id(obj),)
        if isinstance(obj, tuple):
            items = [tuple.__getitem__(obj, k) for k in range(tuple.__len__(obj))]
        else:
            items = list.__getslice__(obj, 0, list.__len__(obj))
        return (name, [canon(item, seen) for item in items])
    if isinstance(obj, array.array):
        return ("array", obj.typecode, obj.tostring())
    if isinstance(obj, dict):
        return (name, [(key, canon(dict.__getitem__(obj, key), seen))
                       for key in sorted(dict.keys(obj))])
    if hasattr(obj, "label"):
        return ("function", obj.label)
    if isinstance(obj, Tagged):
        return (name, obj.tag)
    return (name,)


# ---- the generator ----------------------------------------------------

def gen_count(rng):
    r = rng.random()
    if r < 0.62:
        return ""
    if r < 0.70:
        return "0"
    if r < 0.78:
        return "1"
    if r < 0.96:
        return str(rng.randint(2, 5))
    if r < 0.985:
        return rng.choice(["12", "012", "00"])
    return rng.choice(["2147483648", "99999999999"])


def gen_group(rng):
    r = rng.random()
    if r < 0.05:
        widths = [1] * 64
    elif r < 0.08:
        widths = [rng.choice([1, 2, 3, 5, 7]) for _ in range(rng.randint(20, 40))]
    else:
        widths = [rng.choice([0, 1, 2, 3, 3, 4, 5, 5, 7, 8, 12, 16, 31, 32, 40, 64])
                  if rng.random() < 0.7 else rng.randint(0, 33)
                  for _ in range(rng.choice([1, 1, 2, 2, 2, 3, 3, 4]))]
    if rng.random() < 0.85 and sum(widths) % 8:
        widths[-1] += 8 - sum(widths) % 8
    parts = [str(w) for w in widths]
    if rng.random() < 0.01:
        parts[rng.randrange(len(parts))] = rng.choice(["2147483648", "99999999999"])
    text = " ".join(parts)
    r = rng.random()
    if r < 0.03:
        text = ""
    elif r < 0.06:
        text = " " + text
    elif r < 0.09:
        text = text + " "
    elif r < 0.12:
        text = text.replace(" ", "  ", 1)
    elif r < 0.16:
        k = rng.randrange(len(text) + 1)
        text = text[:k] + rng.choice("\t,]x(") + text[k:]
    return "(" + text + ("" if rng.random() < 0.03 else ")")


def gen_item(rng):
    count = gen_count(rng)
    r = rng.random()
    if r < 0.5:
        text = rng.choice("bbcchhllfdx")
    elif r < 0.68:
        text = gen_group(rng)
    elif r < 0.95:
        name = rng.choice(NAMES * 4 + [UNKNOWN_NAME, NOT_CALLABLE])
        text = "[" + name + ("" if rng.random() < 0.03 else "]")
    elif r < 0.98:
        text = rng.choice(UNKNOWN_CHARACTERS)
    else:
        text = "\0"
    return count, text


def gen_format(rng):
    prefix = rng.choice(["", "", "", "B", "L", "N"])
    items = [gen_item(rng) for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 8]))]
    if rng.random() < 0.03:
        items.append((rng.choice(["3", "0", "12"]), ""))  # a trailing count
    return prefix, items


def walked_items(prefix, items):
    """The items as the walk meets them (up to a NUL): (count, text, kind)."""
    text = prefix + "".join(c + t for c, t in items)
    text = ostrel_model.format_text(text)
    order, i = ostrel_model.resolve_byte_order(text)
    out = []
    count = 0
    while i < len(text):
        c = text[i]
        if ostrel_model.is_digit(c):
            count = count * 10 + int(c)
            i += 1
            continue
        try:
            end = ostrel_model.item_text_end(text, i)
        except ValueError:
            out.append((count, text[i], "unknown"))
            break
        item = text[i:end]
        kind = "code" if c in ostrel_model.CODE_SIZES else ("group" if c == "(" else "ref")
        out.append((count, item, kind))
        i = end
        count = 0
    return out


def widths_of(group):
    widths = []
    try:
        ostrel_model.parse_bitfield_widths(widths, group, 1)
    except ValueError:
        return None
    return widths


def gen_int(rng):
    r = rng.random()
    if r < 0.5:
        return ("int", rng.randrange(256))
    if r < 0.7:
        return ("int", rng.randrange(-2 ** 31, 2 ** 31))
    if r < 0.8:
        return ("int", rng.choice([0, -1, 65535, 65536, INT_MAX, -2 ** 31]))
    if r < 0.92:
        return ("myint", rng.randrange(-300, 300))
    if r < 0.95:
        return ("bool", rng.random() < 0.5)
    return gen_wrong(rng)


def gen_float(rng):
    r = rng.random()
    if r < 0.6:
        return ("float", rng.uniform(-1e6, 1e6))
    if r < 0.85:
        return ("float", rng.choice([0.0, -0.0, 1.0, -2.5, 1e300, -1e300, 3.4e38, 1e-45,
                                     float("inf"), float("-inf"), float("nan")]))
    if r < 0.95:
        return ("myfloat", 0.5)
    return gen_wrong(rng)


def gen_char(rng):
    r = rng.random()
    if r < 0.9:
        return ("str", chr(rng.randrange(256)))
    if r < 0.95:
        return ("mystr", "q")
    return gen_wrong(rng)


def gen_field(rng, width):
    r = rng.random()
    if r < 0.8:
        return ("int", rng.randrange(2 ** min(width, 31)))
    if r < 0.83:
        return ("int", 2 ** width if width < 31 else 2 ** 31)
    if r < 0.87:
        return ("int", -rng.randrange(1, 2 ** 31))
    if r < 0.89:
        return ("long", rng.randrange(2 ** min(width, 31)))
    if r < 0.91:
        return ("float", rng.choice([2.9, -0.5, 1e300, float("nan"), float("inf")]))
    if r < 0.96:
        return ("intlike", rng.randrange(2 ** min(width, 31)),
                rng.choice(["none", "log", "drop", "grow", "shrink"]))
    return gen_wrong(rng)


def gen_wrong(rng):
    return rng.choice([("long", 5), ("long", 2 ** 40), ("int", 2 ** 31), ("int", sys.maxint),
                       ("float", 1.0), ("str", "a"), ("str", ""), ("str", "ab"),
                       ("unicode", u"a"), ("none",), ("list", [("int", 1)]),
                       ("tuple", [("int", 1)]), ("badint",), ("raisingint",),
                       ("intlike", 3, "log"), ("int", 1), ("obj",)])


def gen_any(rng):
    r = rng.random()
    if r < 0.3:
        return gen_int(rng)
    if r < 0.45:
        return ("str", rng.choice(["", "a", "abc", "\0\xff"]))
    if r < 0.55:
        return gen_float(rng)
    if r < 0.7:
        return ("tuple", [gen_int(rng) for _ in range(rng.randint(0, 3))])
    return gen_wrong(rng)


def gen_single_values(rng, kind, item):
    if kind == "code":
        if item == "x":
            return []
        return [{"b": gen_int, "h": gen_int, "l": gen_int, "d": gen_float, "f": gen_float,
                 "c": gen_char}[item](rng)]
    if kind == "group":
        widths = widths_of(item)
        if widths is None:
            return [gen_any(rng)]
        return [gen_field(rng, w) for w in widths]
    return [gen_any(rng)]


def perturb(rng, values):
    r = rng.random()
    if r < 0.04 and values:
        return values[:-1]
    if r < 0.08:
        return values + [gen_any(rng)]
    return values


def gen_values(rng, walked):
    values = []
    for count, item, kind in walked:
        if count == 0:
            values.extend(gen_single_values(rng, kind, item))
        elif item != "x":
            inner = []
            for _ in range(min(count, 12)):
                inner.extend(gen_single_values(rng, kind, item))
            if rng.random() < 0.05:
                values.append(gen_wrong(rng))
            else:
                values.append(("mytuple" if rng.random() < 0.05 else "tuple", perturb(rng, inner)))
    return perturb(rng, values)


def gen_bytes(rng, n):
    return "".join(chr(rng.choice([0, 0xff, 0x80, 0x7f, rng.randrange(256)])) for _ in range(n))


def gen_data(rng, walked):
    size = 0
    for count, item, kind in walked:
        copies = max(min(count, 12), 1)
        if kind == "code":
            size += ostrel_model.CODE_SIZES[item] * copies
        elif kind == "group":
            widths = widths_of(item)
            size += (sum(widths) // 8 if widths else 1) * copies
        elif kind == "ref":
            size += rng.randint(0, 2) * copies
    r = rng.random()
    if r < 0.12:
        size = max(size - rng.randint(1, 3), 0)
    elif r < 0.25:
        size += rng.randint(1, 4)
    elif r < 0.28:
        size = 0
    return gen_bytes(rng, size)


def gen_offset(rng, data):
    """(offset value or None, bytes put before the data)."""
    r = rng.random()
    if r < 0.7:
        return None, ""
    if r < 0.9:
        n = rng.randint(1, 4)
        return ("int", n), gen_bytes(rng, n)
    if r < 0.95:
        return ("int", len(data) + 1), ""
    return rng.choice([("int", -1), ("int", -2 ** 31), ("str", "1"), ("float", 1.0),
                       ("int", 2 ** 31), ("myint", 0), ("intlike", 0, "log"),
                       ("raisingint",)]), ""


def gen_behaviour(rng, depth=0):
    r = rng.random()
    if r < 0.28:
        return ("good", None)
    if r < 0.33:
        return ("empty", None)
    if r < 0.38:
        return ("raise", rng.choice(["key", "value", "stop"]))
    if r < 0.50:
        return ("shape", rng.randrange(len(UNPACK_SHAPES)))
    if r < 0.56:
        return ("move", rng.choice(MOVES))
    if r < 0.66:
        return (rng.choice(["clear_list", "stuff_list", "self_list", "keep", "late"]), None)
    if r < 0.74:
        kind = rng.choice(["drop_self", "rebind", "noncallable", "clear_dict"])
        other = rng.choice(NAMES)
        if kind == "rebind":
            return (kind, (other, gen_behaviour(rng, depth + 1) if depth < 2 else ("good", None)))
        return (kind, other)
    if r < 0.84:
        return (rng.choice(["grow", "shrink"]), None)
    if r < 0.85:
        return ("rewrite_format", "".join(c + t for c, t in gen_format(rng)[1]))
    if r < 0.86:
        return ("flood", None)
    if r < 0.93:
        return (rng.choice(["reenter", "swallow"]), rng.randrange(len(PACK_REENTRY)))
    return (rng.choice(["cross", "again"]), None)


def gen_functions(rng):
    if rng.random() < 0.1:
        return None
    entries = {}
    for name in NAMES:
        if rng.random() < 0.9:
            entries[name] = gen_behaviour(rng)
    return ("mydict" if rng.random() < 0.1 else "dict", entries)


def gen_case(seed, index):
    rng = random.Random(seed * 1000003 + index)
    prefix, items = gen_format(rng)
    walked = walked_items(prefix, items)
    case = {"direction": rng.choice(["pack", "unpack"]),
            "format": prefix + "".join(c + t for c, t in items),
            "format_kind": rng.choice(["str"] * 14 + ["unicode", "array", "array", "buffer"]),
            "functions": gen_functions(rng),
            "shape": "normal" if rng.random() < 0.97 else rng.choice(
                ["few", "many", "values_list", "functions_list", "format_int", "data_int",
                 "data_bytearray", "unicode_non_ascii"])}
    if case["direction"] == "pack":
        case["values"] = gen_values(rng, walked)
    else:
        data = gen_data(rng, walked)
        offset, before = gen_offset(rng, data)
        case["data_kind"] = rng.choice(["str"] * 8 + ["array_B", "array_c", "array_c",
                                                      "array_B", "buffer", "unicode"])
        case["data"] = before + data
        if case["data_kind"] == "unicode" and rng.random() < 0.9:
            case["data"] = "".join([chr(ord(c) & 0x7f) for c in case["data"]])
        case["offset"] = offset
    return case


# ---- building a case, for one implementation --------------------------

UNPACK_SHAPES = [
    lambda ctx: (5, 0), lambda ctx: None, lambda ctx: [(), 0], lambda ctx: ((), 0, 1),
    lambda ctx: ((), 1.0), lambda ctx: ((), 2 ** 31), lambda ctx: ((), "1"),
    lambda ctx: ((),), lambda ctx: MyTuple((MyTuple((7,)), 1)), lambda ctx: ((1, 2), 3),
    lambda ctx: ((None,), 0), lambda ctx: ((), MyInt(1)), lambda ctx: ((), 1L),
    lambda ctx: ((), True), lambda ctx: ((), IntLike(ctx, "count", 2, "log")),
    lambda ctx: ((), IntLike(ctx, "count", 1, "grow")), lambda ctx: ((), BadInt(ctx, "count")),
    lambda ctx: ((), RaisingInt(ctx, "count")), lambda ctx: ((), Dropped(ctx, "count")),
    lambda ctx: ([1], 1), lambda ctx: ((), -2 ** 31 - 1),
]
PACK_SHAPES = [5, None, [1], u"x", ("s",), MyStr("sub"), "", "\0\0\0", 1.5, ()]


class Context(object):
    """What one run of a case has: the implementation, the log, the objects
    that user functions change."""

    def __init__(self, impl):
        self.impl = impl
        self.log = []
        self.kept = []
        self.depth = 0
        self.functions = None
        self.fmt_obj = None
        self.data_obj = None
        self.values = None

    def arrays(self):
        return [b for b in (self.data_obj, self.fmt_obj) if isinstance(b, array.array)]

    def state(self):
        return canon((self.kept, self.functions, self.arrays()))


def build_value(ctx, sketch):
    kind = sketch[0]
    if kind == "int":
        return sketch[1]
    if kind == "long":
        return long(sketch[1])
    if kind == "bool":
        return bool(sketch[1])
    if kind == "myint":
        return MyInt(sketch[1])
    if kind == "float":
        return sketch[1]
    if kind == "myfloat":
        return MyFloat(sketch[1])
    if kind == "str":
        return sketch[1]
    if kind == "mystr":
        return MyStr(sketch[1])
    if kind == "unicode":
        return unicode(sketch[1])
    if kind == "none":
        return None
    if kind == "list":
        return [build_value(ctx, s) for s in sketch[1]]
    if kind == "tuple":
        return tuple([build_value(ctx, s) for s in sketch[1]])
    if kind == "mytuple":
        return MyTuple([build_value(ctx, s) for s in sketch[1]])
    if kind == "intlike":
        return IntLike(ctx, "value", sketch[1], sketch[2])
    if kind == "badint":
        return BadInt(ctx, "value")
    if kind == "raisingint":
        return RaisingInt(ctx, "value")
    return Tagged(ctx, "obj")


def pack_answer(ctx, kind, param, value):
    if kind == "shape":
        return PACK_SHAPES[param % len(PACK_SHAPES)]
    if kind == "move":
        return "m" * (param % 4)
    if kind == "empty":
        return ""
    return "<%s>" % type(value).__name__


def unpack_answer(ctx, kind, param, result, position):
    if kind == "shape":
        return UNPACK_SHAPES[param](ctx)
    if kind == "move":
        return ((), param)
    if kind == "empty":
        return ((), 0)
    return ((len(result), position), 1)


def reenter(ctx, kind, param, args):
    """The re-entrant behaviours: the same implementation called again."""
    impl = ctx.impl
    if kind == "reenter" or kind == "swallow":
        if len(args) == 1:
            call = lambda: impl.pack(PACK_REENTRY[param], (args[0], args[0]), ctx.functions)
        else:
            call = lambda: impl.unpack(UNPACK_REENTRY[param], args[1], args[2], ctx.functions)
    elif kind == "cross":
        if len(args) == 1:
            call = lambda: impl.unpack("bb", "\x01\x02")
        else:
            call = lambda: impl.pack("b(4 4)", (args[2], 1, 2))
    else:  # again: the case's own format object, changed or not since
        if len(args) == 1:
            call = lambda: impl.pack(ctx.fmt_obj, ctx.values, ctx.functions)
        else:
            call = lambda: impl.unpack(ctx.fmt_obj, args[1], args[2], ctx.functions)
    ctx.depth += 1
    try:
        if kind == "reenter":
            return call()
        try:
            outcome = ("ok", canon(call()))
        except KeyboardInterrupt:
            raise
        except BaseException, e:
            outcome = ("raise", type(e).__name__, str(e))
        sys.exc_clear()
        ctx.log.append(("inner", outcome))
        if kind == "cross" and len(args) == 3 and outcome[0] == "ok":
            return ((outcome[1][1],), 0)
        return "" if len(args) == 1 else ((), 0)
    finally:
        ctx.depth -= 1


def make_function(ctx, name, behaviour):
    kind, param = behaviour

    def function(*args):
        if len(args) == 1:
            ctx.log.append(("call", name, kind, canon(args[0])))
        else:
            ctx.log.append(("call", name, kind, canon(args[0]), args[1] is ctx.data_obj,
                            canon(args[2])))
        if kind in ("reenter", "swallow", "cross", "again"):
            if ctx.depth < MAX_DEPTH:
                return reenter(ctx, kind, param, args)
            kind_now = "good"
        else:
            kind_now = kind
        if kind_now == "raise":
            raise {"key": KeyError("boom"), "value": ValueError("not enough data"),
                   "stop": Stop()}[param]
        result = args[0] if len(args) == 3 else None
        if result is not None:
            if kind_now == "clear_list":
                del result[:]
            elif kind_now == "stuff_list":
                result.extend([1, 2])
                result.insert(0, "s")
            elif kind_now == "self_list":
                return ((result,), 0)
            elif kind_now == "keep":
                ctx.kept.append(result)
        if kind_now == "late":
            for kept in ctx.kept:
                kept.append("late")
                del kept[0]
        elif kind_now == "drop_self":
            ctx.functions.pop(name, None)
        elif kind_now == "rebind":
            ctx.functions[param[0]] = make_function(ctx, param[0], param[1])
        elif kind_now == "noncallable":
            ctx.functions[param] = 7
        elif kind_now == "clear_dict":
            ctx.functions.clear()
        elif kind_now in ("grow", "shrink"):
            side_effect(ctx, kind_now)
        elif kind_now == "flood":
            # More formats than the module keeps: the program of the call
            # running this function is let go while it runs.
            for k in range(FLOOD):
                ctx.impl.unpack("b%d" % k, "\x01")
                ctx.impl.pack("x%d" % k, ())
        elif kind_now == "rewrite_format":
            if isinstance(ctx.fmt_obj, array.array):
                del ctx.fmt_obj[:]
                ctx.fmt_obj.fromstring(param)
        if len(args) == 1:
            return pack_answer(ctx, kind_now, param, args[0])
        return unpack_answer(ctx, kind_now, param, args[0], args[2])

    function.label = "%s:%r" % (name, behaviour)
    return function


def build_text(text, kind):
    if kind == "unicode":
        return unicode(text, "latin-1")
    if kind == "array" or kind == "array_c":
        return array.array("c", text)
    if kind == "array_B":
        return array.array("B", text)
    if kind == "buffer":
        return buffer("." + text, 1)
    return text


def build_args(case, ctx):
    ctx.fmt_obj = build_text(case["format"], case["format_kind"])
    functions = case["functions"]
    if functions is not None:
        kind, entries = functions
        ctx.functions = MyDict() if kind == "mydict" else {}
        for name, behaviour in sorted(entries.items()):
            ctx.functions[name] = make_function(ctx, name, behaviour)
        ctx.functions[NOT_CALLABLE] = 7
    if case["direction"] == "pack":
        ctx.values = tuple([build_value(ctx, s) for s in case["values"]])
        args = [ctx.fmt_obj, ctx.values]
        if ctx.functions is not None:
            args.append(ctx.functions)
    else:
        ctx.data_obj = build_text(case["data"], case["data_kind"])
        args = [ctx.fmt_obj, ctx.data_obj]
        if case["offset"] is not None or ctx.functions is not None:
            args.append(build_value(ctx, case["offset"]) if case["offset"] else 0)
        if ctx.functions is not None:
            args.append(ctx.functions)
    shape = case["shape"]
    if shape == "few":
        args = args[:1]
    elif shape == "many":
        args = args + [{}] * (5 - len(args))
    elif shape == "values_list":
        args[1] = list(args[1]) if isinstance(args[1], tuple) else 5
    elif shape == "functions_list":
        args = args[:2] + ([0] if case["direction"] == "unpack" else []) + [[]]
    elif shape == "format_int":
        args[0] = 5
    elif shape == "data_int":
        args[1] = None
    elif shape == "data_bytearray":
        args[1] = bytearray("ab")
    elif shape == "unicode_non_ascii":
        args[0] = u"\xe9" + unicode(case["format"], "latin-1")
    return tuple(args)


def run_case(case, impl):
    """(outcome, log, state) of one run of the case through impl."""
    ctx = Context(impl)
    args = build_args(case, ctx)
    try:
        outcome = ("ok", canon(getattr(impl, case["direction"])(*args)))
    except KeyboardInterrupt:
        raise
    except BaseException, e:
        outcome = ("raise", type(e).__name__, str(e))
    sys.exc_clear()
    del args
    return outcome, ctx.log, ctx.state()


def compare(case, module):
    """None when the module and the model agree on the case, else a report."""
    theirs = run_case(case, ostrel_model)
    ours = run_case(case, module)
    if ours == theirs:
        return None
    lines = ["case: %r" % (case,)]
    for label, (outcome, log, state) in (("module", ours), ("model", theirs)):
        lines.append("%s outcome: %r" % (label, outcome))
        lines.append("%s log: %r" % (label, log))
        lines.append("%s state: %r" % (label, state))
    return "\n".join(lines)


def run_cases(module, seed, first, count):
    """Reports of the cases first .. first + count - 1 that disagree."""
    failures = []
    for index in xrange(first, first + count):
        report = compare(gen_case(seed, index), module)
        if report is not None:
            failures.append("seed %d, case %d\n%s" % (seed, index, report))
    return failures


def main(argv):
    import optparse
    parser = optparse.OptionParser(usage="%prog [--seed S] [--cases N] [--first K] [--jobs J]")
    parser.add_option("--seed", type="int", default=None,
                      help="the generator's seed (default: a fresh one, printed)")
    parser.add_option("--cases", type="int", default=40000)
    parser.add_option("--first", type="int", default=0)
    parser.add_option("--jobs", type="int", default=1)
    parser.add_option("--show", type="int", default=None, help="print case K and its runs")
    opts, _ = parser.parse_args(argv)
    if opts.seed is None:
        if opts.show is not None:
            parser.error("--show needs the --seed the case was made with")
        # A fresh seed each run, so runs over time try other cases; it is
        # printed first, so a run that dies still tells how to make it again.
        opts.seed = struct.unpack("<I", os.urandom(4))[0] & 0x7fffffff
        print "seed %d" % opts.seed
        sys.stdout.flush()
    import ostrel
    if opts.show is not None:
        case = gen_case(opts.seed, opts.show)
        print "case: %r" % (case,)
        for label, impl in (("module", ostrel), ("model", ostrel_model)):
            outcome, log, state = run_case(case, impl)
            print "%s outcome: %r\n%s log: %r\n%s state: %r" % (label, outcome, label, log,
                                                                label, state)
        return 0
    if opts.jobs > 1:
        return run_jobs(opts)
    failures = run_cases(ostrel, opts.seed, opts.first, opts.cases)
    for report in failures[:20]:
        print report
        print
    print "seed %d, cases %d to %d: %d disagree" % (opts.seed, opts.first,
                                                   opts.first + opts.cases - 1, len(failures))
    return 1 if failures else 0


def run_jobs(opts):
    """Splits the cases over that many processes of this script."""
    share = (opts.cases + opts.jobs - 1) // opts.jobs
    children = []
    for k in range(opts.jobs):
        first = opts.first + k * share
        n = min(share, opts.first + opts.cases - first)
        if n <= 0:
            break
        children.append(subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--seed", str(opts.seed),
             "--first", str(first), "--cases", str(n)]))
    codes = [child.wait() for child in children]
    print "seed %d, cases %d to %d in %d processes: %s" % (
        opts.seed, opts.first, opts.first + opts.cases - 1, len(children),
        "all agree" if not any(codes) else "SOME DISAGREE")
    return 1 if any(codes) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
