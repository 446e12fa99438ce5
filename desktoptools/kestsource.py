"""Source text as the device reads it, for the modules a script brings.

The device's Python 2.2 reads a source file without a coding declaration
as bytes: string literals keep them, unicode literals read them as
Latin-1. The desktop's Python 2.7 refuses such a file ("Non-ASCII
character ... but no encoding declared"), but compiles the same bytes
given as a string exactly as 2.2 reads the file, and still honours a
coding declaration there. The launcher runs a script so; this module does
it for the modules the script imports from its own folders.

install() puts a path hook first on sys.path_hooks. It takes the folders
outside the runtime's library and kestrune's module folder (the script's
folder, PYTHONPATH's others, what the script adds) and finds a module in
such a folder as the runtime's own importer does (imp.find_module, which
keeps its order: packages, extension modules, sources, compiled files). A
source that is all ASCII, and everything else, is loaded by imp as usual
(compiled files used and written); a source with other bytes is compiled
from its bytes. The device profile passes a compiler of its own, which
then compiles every source found there.

Desktop only: the device's runtime reads such files itself.
"""
import imp
import os
import sys

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename
_HERE = os.path.dirname(os.path.abspath(__file__))
_LIBRARY = os.path.dirname(os.path.abspath(os.__file__))
# The same two folders with every symbolic link resolved: the runtime's home
# may be reached through a link, and a folder on the path is judged by where
# it really is.
_HERE_REAL = os.path.realpath(_HERE)
_LIBRARY_REAL = os.path.realpath(_LIBRARY)
# The compiler of sources, (bytes, path) -> code object; None compiles
# only what the runtime's importer cannot.
_compiler = None
_installed = False


def _own(folder, resolve=True):
    """Whether a folder holds the script's own modules: neither the runtime's
    library (with what lies below it) nor kestrune's module folder; without
    `resolve`, judged by its name alone."""
    here, library = _HERE, _LIBRARY
    if resolve:
        folder = os.path.realpath(folder or ".")
        here, library = _HERE_REAL, _LIBRARY_REAL
    return not (folder == here or folder == library or folder.startswith(library + os.sep))


def read(path):
    f = open(path, "rb")
    try:
        return f.read()
    finally:
        f.close()


def is_ascii(text):
    try:
        text.decode("ascii")
    except UnicodeError:
        return False
    return True


def compile_bytes(text, path):
    """The code of a source as the device reads it."""
    return compile(text, path, "exec", 0, True)


class _Finder(object):
    """Finds modules in one folder of the script's own. Like pkgutil's
    importers it also lists them (pkgutil.iter_modules, pydoc)."""

    def __init__(self, folder):
        if not isinstance(folder, str) or not os.path.isdir(folder or ".") or not _own(folder):
            raise ImportError("not a folder of the script's own")
        self.folder = folder

    def find_module(self, fullname, path=None):
        try:
            found = imp.find_module(fullname.rpartition(".")[2], [self.folder])
        except ImportError:
            return None
        return _Loader(found)

    def iter_modules(self, prefix=""):
        import pkgutil
        return pkgutil.ImpImporter(self.folder).iter_modules(prefix)


class _Loader(object):
    """Loads what a _Finder found, and answers as PEP 302's optional loader
    methods do (runpy and pkgutil ask them)."""

    def __init__(self, found):
        self.found = found

    def source(self):
        """The source file of the module (a package's __init__.py), or None
        where it has none."""
        path, kind = self.found[1], self.found[2][2]
        if kind == imp.PKG_DIRECTORY:
            path = os.path.join(path, "__init__.py")
            return os.path.isfile(path) and path or None
        return kind == imp.PY_SOURCE and path or None

    def load_module(self, fullname):
        stream, path, description = self.found
        try:
            source = self.source()
            if source is not None:
                text = read(source)
                if _compiler is not None or not is_ascii(text):
                    return _run(fullname, text, source,
                                description[2] == imp.PKG_DIRECTORY and path)
            return imp.load_module(fullname, stream, path, description)
        finally:
            if stream is not None:
                stream.close()

    def is_package(self, fullname):
        return self.found[2][2] == imp.PKG_DIRECTORY

    def get_filename(self, fullname):
        return self.source() or self.found[1]

    def get_source(self, fullname):
        source = self.source()
        return source and read(source)

    def get_code(self, fullname):
        source = self.source()
        if source is not None:
            return (_compiler or compile_bytes)(read(source), source)
        import pkgutil
        return pkgutil.ImpLoader(fullname, *self.found).get_code(fullname)


def _run(fullname, text, source, package):
    """Runs a module's source as the runtime's importer runs it: in the module
    of that name, a new one unless reload() runs it again, which is in
    sys.modules during the run; a new module is taken out again when it
    fails."""
    code = (_compiler or compile_bytes)(text, source)
    existing = sys.modules.get(fullname)
    module = existing or imp.new_module(fullname)
    module.__file__ = source
    if package:
        module.__path__ = [package]
    sys.modules[fullname] = module
    try:
        exec code in module.__dict__
    except:
        if existing is None and sys.modules.get(fullname) is module:
            del sys.modules[fullname]
        raise
    return sys.modules.get(fullname, module)


def install(compiler=None):
    """Puts the hook on sys.path_hooks (once), and forgets what the runtime
    has already decided for the script's own folders."""
    global _compiler, _installed
    if compiler is not None:
        _compiler = compiler
    if not _installed:
        sys.path_hooks.insert(0, _Finder)
        for folder, finder in sys.path_importer_cache.items():
            if finder is None and isinstance(folder, str) and _own(folder, False):
                del sys.path_importer_cache[folder]
        _installed = True
