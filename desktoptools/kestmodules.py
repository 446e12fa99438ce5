"""The modules that a script imports, as the device language check reads
them: where a module is found (beside the script or in the runtime's
library) and what a star import of it binds here and on the device
(star_names, star_exports). The script's own modules are read by
kestscriptmodules.
"""

import os
import sys

from kestscriptmodules import _cache, module_facts
from kestversions import MODULE_ALIASES, STAR_LACKS, device_reason

# The folder of this module: the module folder, which holds the device
# modules.
_HERE = os.path.dirname(os.path.abspath(__file__))
# The device modules, whose star imports bind their public names.
DEVICE_MODULES = ("ostrel", "quorvel", "halvern")


def library_folders():
    library = os.path.dirname(os.__file__)
    return [library] + [p for p in sys.path if p.startswith(library + os.sep)]


def module_source(module, folder):
    """Where a module is found: (path, True) for a file in folder (the
    script's), (path, False) in the runtime's library (path None for a
    module built into the runtime), or None."""
    import imp
    parts = module.split(".")
    if folder is not None:
        path = os.path.join(folder, *parts)
        for candidate in (path + ".py", os.path.join(path, "__init__.py")):
            if os.path.isfile(candidate):
                return candidate, True
    if module in sys.builtin_module_names:
        return None, False
    search = library_folders()
    try:
        for part in parts:
            f, path, (suffix, mode, kind) = imp.find_module(part, search)
            if f is not None:
                f.close()
            if kind == imp.PKG_DIRECTORY:
                search = [path]
                path = os.path.join(path, "__init__.py")
        return path, False
    except ImportError:
        return None


def library_names(module, folders=()):
    """The names a module of the runtime's library (or of folders) exports,
    as the loaded module has them, or None where it cannot be loaded. Only
    those folders are searched, so no module of the script's is run."""
    path = sys.path[:]
    try:
        sys.path[:] = list(folders) + library_folders()
        loaded = __import__(module, {}, {}, ["*"])
    except Exception:  # a module that cannot be loaded here binds no name known
        return None
    finally:
        sys.path[:] = path
    names = getattr(loaded, "__all__", None)
    if names is None:
        names = [name for name in dir(loaded) if name[:1] != "_"]
    return names


# Library modules whose loading does more than define names (prints, runs
# the user's start-up file, opens a browser, sets up the terminal's line
# editing): their star imports are read from the source.
_NOT_LOADED = ("__main__", "antigravity", "rlcompleter", "this", "user", "webbrowser")


def star_names(module, folder, depth=0):
    """The names that 'from module import *' binds in a script in folder:
    the module's __all__, else its names without a leading underscore; of a
    module beside the script as its text binds them, of the runtime's
    library and of the device modules as the loaded module has them, and
    nothing for a module that cannot be found or that the device lacks."""
    key = ("star", module, folder)
    if key in _cache:
        return _cache[key]
    names = None
    found = None
    if module in DEVICE_MODULES:
        names = library_names(module, [_HERE])  # the module folder holds them
    elif depth <= 4:
        found = module_source(module, folder)
        if found is None and module == "os.path":
            found = (None, False)  # no file of that name: the host's path module
    if found is not None and not found[1]:
        if device_reason("module", module):
            found = None  # the device has no such module: its import fails there
        elif module not in _NOT_LOADED:
            names = library_names(module)
    if names is None and found is not None and found[0] is not None \
            and found[0].endswith(".py"):
        names = source_names(found[0], depth)
    names = frozenset(names or ())
    lacks = {}
    if found is not None and not found[1]:
        names, lacks = star_exports(module, names)
        names = frozenset(names)
    _cache[key] = names
    _cache[("star lacks", module, folder)] = lacks
    return names


def star_lacks(module, folder):
    """What 'from module import *' binds here and not on the device, as
    star_exports tells it, for a module whose names star_names read."""
    star_names(module, folder)
    return _cache[("star lacks", module, folder)]


def star_exports(module, names):
    """Of the names that 'from module import *' binds on this desktop (the
    module's __all__, else its public names), those that the device's
    module exports too, and the others with the reason the device lacks
    each: ([name, ...], {name: reason}). module is the name that the
    module's rows have in the table (os.path) or its own (posixpath)."""
    lacked = STAR_LACKS.get(MODULE_ALIASES.get(module, module), {})
    kept = [name for name in names if name not in lacked]
    return kept, dict([(name, lacked[name]) for name in names if name in lacked])


def source_names(path, depth):
    """The names that the module's source at path exports to a star
    import, or None where it cannot be read or parsed."""
    facts = module_facts(path, "star")
    if facts is None or facts.get("star") is None:
        return None
    exported, bound, stars = facts["star"]
    if exported is not None:
        return exported
    bound = set(bound)
    for module in stars:
        bound.update(star_names(module, os.path.dirname(path), depth + 1))
    return [name for name in bound if name[:1] != "_"]
