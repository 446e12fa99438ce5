"""The device profile's cache of compiled code (kestprofile): the code that
kestprofile.compile_module made of a source file's text, kept in the user's
cache folder ($XDG_CACHE_HOME/kestrune/device-code, beside the check's
modules), so that a run of an unchanged script or module under the profile
reads its code instead of parsing it with 2.2's grammar and rewriting it
again.

An entry holds everything its code was made from: the text itself, the
file name, the mode and the flags, and the stamp of what made it (the
runtime's version and magic number, and the size and modification time of
each file of the profile's compiler, and the runtime's options). It is used
only where all of them are
the same, so it gives what a compile would give. Only code that compiled is
kept: a text that fails is read again each time, and fails as before. The
guards, which the rewrite puts into the code as constants, are kept by
name and given back on loading.

The cache only saves time: a file that cannot be read, written or
understood, that is corrupt, that is not a regular file, or that another
user owns or may write, is as no cache. A file is written as a new one
(0600, in a folder made 0700) renamed over the old, so that no reader sees
half of it; past 4000 entries the least recently written go. Desktop only.
"""
import imp
import marshal
import os
import stat
import sys
import types
import zlib

import kestsource
from kestcache import cache_folder, replace_file

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

_FORMAT = "kestrune device code 1\n"
_FOLDER = "device-code"
# A larger entry is not read (nor written).
_MOST_BYTES = 16 * 1024 * 1024
# Past this many entries, a write removes the least recently written ones
# down to _KEPT_ENTRIES: scripts run once (made in temporary folders) do not
# pile up.
_MOST_ENTRIES = 4000
_KEPT_ENTRIES = 3000
# The files whose code or data makes the profile's compiled code, beside
# this module.
_MAKERS = ("kestprofile.py", "kestprofilebase.py", "kestprofileread.py", "kestprofilevalue.py",
           "kestprofilecalls.py", "kestprofileimport.py", "kestprofilecompile.py",
           "kestprofilecache.py", "kestrewrite.py", "kestgrammar.py", "kestversions.py",
           "kestexceptions.py", "kestsource.py", "grammar22.txt", "kestcheck-tables.pickle")
_stamp = []


def _maker_stamp():
    """What made the code: the runtime, and each maker's size and time."""
    if not _stamp:
        files = []
        for name in _MAKERS:
            try:
                status = os.stat(os.path.join(kestsource._HERE, name))
                files.append((name, status.st_size, status.st_mtime))
            except EnvironmentError:
                files.append((name, None, None))
        # The runtime's options that change what it compiles (-O, -Q, -U)
        # are among its flags.
        _stamp.append((sys.hexversion, sys.maxint, imp.get_magic(), tuple(sys.flags),
                       tuple(files)))
    return _stamp[0]


def cacheable(text, path, mode):
    """Whether code of this text is kept: a file's module text."""
    return (type(text) is str and type(path) is str and mode == "exec" and path != ""
            and not path.startswith("<"))


def _entry_file(path, mode, flags):
    key = zlib.crc32(repr((path, mode, flags))) & 0xffffffff
    return os.path.join(cache_folder(), _FOLDER, "%08x.code" % key)


def _swap_constants(code, swap):
    """The code with each constant given by swap(constant) (None keeps it),
    the functions and classes in it done the same."""
    constants = []
    changed = False
    for constant in code.co_consts:
        if type(constant) is types.CodeType:
            new = _swap_constants(constant, swap)
        else:
            new = swap(constant)
            if new is None:
                new = constant
        changed = changed or new is not constant
        constants.append(new)
    if not changed:
        return code
    return types.CodeType(code.co_argcount, code.co_nlocals, code.co_stacksize, code.co_flags,
                          code.co_code, tuple(constants), code.co_names, code.co_varnames,
                          code.co_filename, code.co_name, code.co_firstlineno, code.co_lnotab,
                          code.co_freevars, code.co_cellvars)


def load(text, path, mode, flags, guards):
    """The code kept for this text, with the guards (by name) in it, or
    None."""
    try:
        handle = os.open(_entry_file(path, mode, flags),
                         os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_NOFOLLOW", 0))
    except EnvironmentError:
        return None
    try:
        status = os.fstat(handle)
        if (not stat.S_ISREG(status.st_mode) or status.st_uid != os.geteuid()
                or status.st_mode & 0022 or status.st_size > _MOST_BYTES):
            return None
        data = os.read(handle, status.st_size + 1)
    except EnvironmentError:
        return None
    finally:
        os.close(handle)
    head = len(_FORMAT) + 9
    if not data.startswith(_FORMAT) or len(data) < head or data[head - 1] != "\n":
        return None
    payload = data[head:]
    if "%08x" % (zlib.crc32(payload) & 0xffffffff) != data[len(_FORMAT):head - 1]:
        return None
    try:
        entry = marshal.loads(payload)
    except Exception:
        return None
    if not (type(entry) is tuple and len(entry) == 6 and type(entry[5]) is types.CodeType
            and entry[0] == _maker_stamp() and entry[1] == path and entry[2] == mode
            and entry[3] == flags and type(entry[4]) is str and entry[4] == text):
        return None
    missing = []

    def guard(constant):
        if type(constant) is list:
            if len(constant) != 1 or constant[0] not in guards:
                missing.append(constant)
                return None
            return guards[constant[0]]
        return None
    code = _swap_constants(entry[5], guard)
    if missing:
        return None
    return code


def store(text, path, mode, flags, code, guards):
    """Keeps the code of a text; a code that cannot be kept (a constant
    marshal does not write), or a folder that cannot be made or written,
    only costs the time."""
    names = dict([(id(guard), name) for name, guard in guards.items()])
    code = _swap_constants(code, lambda constant: id(constant) in names
                           and [names[id(constant)]] or None)
    try:
        payload = marshal.dumps((_maker_stamp(), path, mode, flags, text, code))
    except ValueError:
        return
    if len(payload) > _MOST_BYTES:
        return
    data = "%s%08x\n%s" % (_FORMAT, zlib.crc32(payload) & 0xffffffff, payload)
    target = _entry_file(path, mode, flags)
    if replace_file(target, data):
        try:
            _prune(os.path.dirname(target))
        except EnvironmentError:
            pass


def _prune(folder):
    """Removes the least recently written entries where there are too many;
    an entry another run removes first, or one that cannot be removed, is
    left."""
    names = [name for name in os.listdir(folder) if name.endswith(".code")]
    if len(names) <= _MOST_ENTRIES:
        return
    written = []
    for name in names:
        try:
            written.append((os.lstat(os.path.join(folder, name)).st_mtime, name))
        except EnvironmentError:
            pass
    written.sort()
    for when, name in written[:len(written) - _KEPT_ENTRIES]:
        try:
            os.remove(os.path.join(folder, name))
        except EnvironmentError:
            pass
