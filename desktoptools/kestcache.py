"""Where kestrune keeps its cached files, and how one is written: the
check's facts of a script's modules (kestscriptmodules) and the device
profile's compiled code (kestprofilecache). Desktop only.
"""

import os


def cache_folder():
    """The folder of kestrune's cached files: $XDG_CACHE_HOME/kestrune, or
    ~/.cache/kestrune where that is unset or not an absolute path."""
    base = os.environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "kestrune")


def replace_file(target, data):
    """Writes data as the file target: as a new file (0600, in its folder,
    made 0700 where missing) renamed over the old one, so that no reader
    sees half of it. False where that cannot be done: a cache that cannot
    be written only costs the time."""
    folder = os.path.dirname(target)
    temporary = None
    try:
        if not os.path.isdir(folder):
            os.makedirs(folder, 0700)
        temporary = os.path.join(folder, ".%s.%d.%x" % (os.path.basename(target), os.getpid(),
                                                         id(data)))
        handle = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL
                         | getattr(os, "O_NOFOLLOW", 0), 0600)
        try:
            written = 0
            while written < len(data):
                written += os.write(handle, data[written:])
        finally:
            os.close(handle)
        os.rename(temporary, target)
        temporary = None
        return True
    except EnvironmentError:
        return False
    finally:
        if temporary is not None:
            try:
                os.remove(temporary)
            except EnvironmentError:
                pass
