"""String exceptions under the device profile, as the device's Python 2.2
raises, catches and reports them: a class of its own for each string
object (string_class), the guards of raise and except (raise_value,
except_kind, caught_value), sys's view of the exception being handled
(sys_exception) and the exception as 2.2 holds it (as_raised).
"""

import sys
import types

# This module's file, which a failure's traceback leaves out as the
# profile's own (kestrune_trim_traceback).
_FRAME_FILE = sys._getframe().f_code.co_filename


class StringException(BaseException):
    """What a string exception of 2.2 is raised as: a class of its own for
    each string object, named by the string, so that only that same object
    catches it (2.2 matches string exceptions by identity), and the
    traceback's last line reads as 2.2's ("text", or "text: value"). It is
    no Exception: `except Exception` does not catch a string in 2.2."""

    def __init__(self, value=None):
        BaseException.__init__(self, value)
        self.value = value

    def __str__(self):
        if self.value is None:
            return ""
        return str(self.value)


# Each string's class, while the class lives (it holds the string, so the
# string's id stays its own): a weakref.WeakValueDictionary, made when a
# string is first raised or caught (a run that never does so pays nothing
# for weakref's import).
_string_classes = None


def string_class(text):
    global _string_classes
    if _string_classes is None:
        import weakref
        _string_classes = weakref.WeakValueDictionary()
    klass = _string_classes.get(id(text))
    if klass is None:
        name = text.replace("\0", "\\0")
        klass = type(name, (StringException,), {"string": text, "__module__": "exceptions"})
        _string_classes[id(text)] = klass
    return klass


def raise_value(kind, value, has_value):
    """What a raise statement of the script's code raises: a string as 2.2
    raises it; a class and a value made into the instance, as the runtime
    makes it, so that the statement raises one object."""
    if isinstance(kind, str):
        return string_class(kind)(value)
    if not has_value:
        return kind
    if isinstance(kind, types.ClassType) or (isinstance(kind, type)
                                             and issubclass(kind, BaseException)):
        if isinstance(value, kind):
            return value
        if value is None:
            return kind()
        if type(value) is tuple:
            return kind(*value)
        return kind(value)
    if value is not None and isinstance(kind, (BaseException, types.InstanceType)):
        raise TypeError("instance exception may not have a separate value")
    return kind


def except_kind(kind):
    """An except clause's exception: a string stands for its class."""
    if isinstance(kind, str):
        return string_class(kind)
    if type(kind) is tuple:
        return tuple([except_kind(k) for k in kind])
    return kind


def caught_value(value):
    """What an except clause binds: a string exception's value, as in 2.2."""
    if isinstance(value, StringException):
        return value.value
    return value


# What sys tells of the exception being handled: a string exception's
# string and value, as in 2.2.
EXCEPTION_NAMES = ("exc_info", "exc_type", "exc_value")


def exc_info():
    kind, value, traceback = sys.exc_info()
    kind, value = as_raised(kind, value)
    return kind, value, traceback


def sys_exception(name):
    if name == "exc_info":
        return exc_info
    kind, value, traceback = sys.exc_info()
    if kind is None:
        return getattr(sys, name)
    return as_raised(kind, value)[name == "exc_value"]


def as_raised(kind, value):
    """The exception as 2.2 holds it (a string exception's string and its
    value), for the report."""
    if isinstance(kind, type) and issubclass(kind, StringException):
        if isinstance(value, StringException):
            value = value.value
        return kind.string, value
    return kind, value
