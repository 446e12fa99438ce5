"""The modules of a script's own that the device language check reads,
loosely: the method names they define, the modules they import in turn,
what their star import binds (star_facts), kept in the user's cache folder
(cache_folder, write_module_cache).
"""

import os
import stat
import time

from kestcache import cache_folder, replace_file
from kestgrammar import read as _read

# What one check or one run of the check's main keeps: star imports, the
# modules read, the names reached, whether main checks many scripts.
_cache = {}

# A module of the script's own is read when the script imports it, and the
# modules that one imports in turn: the method names they define, the
# modules they import, what their star import binds. What is learnt of a
# file is kept in the user's cache folder by the file's path, modification
# time and size, so a module is read again only once it has changed. The
# cache only saves time: one that cannot be read, written or understood is
# as no cache.

# Loosely read: definitions of methods and attributes (a def, an assignment
# in a class body or to an attribute), and import statements.
_DEFINED = r"^[ \t]*def[ \t]+(\w+)|^[ \t]+(\w+)[ \t]*=[^=]|\.(\w+)[ \t]*=[^=]"
_IMPORTS = (r"^[ \t]*import[ \t]+([\w.][\w., \t]*)"
            r"|^[ \t]*from[ \t]+\.?([\w.]*)[ \t]+import[ \t]+\(?[ \t]*(\*|\w[\w, \t]*)")
_CACHE_FILE = "check-modules.json"
_CACHE_FORMAT = "kestrune check modules 1"
# Past this many files, a cache written keeps only those of its process.
_CACHE_ENTRIES = 4000
# A larger file is none of the check's: it is not read.
_CACHE_BYTES = 64 * 1024 * 1024
# A file changed less than this many seconds ago is not kept: a file system
# that keeps times to the second or two would give the same time and size to
# an edit made soon after it.
_SETTLED = 2.5


def known_modules():
    """What the cache file holds, by path: {path: entry}, loaded once a
    process; {} for a missing, corrupt or foreign file."""
    if "modules" not in _cache:
        import json
        known = {}
        try:
            # Opened without waiting: a FIFO of that name is no cache either.
            handle = os.open(os.path.join(cache_folder(), _CACHE_FILE),
                             os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
            f = os.fdopen(handle, "rb")
            try:
                text = ""
                if stat.S_ISREG(os.fstat(handle).st_mode):
                    text = f.read(_CACHE_BYTES + 1)
            finally:
                f.close()
            stored = None
            if len(text) <= _CACHE_BYTES:
                stored = json.loads(text)
            if isinstance(stored, dict) and stored.get("format") == _CACHE_FORMAT \
                    and isinstance(stored.get("modules"), dict):
                for key, entry in stored["modules"].items():
                    if isinstance(entry, dict):
                        known[key.encode("latin-1")] = entry
        except (EnvironmentError, ValueError, UnicodeError, RuntimeError):  # deep nesting
            known = {}
        _cache["modules"] = known
        _cache["modules used"] = set()
        _cache["modules recent"] = set()
        _cache["modules changed"] = False
    return _cache["modules"]


def strings(value):
    return isinstance(value, list) and not [v for v in value if not isinstance(v, basestring)]


def usable(entry, kind):
    """Whether a cached entry holds kind's facts in their own shape."""
    if kind == "names":
        return strings(entry.get("methods")) and strings(entry.get("imports"))
    star = entry.get("star", ())
    return star is None or (isinstance(star, list) and len(star) == 3 and (
        star[0] is None or strings(star[0])) and strings(star[1]) and strings(star[2]))


def module_facts(path, kind="names"):
    """What the check learns of the module's source at path: an entry
    whose "methods" and "imports" (kind "names") or "star" (kind "star",
    None where the text does not parse) are filled; None where the file
    cannot be read."""
    try:
        status = os.stat(path)
        known = known_modules()
        stamp = [status.st_mtime, status.st_size]
        entry = known.get(path)
        if entry is None or entry.get("stamp") != stamp:
            entry = {"stamp": stamp}
        if not usable(entry, kind):
            text = _read(path)
            if kind == "names":
                entry["methods"] = defined_names(text)
                entry["imports"] = imported_modules(text)
            else:
                try:
                    entry["star"] = list(star_facts(text))
                except (SyntaxError, TypeError, ValueError):
                    entry["star"] = None
            known[path] = entry
            _cache["modules changed"] = True
        if status.st_mtime > time.time() - _SETTLED:
            _cache["modules recent"].add(path)
    except EnvironmentError:
        return None
    _cache["modules used"].add(path)
    return entry


def defined_names(text):
    import re
    names = set()
    for match in re.finditer(_DEFINED, text, re.M):
        names.update([group for group in match.groups() if group])
    return sorted(names)


def imported_modules(text):
    """The modules that a module's import statements name, dotted: for
    'from m import a', m and m.a (a may be a module of package m)."""
    import re
    modules = []
    for match in re.finditer(_IMPORTS, text, re.M):
        plain, source, names = match.groups()
        if plain is not None:
            modules.extend([item.split()[0] for item in plain.split(",") if item.strip()])
            continue
        items = [item.split()[0] for item in names.split(",") if item.strip() not in ("", "*")]
        if source:
            modules.append(source)
            modules.extend([source + "." + item for item in items])
        else:
            modules.extend(items)  # from . import a: a module beside this one
    return modules


def write_module_cache():
    """Writes what this process learnt of modules to the cache file, as a
    new file renamed over the old one, so that no reader sees half of it;
    a folder that cannot be made or written to only costs the time."""
    if not _cache.get("modules changed"):
        return
    import json
    known = _cache["modules"]
    if len(known) > _CACHE_ENTRIES:
        known = dict([(path, known[path]) for path in _cache["modules used"]])
    known = dict([(path, entry) for path, entry in known.items()
                  if path not in _cache["modules recent"]])
    folder = cache_folder()
    stored = {"format": _CACHE_FORMAT,
              "modules": dict([(path.decode("latin-1"), entry) for path, entry in known.items()])}
    if replace_file(os.path.join(folder, _CACHE_FILE),
                    json.dumps(stored, encoding="latin-1", separators=(",", ":"))):
        _cache["modules changed"] = False


def module_files(module, folders):
    """The files of the script's own that importing module (dotted) reads:
    a package's __init__.py for each package, then the module's file,
    searched in the first of folders that holds its top."""
    parts = module.split(".")
    for folder in folders:
        files = []
        path = folder
        for part in parts:
            path = os.path.join(path, part)
            package = os.path.join(path, "__init__.py")
            if os.path.isfile(package):
                files.append(package)
            elif os.path.isfile(path + ".py"):
                files.append(path + ".py")
                break  # a module: what follows is an attribute of it
            else:
                break
        if files:
            return files
    return []


def names_defined_by(folder, modules):
    """Method and attribute names that the script's own modules in folder
    define: those it imports (dotted names, modules), and those that they
    import in turn; read loosely: a name found here silences a method
    finding."""
    names = set()
    if folder is None:
        return names
    files = []
    for module in modules:
        files.extend(module_files(module, [folder]))
    reached = reached_names(files, folder)
    for path in files:
        names.update(reached[path])
    return names


def imported_files(path, folder):
    """The files that the module at path imports, of the script's own in
    folder (a package's module finds its own package's first), and the
    names it defines."""
    facts = module_facts(path)
    if facts is None:
        return [], ()
    folders = [os.path.dirname(path)]
    if folders[0] != folder:
        folders.append(folder)
    files = []
    for module in facts["imports"]:
        files.extend(module_files(module, folders))
    return files, facts["methods"]


def reached_names(roots, folder):
    """For each file of roots and each that it imports in turn, the names
    that it and every file it reaches define, by path. Files that import
    one another in a ring share their names: each ring is found once (the
    strongly connected components of the import graph, by Tarjan's walk),
    so checking a folder whose modules all import one another reads each
    one once. What is found is kept for the run (the "reached" entry,
    dropped by check_source and main as they begin)."""
    reached = _cache.setdefault("reached", {}).setdefault(folder, {})
    order = {}
    low = {}
    edges = {}
    own = {}
    stack = []
    for root in roots:
        if root in reached or root in order:
            continue
        work = [(root, None)]
        while work:
            node, successors = work[-1]
            if successors is None:
                order[node] = low[node] = len(order)
                stack.append(node)
                edges[node], own[node] = imported_files(node, folder)
                successors = iter(edges[node])
                work[-1] = (node, successors)
            deeper = None
            for successor in successors:
                if successor in reached:
                    continue
                if successor not in order:
                    deeper = successor
                    break
                low[node] = min(low[node], order[successor])  # on the stack still
            if deeper is not None:
                work.append((deeper, None))
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == order[node]:
                ring = []
                while not ring or ring[-1] != node:
                    ring.append(stack.pop())
                names = set()
                for member in ring:
                    names.update(own[member])
                for member in ring:
                    for successor in edges[member]:
                        if successor in reached:
                            names.update(reached[successor])
                names = frozenset(names)
                for member in ring:
                    reached[member] = names
    return reached


def star_facts(text):
    """What a module's text tells of its star import, by itself: (its
    __all__ or None, the names it binds, the modules it star-imports)."""
    import ast
    exported = None
    bound = set()
    stars = []
    statements = list(ast.parse(text).body)
    while statements:
        statement = statements.pop(0)
        targets = []
        if isinstance(statement, (ast.FunctionDef, ast.ClassDef)):
            bound.add(statement.name)
        elif isinstance(statement, ast.Assign):
            targets = statement.targets
            names = string_list(statement.value)
            if names is not None and [t for t in targets if getattr(t, "id", None) == "__all__"]:
                exported = names
        elif isinstance(statement, ast.AugAssign):
            names = string_list(statement.value)
            if getattr(statement.target, "id", None) == "__all__" and names is not None:
                exported = (exported or []) + names
        elif isinstance(statement, ast.Expr) and isinstance(statement.value, ast.Call):
            function = statement.value.func
            if isinstance(function, ast.Attribute) and getattr(function.value, "id", None) \
                    == "__all__" and statement.value.args:
                names = string_list(statement.value.args[0])
                if function.attr == "extend" and names is not None:
                    exported = (exported or []) + names
                elif function.attr == "append" and isinstance(statement.value.args[0], ast.Str):
                    exported = (exported or []) + [statement.value.args[0].s]
        elif isinstance(statement, ast.Import):
            for alias in statement.names:
                bound.add(alias.asname or alias.name.split(".")[0])
        elif isinstance(statement, ast.ImportFrom):
            for alias in statement.names:
                if alias.name == "*":
                    if not statement.level:
                        stars.append(statement.module)
                else:
                    bound.add(alias.asname or alias.name)
        elif isinstance(statement, (ast.For, ast.With)):
            targets = [getattr(statement, "target", None) or statement.optional_vars]
        if isinstance(statement, (ast.If, ast.For, ast.While, ast.With, ast.TryExcept,
                                  ast.TryFinally)):
            for field in ("body", "orelse", "finalbody"):
                statements.extend(getattr(statement, field, []))
            for handler in getattr(statement, "handlers", []):
                statements.extend(handler.body)
        for target in targets:
            for node in ast.walk(target):
                if isinstance(node, ast.Name):
                    bound.add(node.id)
    return exported, sorted(bound), stars


def string_list(node):
    import ast
    if isinstance(node, (ast.List, ast.Tuple)) and not [
            e for e in node.elts if not isinstance(e, ast.Str)]:
        return [e.s for e in node.elts]
    return None
