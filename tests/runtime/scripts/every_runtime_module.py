"""Imports every extension module of the running runtime's standard library
(the files of its lib-dynload folder, as the runtime's own sys.path names
it), then uses the three that need the libraries kept with the runtime.
Prints "<n> modules imported from <folder>", or one line for each module that
fails, and exits with 1 then."""
import imp
import os
import sys

# A folder shared with the debug interpreter also holds its modules
# (name_d.<suffix>), which only that interpreter loads; its own suffixes all
# start with "_d".
DEBUG = hasattr(sys, "gettotalrefcount")
SUFFIXES = sorted([suffix for suffix, mode, kind in imp.get_suffixes() if kind == imp.C_EXTENSION],
                  key=len, reverse=True)


def module_names(folder):
    names = []
    for name in sorted(os.listdir(folder)):
        for suffix in SUFFIXES:
            if name.endswith(suffix):
                module = name[:-len(suffix)]
                if DEBUG or not module.endswith("_d"):
                    names.append(module)
                break
    return names


def main():
    folders = [entry for entry in sys.path if os.path.basename(entry) == "lib-dynload"]
    if len(folders) != 1:
        print "no single lib-dynload folder on sys.path: %r" % (sys.path,)
        return 1
    names = module_names(folders[0])
    failed = 0
    for name in names:
        try:
            __import__(name)
        except ImportError, e:
            print "%s: %s" % (name, e)
            failed = 1
    if failed or not names:
        return 1
    if "_ssl" in names:
        import ssl
        ssl.create_default_context()
    if "_hashlib" in names:
        import hashlib
        # md4 has no fallback of Python's own: only OpenSSL gives it.
        assert hashlib.new("md4", "abc").hexdigest() == "a448017aaf21d8525fc10ae87aa6729d"
    if "_ctypes" in names:
        import ctypes
        assert ctypes.CDLL(None).strlen("four") == 4
    print "%d modules imported from %s" % (len(names), os.path.realpath(folders[0]))
    return 0


sys.exit(main())
