"""The device profile's call checks (kestprofile): keyword arguments that
a built-in callable gained later, built-in callables and methods whose
arguments or results changed after 2.2, library functions that took more
arguments later, extended slices of built-in sequences, and __missing__ of
a dict subclass. Desktop only.
"""
import sys
import types

from kestprofilebase import (_LOAD_ATTR, _OWNER_TYPES, _UNSEEN, _argument_reason, _decide,
                             _decided, _in_library, _opcode, _refuse, _with_reason,
                             device_reason, versions)

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

def _callable_name(function):
    """The name under which a built-in callable's keywords are listed."""
    if function is max or function is min:
        return function.__name__
    if isinstance(function, type):
        if issubclass(function, dict) and function.__init__ is dict.__init__:
            return "dict"
        return None
    owner = None
    if type(function) is types.BuiltinMethodType:
        owner = type(getattr(function, "__self__", None))
    elif type(function) is type(list.sort):
        owner = function.__objclass__
    for klass in getattr(owner, "__mro__", ()):
        if klass in _OWNER_TYPES and function.__name__ in klass.__dict__:
            return "%s.%s" % (_OWNER_TYPES[klass], function.__name__)
    return None


def _call(function, keywords, spread=0):
    """The callable of a call with keyword arguments, checked; with `spread`
    (the call passes **keywords), a callable that checks them when called."""
    name = _callable_name(function)
    if name is None:
        return function
    if spread:
        return lambda *args, **options: _call(function, keywords + tuple(options))(
            *args, **options)
    if name == "dict" and keywords == ("items",):
        # 2.2's dict() named its one argument items.
        return lambda items: function(items)
    # dict() took one keyword, items; the others took none.
    bad = [k for k in keywords if name != "dict" or k != "items"]
    reason = bad and device_reason("keyword", bad[0], name)
    if reason and name == "dict":
        raise TypeError(_with_reason("'%s' is an invalid keyword argument for this function"
                                     % bad[0], reason))
    if reason:
        raise TypeError(_with_reason("%s() takes no keyword arguments" % name.split(".")[-1],
                                     reason))
    return function


def _exactly(name, count, given, parsed=False):
    """2.2's TypeError text for a call given too many arguments: a function
    of one object says "one argument"; one that parses its arguments says
    the number."""
    words = "one argument"
    if parsed or count != 1:
        words = "%d argument%s" % (count, count != 1 and "s" or "")
    return "%s() takes exactly %s (%d given)" % (name, words, given)


def _check_zip(function, args, keywords):
    reason = not args and not keywords and _argument_reason("zip", "no arguments", "2.4")
    if reason:
        raise TypeError(_with_reason("zip() requires at least one sequence", reason))
    return function(*args, **keywords)


def _check_bool(function, args, keywords):
    reason = not args and not keywords and _argument_reason("bool", "no argument")
    if reason:
        raise TypeError(_with_reason(_exactly("bool", 1, 0), reason))
    return function(*args, **keywords)


_INT_MIN, _INT_MAX = -2 ** 31, 2 ** 31 - 1


def _check_int(function, args, keywords):
    result = function(*args, **keywords)
    if function is not int or not args or keywords:
        return result
    if (len(args) == 2 and args[1] == 0 and isinstance(args[0], basestring)
            and args[0].lstrip()[:1] == "0" and _INT_MAX < result < 2 ** 32):
        # 2.2 reads a text with base 0 and a leading 0 as unsigned: the
        # 32-bit int it gives is negative.
        return int(result - 2 ** 32)
    if not _INT_MIN <= result <= _INT_MAX and isinstance(args[0], (basestring, float, long)):
        reason = _argument_reason("int", "a long result")
        if reason:
            if isinstance(args[0], basestring):
                message = "int() literal too large: %r" % (args[0][:200],)
            elif isinstance(args[0], float):
                message = "float too large to convert"
            else:
                message = "long int too large to convert to int"
            raise OverflowError(_with_reason(message, reason))
    return result


def _check_issubclass(function, args, keywords):
    if len(args) == 2 and type(args[1]) is tuple:
        reason = _argument_reason("issubclass", "a tuple of classes", "2.3")
        if reason:
            raise TypeError(_with_reason("issubclass() arg 2 must be a class or type", reason))
    return function(*args, **keywords)


def _check_open(function, args, keywords):
    mode = len(args) > 1 and args[1] or keywords.get("mode")
    if isinstance(mode, str) and "U" in mode:
        reason = _argument_reason(function.__name__, "the 'U' mode", "2.3")
        if reason:
            raise IOError(22, _with_reason("invalid mode: %s" % mode, reason))
    return function(*args, **keywords)


def _check_index(function, args, keywords):
    if len(args) > 1:
        reason = _argument_reason("list.index", "start and stop arguments", "2.3")
        if reason:
            raise TypeError(_with_reason(_exactly("index", 1, len(args)), reason))
    return function(*args, **keywords)


def _check_insert(function, args, keywords):
    if len(args) == 2 and isinstance(args[0], (int, long)) and args[0] < 0:
        if _argument_reason("list.insert", "a negative index"):
            # 2.2 inserts before the first item.
            return function(0, args[1])
    return function(*args, **keywords)


def _check_update(function, args, keywords):
    if not keywords:
        reason = not args and _argument_reason("dict.update", "no argument")
        if reason:
            raise TypeError(_with_reason(_exactly("update", 1, 0), reason))
        if not hasattr(args[0], "keys"):
            reason = _argument_reason("dict.update", "a sequence of pairs")
            if reason:
                raise AttributeError(_with_reason("keys", reason))
    return function(*args, **keywords)


def _check_fill(function, args, keywords):
    name = function.__name__
    if len(args) > 1:
        reason = _argument_reason("str." + name, "a fill character", "2.4")
        if reason:
            raise TypeError(_with_reason(_exactly(name, 1, len(args), True), reason))
    return function(*args, **keywords)


def _check_affix(function, args, keywords):
    name = function.__name__
    if args and type(args[0]) is tuple:
        form = name == "startswith" and "a tuple of prefixes" or "a tuple of suffixes"
        reason = _argument_reason("str." + name, form, "2.5")
        if reason:
            raise TypeError(_with_reason("expected a character buffer object", reason))
    return function(*args, **keywords)


def _check_translate(function, args, keywords):
    if args and args[0] is None and isinstance(getattr(function, "__self__", None), str):
        reason = _argument_reason("str.translate", "None as the table", "2.6")
        if reason:
            raise TypeError(_with_reason("expected a character buffer object", reason))
    return function(*args, **keywords)


def _check_log(function, args, keywords):
    if len(args) > 1:
        owner = "%s.log" % function.__module__
        reason = _argument_reason(owner, "a base")
        if reason:
            raise TypeError(_with_reason(_exactly("log", 1, len(args), True), reason))
    return function(*args, **keywords)


def _codec_reason(encoding):
    """Why the device has no codec of that name, or None."""
    if not isinstance(encoding, basestring):
        return None
    import encodings
    import encodings.aliases
    name = encodings.normalize_encoding(str(encoding)).lower()
    name = encodings.aliases.aliases.get(name, name)
    return device_reason("module", "encodings." + name)


def _refuse_codec(encoding):
    reason = _codec_reason(encoding)
    if reason is not None:
        raise LookupError(_with_reason("unknown encoding: %s" % encoding, reason))


def _codec_argument(position, keyword="encoding"):
    """A check of the codec a call names by position or keyword."""
    def check(function, args, keywords):
        if len(args) > position:
            _refuse_codec(args[position])
        elif keyword in keywords:
            _refuse_codec(keywords[keyword])
        return function(*args, **keywords)
    return check


def _check_encode(function, args, keywords):
    """text.encode(): the codec by name, and the error handlers that came
    later, which 2.2 meets only where a character does not encode."""
    if args:
        _refuse_codec(args[0])
    errors = len(args) > 1 and args[1] or keywords.get("errors")
    if errors in ("xmlcharrefreplace", "backslashreplace"):
        reason = _argument_reason("str.encode", "the '%s' handler" % errors, "2.3")
        if reason:
            try:
                return function(*((args[:1] or ("ascii",)) + ("strict",)))
            except UnicodeError:
                raise ValueError(_with_reason("unknown error handling code: %s" % errors,
                                              reason))
    return function(*args, **keywords)


def _check_encoded_file(function, args, keywords):
    for position, keyword in ((1, "data_encoding"), (2, "file_encoding")):
        if len(args) > position:
            _refuse_codec(args[position])
        elif keyword in keywords:
            _refuse_codec(keywords[keyword])
    return function(*args, **keywords)


def _function_checks():
    import codecs
    import math
    import cmath
    checks = {zip: _check_zip, bool: _check_bool, int: _check_int,
              issubclass: _check_issubclass, open: _check_open, file: _check_open,
              math.log: _check_log, cmath.log: _check_log,
              unicode: _codec_argument(1), codecs.open: _codec_argument(2),
              codecs.EncodedFile: _check_encoded_file}
    for name in ("lookup", "getencoder", "getdecoder", "getreader", "getwriter"):
        checks[getattr(codecs, name)] = _codec_argument(0)
    return checks


# Checks of built-in methods, by (type, name).
_METHOD_CHECKS = {
    (list, "index"): _check_index, (list, "insert"): _check_insert,
    (dict, "update"): _check_update,
    (str, "center"): _check_fill, (str, "ljust"): _check_fill, (str, "rjust"): _check_fill,
    (unicode, "center"): _check_fill, (unicode, "ljust"): _check_fill,
    (unicode, "rjust"): _check_fill,
    (str, "startswith"): _check_affix, (str, "endswith"): _check_affix,
    (unicode, "startswith"): _check_affix, (unicode, "endswith"): _check_affix,
    (str, "translate"): _check_translate,
    (str, "encode"): _check_encode, (str, "decode"): _codec_argument(0),
    (unicode, "encode"): _check_encode, (unicode, "decode"): _codec_argument(0),
}
# The names of the callables checked: the rewrite passes a call of any of
# them through __kestrune_checked__, which tells them by what they are.
_CHECKED_NAMES = frozenset(["zip", "bool", "int", "issubclass", "open", "file", "log",
                            "unicode", "lookup", "getencoder", "getdecoder", "getreader",
                            "getwriter", "EncodedFile"]
                           + [name for kind, name in _METHOD_CHECKS])
_checks = {}
_method_checks = {}
_BUILTIN = types.BuiltinFunctionType


def _method_check(kind, name):
    """The check of a built-in method by its receiver's type, found where
    the method is defined."""
    key = (kind, name)
    try:
        return _method_checks[key]
    except KeyError:
        pass
    check = None
    for klass in getattr(kind, "__mro__", ()):
        if name in klass.__dict__:
            check = _METHOD_CHECKS.get((klass, name))
            break
    if len(_method_checks) < 10000:
        _method_checks[key] = check
    return check


def _check_of(function):
    """The check of a callable, or None."""
    if type(function) is _BUILTIN:
        owner = function.__self__
        if owner is None or type(owner) is types.ModuleType:
            return _checks.get(function)
        key = (type(owner), function.__name__)
        check = _method_checks.get(key, _UNSEEN)
        if check is _UNSEEN:
            check = _method_check(*key)
        return check
    if type(function) in (type, types.FunctionType):
        return _checks.get(function)
    return None


def _checked(*call, **keywords):
    """A call of the script's code whose callable may be one whose arguments
    or result changed after 2.2: that callable's check makes the call."""
    function = call[0]
    check = _check_of(function)
    if check is None:
        return function(*call[1:], **keywords)
    return check(function, call[1:], keywords)


# The built-in types whose instances have no attributes of their own: their
# methods' checks are known by the type and the name alone.
_PLAIN = frozenset([list, dict, str, unicode, tuple])


def _method(*call, **keywords):
    """value.name(...) where both the attribute and the call are guarded:
    the attribute as __kestrune_attr__ takes it, then the call as
    __kestrune_checked__ makes it."""
    value, name = call[0], call[1]
    key = (type(value), name)
    reason = _decided.get(key, _UNSEEN)
    if reason is _UNSEEN:
        reason = _decide(*key)
    if reason is None:
        function = getattr(value, name)
    else:
        function = _refuse(value, name)
    if key[0] in _PLAIN:
        check = _method_checks.get(key, _UNSEEN)
        if check is _UNSEEN:
            check = _method_check(*key)
    else:
        check = _check_of(function)
    if check is None:
        return function(*call[2:], **keywords)
    return check(function, call[2:], keywords)


# Functions of the library that took more arguments later, by the dotted
# name the script calls them by: the arguments 2.2's takes (required, at
# most). The form and version are the check's (ARGUMENT_COUNTS, NEW_IN);
# pickle's are left out, as 2.2's took a third argument then (bin).
_LIBRARY_COUNTS = {
    "re.findall": (2, 2), "re.finditer": (2, 2), "re.sub": (3, 4), "re.subn": (3, 4),
    "re.split": (2, 3), "gc.collect": (0, 0), "getpass.getpass": (0, 1),
    "locale.format": (2, 3), "fileinput.input": (0, 4), "shutil.copytree": (2, 3),
    "pprint.pprint": (1, 2), "pprint.pformat": (1, 1), "gettext.install": (1, 3),
    "gettext.translation": (1, 5), "shelve.open": (1, 2),
}


def _counted(*call, **keywords):
    """A call of a library function by its dotted name (module.function),
    which 2.2's took fewer arguments of."""
    function, dotted = call[0], call[1]
    args = call[2:]
    module_name, name = dotted.split(".")
    module = sys.modules.get(module_name)
    required, most = _LIBRARY_COUNTS[dotted]
    if (len(args) > most and module is not None and getattr(module, name, None) is function
            and _in_library(getattr(module, "__file__", None))):
        reason = _argument_reason(dotted, versions().ARGUMENT_COUNTS.get(dotted, (0, "more"))[1])
        if reason:
            if most == 1 and required == 1:
                words = "exactly 1 argument"
            else:
                words = "%s %d argument%s" % (required == most and "exactly" or "at most", most,
                                              most != 1 and "s" or "")
            if most == 0:
                words = "no arguments"
            raise TypeError(_with_reason("%s() takes %s (%d given)" % (name, words, len(args)),
                                         reason))
    return function(*args, **keywords)


# --- Extended slices and __missing__ -------------------------------------------

_SEQUENCES = (list, tuple, str, unicode)


def _slice(value, lower, upper, step):
    """value[lower:upper:step]: 2.2's built-in sequences take no step."""
    if isinstance(value, _SEQUENCES):
        reason = versions().NEW_IN["syntax"].get("extended slice")
        if reason and [1 for k in _SEQUENCES if type(value).__getitem__ is k.__getitem__]:
            raise TypeError(_with_reason("sequence index must be integer",
                                         "the device's Python 2.2 has no extended slices of "
                                         "built-in sequences: new in %s" % reason))
    return value[lower:upper:step]


def _no_missing(key):
    raise KeyError(key)


class _Missing(object):
    """__missing__ of a dict subclass of the script's own: 2.2's dict never
    asks it, so a lookup by subscript finds a KeyError; the script's own
    self.__missing__ still finds its method."""

    def __init__(self, function):
        self.function = function

    def __get__(self, instance, owner):
        if instance is not None and _opcode(sys._getframe(1)) != _LOAD_ATTR:
            return _no_missing
        return self.function.__get__(instance, owner)


def _class(klass):
    """A class of the script's own, as the device's 2.2 makes it."""
    if (isinstance(klass, type) and issubclass(klass, dict) and "__missing__" in klass.__dict__
            and _argument_reason("dict", "__missing__ of a subclass")):
        klass.__missing__ = _Missing(klass.__dict__["__missing__"])
    return klass
