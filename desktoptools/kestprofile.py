"""The device profile of kestrune (KESTRUNE_PROFILE=device, kestrune
--device): an emulation of the device, in which the script's own code has
what the device's Python 2.2 has, and no more, where a run can see the
difference. Nothing is refused before the run.

The script's own code is the script, every module that kestsource's
import hook finds outside the runtime's library and kestrune's module
folder, and the text that code compiles (exec, eval, compile, execfile,
input, imp.load_source, imp.load_module). Each piece is read with 2.2's
grammar (the check's parser) when it is compiled: what 2.2 cannot parse
raises 2.2's SyntaxError there; names 2.2 has that 2.7 reserves (with,
as) are names. It is then compiled from a rewrite of its syntax tree, in
which the uses that may differ call a guard instead:

- a load of a built-in name that came later (or of hex, oct, and the
  built-ins that compile or import) asks __kestrune_name__: the module's
  own global if it has one, else a NameError as 2.2 gives it, or the
  device's own version of the built-in;
- an attribute whose name some built-in type or module gained later asks
  __kestrune_attr__, which raises the AttributeError 2.2 raises when the
  object's type (or module) is the one that lacks it;
- a call with keyword arguments that a built-in callable gained later
  passes the callable through __kestrune_call__, which raises 2.2's
  TypeError when it is that callable; a call of a callable whose arguments
  or result changed later goes through __kestrune_checked__ (or, with the
  attribute's guard, __kestrune_method__), which gives 2.2's exception or
  result when it is that callable;
- a left shift asks __kestrune_lshift__ (ints kept within 32 bits), a
  string formatting with %x, %o or %X (or whose format is not a literal)
  asks __kestrune_mod__ (negative ints in the unsigned form), an `in`
  test asks __kestrune_in__ (a string in a string: one character), and a
  slice with a step asks __kestrune_slice__; hex and octal literals from
  2**31 to 2**32 - 1 are the device's negative ints;
- raise and except go through __kestrune_raise__ and __kestrune_except__,
  which raise and match string exceptions as 2.2 does, exec's text
  through __kestrune_exec__, and a class that defines __missing__ through
  __kestrune_class__.

Imports made by the script's own code go through a guard of __import__
(covering `import`, `from ... import` and __import__ itself), and the
script's code gets a guarded `imp`: a module of the runtime's library that
the device's runtime lacks raises ImportError, with the reason. The
runtime's library keeps its full powers: its code is not rewritten, and
its imports, and those the runtime makes on the script's behalf, are not
guarded.

Every refusal adds the reason in parentheses, as the check words it, so a
failure under the profile says why. Desktop only.
"""
import __builtin__
import ast
import dis
import imp
import os
import re
import sys
import types

import kestmodules
import kestrewrite
import kestsource
import kestversions
from kestexceptions import EXCEPTION_NAMES as _EXCEPTION_NAMES, as_raised  # noqa: F401
from kestexceptions import (caught_value as _caught, except_kind as _except,
                            raise_value as _raise, sys_exception as _sys_exception)
from kestprofileread import FLAGS_22, FLAGS_27, give_names_back, read_22, yields_in_try

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

# --- What the device lacks ---------------------------------------------------

def device_reason(kind, name, owner=None):
    """Why the device's Python 2.2 lacks a thing, as the check words it
    (kestversions' one table), or None when it has it: kind "module" (a dotted
    name), "builtin", "method" (owner a built-in type's name), "attribute"
    (owner a module's name) or "keyword" (owner the callable)."""
    reason = kestversions.device_reason(kind, name, owner)
    if reason is not None and reason.startswith("new in "):
        reason = "the device's Python 2.2 has none: " + reason
    return reason


def _listed_attribute_names():
    """Every name that some module or built-in type may lack: the profile's
    guard looks at these attributes. The check's table keys each by its
    owner and name."""
    names = set(kestversions.OS_POSIX_ONLY)
    for kind in ("attribute", "method"):
        for key in kestversions.NEW_IN[kind]:
            if isinstance(key, tuple):
                names.add(key[-1])
            else:
                names.add(str(key).split(".")[-1])
    return names


# --- The guards --------------------------------------------------------------

_original_import = __builtin__.__import__
# What a cache has not seen yet.
_UNSEEN = object()
_LIBRARY_REAL = kestsource._LIBRARY_REAL
# The files compiled with the profile: code whose file is one of them is the
# script's own.
_profiled = set()
_OWNER_TYPES = {
    str: "str", unicode: "unicode", list: "list", dict: "dict", tuple: "tuple", int: "int",
    long: "long", float: "float", file: "file", object: "object", type: "type",
    types.GeneratorType: "generator", types.FunctionType: "function",
    types.MethodType: "instancemethod", property: "property", slice: "slice",
}
_device_builtins = {}


def _with_reason(message, reason):
    return "%s (%s)" % (message, reason)


_library_files = {}


def _in_library(path):
    """Whether a module's file lies in the runtime's library; a module
    without a file is the runtime's own."""
    if not path:
        return True
    if path not in _library_files:
        _library_files[path] = os.path.realpath(path).startswith(_LIBRARY_REAL + os.sep)
    return _library_files[path]


def _found_in_library(name):
    """Whether a top-level module, imported now, would come from the
    runtime's library."""
    module = sys.modules.get(name)
    if module is not None:
        return _in_library(getattr(module, "__file__", None))
    try:
        stream, path, description = imp.find_module(name)
    except ImportError:
        return False
    if stream is not None:
        stream.close()
    return description[2] in (imp.C_BUILTIN, imp.PY_FROZEN) or _in_library(path)


def _own_relative(name, globals):
    """Whether an import in a package of the script's own finds a module of
    that package first (Python 2's implicit relative import)."""
    if not globals or not globals.get("__name__"):
        return False
    package = globals["__name__"]
    if "__path__" not in globals:
        package = package.rpartition(".")[0]
    if not package or sys.modules.get(package) is None:
        return False
    first = name.split(".")[0]
    if sys.modules.get(package + "." + first) is not None:
        return True
    try:
        stream = imp.find_module(first, getattr(sys.modules[package], "__path__", []))[0]
    except ImportError:
        return False
    if stream is not None:
        stream.close()
    return True


def _refused_module(name):
    """The first part of a dotted module name of the runtime's library that
    the device lacks, with the reason, or None."""
    parts = name.split(".")
    for i in range(1, len(parts) + 1):
        reason = device_reason("module", ".".join(parts[:i]))
        if reason is not None:
            return ".".join(parts[i - 1:]), reason
    return None


def _module_owner(module):
    name = getattr(module, "__name__", None)
    if module is os.path:
        return "os.path"
    return name


_IMPORT_NAME = dis.opmap["IMPORT_NAME"]
_LOAD_ATTR = dis.opmap["LOAD_ATTR"]


def _opcode(frame):
    """The instruction a frame is running."""
    return ord(frame.f_code.co_code[frame.f_lasti])


def _guarded_import(name, globals=None, locals=None, fromlist=None, level=-1):
    """__import__ of the process: an import statement of the script's own
    code is the device's; every other import (the runtime's library, and
    the runtime's own imports made while the script's code runs, as the C
    reduce() makes one of functools) is the desktop's."""
    try:
        frame = sys._getframe(1)
    except ValueError:  # an import made by the runtime from outside any frame
        frame = None
    if (frame is None or frame.f_code.co_filename not in _profiled
            or _opcode(frame) != _IMPORT_NAME):
        return _original_import(name, globals, locals, fromlist, level)
    return _device_import(name, globals, locals, fromlist, level)


def _script_import(name, *args, **keywords):
    """__import__ as the script's code calls it by name: 2.2's, which takes
    four arguments at most and no keywords."""
    if keywords:
        raise TypeError(_with_reason("__import__() takes no keyword arguments",
                                     device_reason("keyword", "*", "__import__")
                                     or "the device's Python 2.2 has none: new in 2.5"))
    if len(args) > 3:
        raise TypeError(_with_reason("__import__() takes at most 4 arguments (%d given)"
                                     % (len(args) + 1), _argument_reason(
                                         "__import__", "the level argument", "2.5")))
    return _device_import(name, *args)


def _device_import(name, globals=None, locals=None, fromlist=None, level=-1):
    library = (level <= 0 and not (level < 0 and _own_relative(name, globals))
               and _found_in_library(name.split(".")[0]))
    if library:
        refused = _refused_module(name)
        if refused is not None:
            raise ImportError(_with_reason("No module named %s" % refused[0], refused[1]))
    module = _original_import(name, globals, locals, fromlist, level)
    if library and fromlist:
        owner = _module_owner(module)
        for item in fromlist:
            if item == "*":
                module = _star_module(module, owner)
                continue
            reason = device_reason("module", "%s.%s" % (owner, item))
            if reason is not None:
                raise ImportError(_with_reason("No module named %s" % item, reason))
            reason = device_reason("attribute", item, owner)
            if reason is not None:
                raise ImportError(_with_reason("cannot import name %s" % item, reason))
    if library and module is imp:
        return _guarded_imp
    return module


def _star_module(module, owner):
    """What `from module import *` binds for the script's code: the module
    itself, or where it has names the device's lacks, a copy whose __all__
    leaves them out (the copy serves that one statement). What the device's
    module exports is the check's table (kestmodules.star_exports), read by
    the owner and by the module's own name (os.path is posixpath here)."""
    names = getattr(module, "__all__", None)
    if names is None:
        names = [name for name in module.__dict__ if not name.startswith("_")]
    kept = list(names)
    for known_as in (owner, getattr(module, "__name__", None)):
        kept = kestmodules.star_exports(known_as, kept)[0]
    kept = [name for name in kept if device_reason("attribute", name, owner) is None]
    if len(kept) == len(names):
        return module
    copy = imp.new_module(module.__name__)
    copy.__dict__.update(module.__dict__)
    copy.__all__ = kept
    return copy


def _imp_find_module(name, path=None):
    if path is None and _found_in_library(name):
        reason = device_reason("module", name)
        if reason is not None:
            raise ImportError(_with_reason("No module named %s" % name, reason))
    return imp.find_module(name, path)


def _own_file(path):
    """Whether a file is one of the script's own (outside the runtime's
    library and kestrune's module folder)."""
    return isinstance(path, str) and kestsource._own(os.path.dirname(os.path.abspath(path)))


def _imp_load_module(name, stream, path, description):
    kind = description[2]
    if kind in (imp.C_BUILTIN, imp.PY_FROZEN) or _in_library(path):
        refused = _refused_module(name)
        if refused is not None:
            raise ImportError(_with_reason("No module named %s" % refused[0], refused[1]))
    if kind == imp.PY_SOURCE and _own_file(path):
        text = stream is not None and stream.read() or kestsource.read(path)
        return kestsource._run(name, text, path, False)
    if kind == imp.PKG_DIRECTORY and _own_file(os.path.join(path, "__init__.py")):
        source = os.path.join(path, "__init__.py")
        if os.path.isfile(source):
            return kestsource._run(name, kestsource.read(source), source, path)
    return imp.load_module(name, stream, path, description)


def _imp_load_source(name, path, stream=None):
    if not _own_file(path):
        if stream is None:
            return imp.load_source(name, path)
        return imp.load_source(name, path, stream)
    text = stream is not None and stream.read() or kestsource.read(path)
    return kestsource._run(name, text, path, False)


# The script's code sees imp with its finder and loader guarded.
_guarded_imp = imp.new_module("imp")
_guarded_imp.__dict__.update(imp.__dict__)
_guarded_imp.find_module = _imp_find_module
_guarded_imp.load_module = _imp_load_module
_guarded_imp.load_source = _imp_load_source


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
# name; modules and classes are judged each time.
_decided = {}
# The names, attributes and keywords that the rewrite guards
# (kestrewrite._guarded_names), made at the first compile.
_tables = {}


def _decide(kind, name):
    if kind is types.ModuleType or issubclass(kind, type):
        return 0
    for klass in getattr(kind, "__mro__", (kind,)):
        if name in klass.__dict__:
            if klass in _OWNER_TYPES:
                reason = device_reason("method", name, _OWNER_TYPES[klass])
                break
            reason = None
            break
    else:
        reason = None
    if len(_decided) < 10000:
        _decided[kind, name] = reason
    return reason


def _refuse(value, name):
    """The attribute, or 2.2's AttributeError where the value's type (or
    module, or class) lacks it."""
    kind = type(value)
    reason = None
    if value is sys and name in _EXCEPTION_NAMES:
        return _sys_exception(name)
    if kind is types.ModuleType:
        reason = device_reason("attribute", name, _module_owner(value))
        described = "'module' object"
    else:
        found = None
        if isinstance(value, type):
            search, described = value.__mro__, "type object '%s'" % value.__name__
        else:
            search, described = getattr(kind, "__mro__", (kind,)), "'%s' object" % kind.__name__
            instance = getattr(value, "__dict__", None)
            if isinstance(instance, dict) and name in instance:
                search = ()
        for klass in search:
            if name in klass.__dict__:
                found = klass
                break
        if found in _OWNER_TYPES:
            reason = device_reason("method", name, _OWNER_TYPES[found])
    if reason is not None:
        raise AttributeError(_with_reason("%s has no attribute '%s'" % (described, name), reason))
    return getattr(value, name)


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
    if type(name) is str and name in _tables.get("attributes", ()):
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

_SPEC = re.compile(r"%(?:\(([^)]*)\))?[-+ #0]*(\*|\d*)(?:\.(\*|\d*))?[hlL]?(.)", re.S)
_formats = {}


def _unsigned_places(format):
    """Where a format takes an argument by %x, %o or %X: the positions in
    the tuple and the mapping keys, or None when there are none."""
    if format in _formats:
        return _formats[format]
    positions, keys, index = [], [], 0
    for match in _SPEC.finditer(format):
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


# --- Code compiled while the script runs ---------------------------------------

def _inherited(frame):
    """The __future__ flags of the code a frame runs, which text it compiles
    inherits."""
    return frame.f_code.co_flags & FLAGS_22


def _namespaces(frame, namespaces):
    """The globals and locals of exec, eval and execfile: those given, else
    the caller's."""
    if not namespaces or namespaces[0] is None:
        return frame.f_globals, frame.f_locals
    if len(namespaces) == 1 or namespaces[1] is None:
        return namespaces[0], namespaces[0]
    return namespaces[0], namespaces[1]


def _exec_source(body):
    """What an exec statement of the script's code runs: text compiled as
    the device compiles it, anything else as it is."""
    frame = sys._getframe(1)
    if isinstance(body, basestring):
        return compile_module(body, "<string>", "exec", _inherited(frame))
    if type(body) is file:
        return compile_module(body.read(), body.name, "exec", _inherited(frame))
    if type(body) is tuple and body and isinstance(body[0], basestring):
        return (compile_module(body[0], "<string>", "exec", _inherited(frame)),) + body[1:]
    return body


def _compile(source, filename, mode, flags=0, dont_inherit=0):
    """compile() of the device: 2.2's grammar, 2.2's flags (its __future__
    features; no syntax trees)."""
    if not isinstance(source, basestring):
        return compile(source, filename, mode, flags, dont_inherit)
    if flags & ~FLAGS_22:
        reason = "the device's Python 2.2 has no such flag"
        if flags & ast.PyCF_ONLY_AST:
            reason = "the device's Python 2.2 has no syntax trees: new in 2.5"
        raise ValueError(_with_reason("compile(): unrecognised flags", reason))
    if mode not in ("exec", "eval", "single"):
        return compile(source, filename, mode, flags, dont_inherit)
    if not dont_inherit:
        flags |= _inherited(sys._getframe(1))
    return compile_module(source, filename, mode, flags)


def _eval(source, *namespaces):
    frame = sys._getframe(1)
    g, l = _namespaces(frame, namespaces)
    if isinstance(source, basestring):
        source = compile_module(source, "<string>", "eval", _inherited(frame))
    return eval(source, g, l)


def _input(*prompt):
    frame = sys._getframe(1)
    text = raw_input(*prompt)
    return eval(compile_module(text, "<string>", "eval", _inherited(frame)),
                frame.f_globals, frame.f_locals)


def _execfile(path, *namespaces):
    frame = sys._getframe(1)
    g, l = _namespaces(frame, namespaces)
    if not _own_file(path):
        return execfile(path, g, l)
    code = compile_module(kestsource.read(path), path, "exec", _inherited(frame))
    exec code in g, l


def _reload(module):
    """reload(): the script's own modules are read again as the device reads
    them (the import hook does it); reloading __builtin__ leaves the
    profile on."""
    result = reload(module)
    if module is __builtin__:
        _install_builtins()
    return result


_device_builtins.update({"compile": _compile, "eval": _eval, "input": _input,
                         "execfile": _execfile, "reload": _reload,
                         "__import__": _script_import})

# --- Calls whose arguments or results changed --------------------------------

# Changes that the check's table does not list, by (callable, form).
_CHANGED = {
    ("dict.update", "a sequence of pairs"): "2.4", ("dict.update", "no argument"): "2.4",
    ("list.insert", "a negative index"): "2.3",
    ("bool", "no argument"): "2.3",
    ("int", "a long result"): "2.3",
    ("dict", "__missing__ of a subclass"): "2.5",
}


def _argument_reason(owner, form, version=None):
    """Why the device refuses a form of arguments, or None when it takes
    it: the check's table, else the profile's own."""
    reason = kestversions.device_reason("argument", form, owner)
    if reason is None:
        version = _CHANGED.get((owner, form), version)
        if version is None:
            return None
        reason = "new in %s" % version
    return "the device's Python 2.2 has no %s() with %s: %s" % (owner, form, reason)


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
        reason = _argument_reason(dotted, kestversions.ARGUMENT_COUNTS.get(dotted, (0, "more"))[1])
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
        reason = kestversions.NEW_IN["syntax"].get("extended slice")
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


def compile_module(text, path, mode="exec", flags=0):
    """The code of a source of the script's own, read with 2.2's grammar
    (its SyntaxError where 2.2 cannot parse it) and compiled with the
    guards. mode and flags as compile() takes them (exec, eval or single;
    the __future__ flags it inherits)."""
    if mode == "eval" and isinstance(text, basestring):
        text = text.lstrip(" \t")
    if isinstance(text, unicode):
        checked = text.encode("utf-8")
    else:
        checked = text
    source, negative, renamed = read_22(checked, path, flags)
    if not renamed:
        source = text
    tree = compile(source, path, mode, ast.PyCF_ONLY_AST | (flags & FLAGS_27), True)
    if renamed:
        give_names_back(tree)
    yields_in_try(tree, path, checked.replace("\r\n", "\n"))
    tree = kestrewrite.rewrite(tree, negative)
    ast.fix_missing_locations(tree)
    _profiled.add(path)
    return compile(tree, path, mode, flags & FLAGS_27, True)


def compile_script(path):
    """The code of the script, read as the device reads it, with the guards."""
    return compile_module(kestsource.read(path), path)


def _guards():
    """The guards by the names the rewrite calls them by."""
    return {"__kestrune_name__": _name, "__kestrune_attr__": _attr, "__kestrune_call__": _call,
            "__kestrune_lshift__": _lshift, "__kestrune_mod__": _mod, "__kestrune_in__": _in,
            "__kestrune_exec__": _exec_source, "__kestrune_raise__": _raise,
            "__kestrune_except__": _except, "__kestrune_caught__": _caught,
            "__kestrune_checked__": _checked, "__kestrune_method__": _method,
            "__kestrune_counted__": _counted, "__kestrune_slice__": _slice,
            "__kestrune_class__": _class}


def _install_builtins():
    for name, guard in _guards().items():
        setattr(__builtin__, name, guard)
    __builtin__.__import__ = _guarded_import


def install(script=None):
    """Sets the profile up for the run of a script: the guards among the
    built-ins, the guarded __import__, and the import hook that compiles the
    script's own modules with 2.2's grammar and the guards."""
    if not _checks:
        _checks.update(_function_checks())
    _install_builtins()
    kestsource.install(compile_module)
