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

This module compiles the script's code and sets the profile up; the guards
are modules of their own: kestprofilebase (what they share),
kestprofileimport (imports), kestprofilevalue (names, attributes, ints,
formats), kestprofilecompile (code compiled at run time) and
kestprofilecalls (calls, slices, classes). The names that the rewrite, the
launcher and the tests use stay importable from here. The code compiled of
a file's text is kept in the user's cache folder (kestprofilecache), and
the reading and the rewrite (kestprofileread, kestrewrite, with ast and
2.2's parser) are imported when a text is first compiled anew: a run whose
code is all kept pays for neither.
"""
import __builtin__
import sys

import kestprofilecache
import kestsource
from kestexceptions import EXCEPTION_NAMES as _EXCEPTION_NAMES, as_raised  # noqa: F401
from kestexceptions import (caught_value as _caught, except_kind as _except,
                            raise_value as _raise)
from kestprofilebase import (FLAGS_27, _OWNER_TYPES, _device_builtins,  # noqa: F401
                             _guarded_tables, _listed_attribute_names, _profiled, _tables,
                             device_reason)
from kestprofileimport import _guarded_import
from kestprofilevalue import _attr, _in, _lshift, _mod, _name, _unsigned_places  # noqa: F401
from kestprofilecompile import _exec_source
from kestprofilecalls import (_CHECKED_NAMES, _LIBRARY_COUNTS, _call, _checked,  # noqa: F401
                              _checks, _class, _counted, _function_checks, _method, _slice)

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename


def compile_module(text, path, mode="exec", flags=0, keep=True):
    """The code of a source of the script's own, read with 2.2's grammar
    (its SyntaxError where 2.2 cannot parse it) and compiled with the
    guards. mode and flags as compile() takes them (exec, eval or single;
    the __future__ flags it inherits). The code of a file's text is kept
    (kestprofilecache) unless `keep` is false, as for text the script
    compiles while it runs."""
    if mode == "eval" and isinstance(text, basestring):
        text = text.lstrip(" \t")
    keep = keep and kestprofilecache.cacheable(text, path, mode)
    if keep:
        code = kestprofilecache.load(text, path, mode, flags, _guards())
        if code is not None:
            _profiled.add(path)
            return code
    code, warns = _compile_anew(text, path, mode, flags)
    # A compile that may warn is made again each time, so that the warning
    # is given again each time.
    if keep and not warns:
        kestprofilecache.store(text, path, mode, flags, code, _guards())
    return code


def _may_warn(tree):
    """Whether the runtime's compiler may warn of the tree: a global
    statement (a name used or bound before it), an assert of a tuple, a
    star import (in a function), or any code where python's -3 asks for
    warnings of what Python 3 changes."""
    import ast
    if sys.flags.py3k_warning:
        return True
    for node in ast.walk(tree):
        if isinstance(node, ast.Global):
            return True
        if isinstance(node, ast.Assert) and isinstance(node.test, ast.Tuple):
            return True
        if isinstance(node, ast.ImportFrom) and [a for a in node.names if a.name == "*"]:
            return True
    return False


def _compile_anew(text, path, mode, flags):
    """The code of a text, read and rewritten, and whether its compile may
    have warned."""
    import ast
    import kestrewrite
    from kestprofileread import give_names_back, read_22, yields_in_try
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
    warns = _may_warn(tree)
    tree = kestrewrite.rewrite(tree, negative)
    ast.fix_missing_locations(tree)
    _profiled.add(path)
    return compile(tree, path, mode, flags & FLAGS_27, True), warns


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
