"""What the device profile's guards share (kestprofile): the reasons the
device lacks a thing, the built-in types by the names the check's table
gives them, what the script's own code is, and the judging of an attribute
that the attribute guard and the method guard both make. Desktop only.
"""
import os
import sys
import types

import kestsource
from kestexceptions import EXCEPTION_NAMES as _EXCEPTION_NAMES, sys_exception as _sys_exception

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

# The features of 2.2's __future__, and the flags of its compile() (those
# features, and nested scopes).
FUTURE_FLAGS = {"nested_scopes": 0x0010, "generators": 0x1000, "division": 0x2000}
FLAGS_22 = 0x0010 | 0x1000 | 0x2000
# Those 2.7's compiler takes (generators are always on there).
FLAGS_27 = 0x0010 | 0x2000

# --- What the device lacks ---------------------------------------------------

# The check's tables (kestversions), imported when first asked: a run that
# never asks does not pay for them.
_versions = []


def versions():
    if not _versions:
        import kestversions
        _versions.append(kestversions)
    return _versions[0]


def device_reason(kind, name, owner=None):
    """Why the device's Python 2.2 lacks a thing, as the check words it
    (kestversions' one table), or None when it has it: kind "module" (a dotted
    name), "builtin", "method" (owner a built-in type's name), "attribute"
    (owner a module's name) or "keyword" (owner the callable)."""
    reason = versions().device_reason(kind, name, owner)
    if reason is not None and reason.startswith("new in "):
        reason = "the device's Python 2.2 has none: " + reason
    return reason


def _listed_attribute_names():
    """Every name that some module or built-in type may lack: the profile's
    guard looks at these attributes. The check's table keys each by its
    owner and name."""
    names = set(versions().OS_POSIX_ONLY)
    for kind in ("attribute", "method"):
        for key in versions().NEW_IN[kind]:
            if isinstance(key, tuple):
                names.add(key[-1])
            else:
                names.add(str(key).split(".")[-1])
    return names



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


def _module_owner(module):
    name = getattr(module, "__name__", None)
    if module is os.path:
        return "os.path"
    return name


# The runtime's opcodes of an import and of an attribute's load
# (dis.opmap["IMPORT_NAME"], dis.opmap["LOAD_ATTR"]; the tests hold them to
# dis): written down, as importing dis costs a run more than a millisecond.
_IMPORT_NAME = 108
_LOAD_ATTR = 106


def _opcode(frame):
    """The instruction a frame is running."""
    return ord(frame.f_code.co_code[frame.f_lasti])


def _own_file(path):
    """Whether a file is one of the script's own (outside the runtime's
    library and kestrune's module folder)."""
    return isinstance(path, str) and kestsource._own(os.path.dirname(os.path.abspath(path)))


def _guarded_tables():
    """The names, attributes and keywords that the rewrite guards (and the
    device's getattr looks at), worked out once, when all the guards'
    modules are imported."""
    if not _tables:
        import __builtin__
        names = set(_device_builtins)
        names.update([n for n in dir(__builtin__) if device_reason("builtin", n) is not None])
        names.update([n for n in versions().NEW_IN["builtin"]
                      if device_reason("builtin", n) is not None])
        attributes = _listed_attribute_names()
        attributes.update(_EXCEPTION_NAMES)
        for kind, owner in _OWNER_TYPES.items():
            attributes.update([n for n in kind.__dict__
                               if device_reason("method", n, owner) is not None])
        # The keywords that built-in callables other than dict() gained.
        keywords = set(["key", "cmp", "reverse", "encoding", "errors"])
        _tables.update(names=names, attributes=attributes, keywords=keywords)
    return _tables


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
    reason = versions().device_reason("argument", form, owner)
    if reason is None:
        version = _CHANGED.get((owner, form), version)
        if version is None:
            return None
        reason = "new in %s" % version
    return "the device's Python 2.2 has no %s() with %s: %s" % (owner, form, reason)
