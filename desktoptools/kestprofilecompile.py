"""The device profile's guards of code compiled while the script runs
(kestprofile): exec, compile(), eval(), input(), execfile() and reload()
compile text as the device does, with kestprofile.compile_module. Desktop
only.
"""
import __builtin__
import sys

# kestprofile imports this module first: its compile_module and
# _install_builtins are looked up when a guard runs.
import kestprofile
import kestsource
from kestprofilebase import FLAGS_22, _device_builtins, _own_file, _with_reason

# compile()'s flag of a syntax tree (ast.PyCF_ONLY_AST; importing ast makes
# the syntax tree's types, which a run that never asks for them need not).
_ONLY_AST = 0x0400

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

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
        return kestprofile.compile_module(body, "<string>", "exec", _inherited(frame), False)
    if type(body) is file:
        return kestprofile.compile_module(body.read(), body.name, "exec", _inherited(frame), False)
    if type(body) is tuple and body and isinstance(body[0], basestring):
        return (kestprofile.compile_module(body[0], "<string>", "exec", _inherited(frame),
                                           False),) + body[1:]
    return body


def _compile(source, filename, mode, flags=0, dont_inherit=0):
    """compile() of the device: 2.2's grammar, 2.2's flags (its __future__
    features; no syntax trees)."""
    if not isinstance(source, basestring):
        return compile(source, filename, mode, flags, dont_inherit)
    if flags & ~FLAGS_22:
        reason = "the device's Python 2.2 has no such flag"
        if flags & _ONLY_AST:
            reason = "the device's Python 2.2 has no syntax trees: new in 2.5"
        raise ValueError(_with_reason("compile(): unrecognised flags", reason))
    if mode not in ("exec", "eval", "single"):
        return compile(source, filename, mode, flags, dont_inherit)
    if not dont_inherit:
        flags |= _inherited(sys._getframe(1))
    return kestprofile.compile_module(source, filename, mode, flags, False)


def _eval(source, *namespaces):
    frame = sys._getframe(1)
    g, l = _namespaces(frame, namespaces)
    if isinstance(source, basestring):
        source = kestprofile.compile_module(source, "<string>", "eval", _inherited(frame), False)
    return eval(source, g, l)


def _input(*prompt):
    frame = sys._getframe(1)
    text = raw_input(*prompt)
    return eval(kestprofile.compile_module(text, "<string>", "eval", _inherited(frame), False),
                frame.f_globals, frame.f_locals)


def _execfile(path, *namespaces):
    frame = sys._getframe(1)
    g, l = _namespaces(frame, namespaces)
    if not _own_file(path):
        return execfile(path, g, l)
    code = kestprofile.compile_module(kestsource.read(path), path, "exec", _inherited(frame), False)
    exec code in g, l


def _reload(module):
    """reload(): the script's own modules are read again as the device reads
    them (the import hook does it); reloading __builtin__ leaves the
    profile on."""
    result = reload(module)
    if module is __builtin__:
        kestprofile._install_builtins()
    return result


_device_builtins.update({"compile": _compile, "eval": _eval, "input": _input,
                         "execfile": _execfile, "reload": _reload})
