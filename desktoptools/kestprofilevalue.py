"""The device profile's value guards (kestprofile): built-in names that
came later, attributes that types and modules gained later, ints kept
within 32 bits (shifts, hex, oct), a string in a string, and string
formatting of negative ints in the unsigned form. Desktop only.
"""
import __builtin__
import re
import sys

from kestprofilebase import (_UNSEEN, _decide, _decided, _device_builtins, _guarded_tables,
                             _refuse, _tables,
                             _with_reason, device_reason)

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

def _name(name, in_function):
    """A built-in name that came later, or hex or oct, loaded by the script's
    code where the compiler would look among the built-ins."""
    namespace = sys._getframe(1).f_globals
    if name in namespace:
        return namespace[name]
    if name in _device_builtins:
        return _device_builtins[name]
    reason = device_reason("builtin", name)
    if reason is None:
        return getattr(__builtin__, name)
    message = "name '%s' is not defined" % name
    if in_function:
        message = "global " + message
    raise NameError(_with_reason(message, reason))


def _attr(value, name):
    """An attribute whose name some built-in type or module gained later."""
    kind = type(value)
    # No exception is caught here: the script's sys.exc_info() stays its own.
    reason = _decided.get((kind, name), _UNSEEN)
    if reason is _UNSEEN:
        reason = _decide(kind, name)
    if reason is None:
        return getattr(value, name)
    return _refuse(value, name)


# What each type's instances lack (a reason) or have (None), by attribute

def _in_int32(value):
    return type(value) is int and -0x80000000 <= value <= 0x7fffffff


def _lshift(value, count):
    """value << count as the 32-bit device's Python 2.2 gives it for ints:
    the bits past 32 are lost."""
    if type(value) is int and type(count) is int and 0 <= count < 32:
        result = value << count
        if -0x80000000 <= result <= 0x7fffffff:
            return result
    if not (_in_int32(value) and type(count) is int):
        return value << count
    if count < 0:
        raise ValueError("negative shift count")
    if value == 0 or count == 0:
        return value
    if count >= 32:
        return 0
    result = (value << count) & 0xffffffff
    if result & 0x80000000:
        result -= 0x100000000
    return int(result)  # an int again where the host's int holds 32 bits


def _hex(value):
    """hex() of the device: a negative int in its 32-bit unsigned form; an
    int past 32 bits is a long there."""
    if _in_int32(value):
        return "0x%x" % (value & 0xffffffff)
    if type(value) is int:
        value = long(value)
    return hex(value)


def _oct(value):
    if _in_int32(value):
        if value == 0:
            return "0"
        return "0%o" % (value & 0xffffffff)
    if type(value) is int:
        value = long(value)
    return oct(value)


def _getattr(value, name, *default):
    """getattr() for the script's code: what the device lacks is missing."""
    if type(name) is str and name in (_tables or _guarded_tables())["attributes"]:
        try:
            return _attr(value, name)
        except AttributeError:
            if default:
                return default[0]
            raise
    return getattr(value, name, *default)


def _hasattr(value, name):
    """hasattr() for the script's code: False for what the device lacks, so
    a script that looks before it uses takes the device's way here too."""
    try:
        _getattr(value, name)
    except:
        return False
    return True


_device_builtins.update({"hex": _hex, "oct": _oct, "getattr": _getattr, "hasattr": _hasattr})

_STRINGS = (str, unicode)


def _in(item, container):
    """item in container: a string tested in a string is one character on
    the device's Python 2.2, which has no substring test."""
    if type(container) in _STRINGS and type(item) in _STRINGS and len(item) != 1:
        raise TypeError("'in <string>' requires character as left operand (the device's "
                        "Python 2.2 tests one character: substring tests are new in 2.3)")
    return item in container

# A conversion of a format, compiled when a format is first read.
_SPEC_TEXT = r"%(?:\(([^)]*)\))?[-+ #0]*(\*|\d*)(?:\.(\*|\d*))?[hlL]?(.)"
_SPEC = []
_formats = {}


def _unsigned_places(format):
    """Where a format takes an argument by %x, %o or %X: the positions in
    the tuple and the mapping keys, or None when there are none."""
    if format in _formats:
        return _formats[format]
    if not _SPEC:
        _SPEC.append(re.compile(_SPEC_TEXT, re.S))
    positions, keys, index = [], [], 0
    for match in _SPEC[0].finditer(format):
        key, width, precision, conversion = match.groups()
        if conversion == "%":
            continue
        index += (width == "*") + (precision == "*")
        if conversion in "xXo":
            if key is not None:
                keys.append(key)
            else:
                positions.append(index)
        index += 1
    places = None
    if positions or keys:
        places = (positions, keys)
    if len(_formats) < 1000:
        _formats[format] = places
    return places


def _unsigned(value):
    if _in_int32(value) and value < 0:
        return value & 0xffffffff
    return value


def _mod(left, right):
    """left % right, with %x, %o and %X of a negative int in the 32-bit
    unsigned form the device's Python 2.2 gives."""
    kind = type(right)
    if kind is tuple:
        for value in right:
            if type(value) is int and value < 0:
                return _mod_negative(left, right)
        return left % right
    if kind is dict or (kind is int and right < 0):
        return _mod_negative(left, right)
    return left % right


def _mod_negative(left, right):
    if isinstance(left, basestring):
        places = _unsigned_places(left)
        if places is not None:
            positions, keys = places
            if type(right) is tuple:
                right = tuple([i in positions and _unsigned(v) or v
                               for i, v in enumerate(right)])
            elif type(right) is dict and keys:
                right = dict(right)
                for key in keys:
                    if key in right:
                        right[key] = _unsigned(right[key])
            elif positions == [0]:
                right = _unsigned(right)
    return left % right
