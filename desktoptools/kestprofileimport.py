"""The device profile's import guards (kestprofile): __import__ of the
process, which guards the imports of the script's own code alone, and the
script's `imp`, whose finder and loaders refuse what the device's runtime
lacks. Desktop only.
"""
import __builtin__
import imp
import os
import sys

import kestsource
from kestprofilebase import (_IMPORT_NAME, _argument_reason, _device_builtins, _in_library,
                             _module_owner, _opcode, _own_file, _profiled, _with_reason,
                             device_reason)

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

_original_import = __builtin__.__import__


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
    import kestmodules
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

_device_builtins["__import__"] = _script_import
