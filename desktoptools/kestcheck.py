"""The device language check of kestrune: reads Python scripts without
running them and reports every construct that the device's Python 2.2
cannot run, one finding a line in the form of compilers and linters:

    path:line:column: CODE message [certainty]

The code names the rule (CODES); the certainty tells a finding that holds
whatever the values are from one that rests on the type the check takes a
value to have. A comment on the line, "# noqa: CODE" or "# kestrune:
ignore[CODE]", silences that code there.

Desktop only: it runs on the desktop's Python 2.7 and its lib2to3. A
grammar of Python 2.2 (grammar22.txt beside this module) is the judge of
syntax. Where it rejects a script, the script is parsed again with
lib2to3's own grammar (Python 2.7), and that tree names each construct
that 2.2 lacks at its own place; a rejection that no named construct
explains is still reported, at the token where 2.2's parser stopped. The
tree is then walked for what a grammar cannot see: generators without
their __future__ import, literals and shifts whose value differs on the
device, built-in names, modules, methods, module attributes, keyword
arguments and argument forms that 2.2 lacks, modules and os functions that
no Windows CE device has, substring tests, and what 2.2 runs but the
desktop's 2.7 cannot (string exceptions, 'with' and 'as' as names). A use
that the script guards (a try whose handler catches what the device raises
there, hasattr or getattr with a default) is its own fallback, and silent.

Lines and columns count from 1; a column counts characters (bytes) as
flake8 does, a tab being one.
"""

import bisect
import os
import sys

# The token numbers that the tree's leaves carry; the tokenizer itself is
# imported where a script is read (kestgrammar.tokenize_source).
from lib2to3.pgen2 import token

from kestshell import warning

from kestfindings import CERTAINTY, CODES, DEVICE_ONLY, format_finding
from kestfindings import (coding_problem as _coding_problem, describe as _describe,
                          finding as _finding, lacks as _lacks, missing as _missing,
                          new_in as _none, reported as _reported, unparsable as _unparsable)
from kestgrammar import MAX_NESTING, RECURSION, Refused, write_tables
from kestgrammar import (first as _first, future_features as _future_features, last as _last,
                         leaves as _leaves, parse as _parse, read as _read,
                         tokenize_source as _tokenize, variant as _variant)
from kestmodules import DEVICE_MODULES, star_exports
from kestmodules import star_lacks as _star_lacks, star_names as _star_names
from kestscriptmodules import _cache, cache_folder, write_module_cache
from kestscriptmodules import names_defined_by as _names_defined_by
from kestversions import (ARGUMENT_COUNTS, BUILTINS_22, FUTURE_22, LIBRARY_22,
                         MODULE_ALIASES, NEVER_ON_DEVICE, NEW_IN, OS_POSIX_ONLY, POSIX_ONLY,
                         STAR_LACKS, UNDOCUMENTED, device_reason)


# Handlers that catch a failed import: an import in the 'try' clause of
# such a statement is the script's own way of coping without the module.
IMPORT_ERROR_CATCHERS = ("ImportError", "StandardError", "Exception", "BaseException")
# Likewise for the uses that the device fails at, by the code of their
# finding and the exception that it raises there; a handler of every
# exception is no sign of that.
USE_CATCHERS = {
    "K301": ("NameError",), "K303": ("AttributeError", "NameError"),
    "K401": ("AttributeError",), "K402": ("TypeError",), "K403": ("TypeError",),
    "K404": ("TypeError",),
}

# The name of the script that standard input holds, as python names it.
STDIN = "<stdin>"


def check_source(text, path=None):
    """Checks the source text of a script; path names the script, whose
    folder holds the modules of its own that it may import. Returns the
    findings sorted by position, each a tuple (line, column, message), the
    message starting with the rule's code; a finding whose line has a
    comment that silences its code is left out. Raises Refused for a script
    nested too deeply to read."""
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, RECURSION))
    if not _cache.get("many"):
        _cache.pop("reached", None)  # a module may have changed since the last check
    try:
        return _check_source(text, path)
    finally:
        sys.setrecursionlimit(limit)
        if not _cache.get("many"):  # main writes once, after the last script
            write_module_cache()


def _check_source(text, path):
    if isinstance(text, unicode):
        text = text.encode("utf-8")
    text = text.replace("\r\n", "\n")
    found = []
    if text.startswith("\xef\xbb\xbf"):
        found.append(_lacks((1, 0), "UTF-8 byte order mark"))
        text = text[3:]
    if not text.endswith("\n"):
        text += "\n"
    coding = _coding_problem(text)
    if coding is not None:
        found.append(coding)
    tokens, token_error, comments = _tokenize(text)
    features = _future_features(tokens)
    found.extend(_literal_findings(tokens))

    drop = ()
    if "generators" not in features:
        drop = ("yield",)
    tables = _variant("22", drop)
    tree, stop = _parse(tables, tokens)
    tables22 = tables
    # Where 2.2's grammar rejects the script, the desktop's reads it and its
    # tree names what 2.2 lacks. It also reads what the two grammars read
    # differently: print as a function, yield making a generator rather than
    # being an ordinary name.
    if (stop is not None or "print_function" in features
            or (drop and [t for t in tokens if t[:2] == (token.NAME, "yield")])):
        drop = ("nonlocal",)
        if "print_function" in features:
            drop += ("print",)
        tables27 = _variant("27", drop)
        tree27 = _parse(tables27, tokens)[0]
        if tree27 is not None:
            tree, tables = tree27, tables27
    if tree is not None:
        folder = None
        if path is not None:
            folder = os.path.dirname(os.path.abspath(path))
        walker = _Walker(tables, features, folder, tokens)
        found.extend(walker.walk(tree))
        if tables is tables22:
            found.extend(walker.names_of_later_keywords(tree))

    if stop is not None:
        position = stop[0]
        if not [1 for f in found if f[0] <= position <= f[1]]:
            found.append(_unparsable(position, _describe(stop[1], stop[2])))
    if token_error is not None:
        message, (line, column) = token_error
        lines = text.split("\n")
        if line > len(lines) - 1:
            line, column = len(lines) - 1, len(lines[-2])
        found.append(_finding((line, column), "K101", "syntax error: %s" % message))
    return _reported(found, comments)


def check_file(path):
    """Checks the script at path; raises EnvironmentError when it cannot
    be read."""
    f = open(path, "rb")
    try:
        text = f.read()
    finally:
        f.close()
    return check_source(text, path)


def scripts_in(paths):
    """The scripts that paths name: a file as it is, a folder as every .py
    file below it ("-" standing for standard input, a folder of that name
    or not), hidden folders (.git, ...) skipped, in a stable order:
    each folder's files by name, then its folders by name. Links to folders
    are not followed. A folder that cannot be listed comes as the
    EnvironmentError that says so."""
    for path in paths:
        if path == "-" or not os.path.isdir(path):
            yield path
            continue
        errors = []
        for folder, folders, files in os.walk(path, onerror=errors.append):
            while errors:
                yield errors.pop(0)
            folders[:] = sorted([name for name in folders if not name.startswith(".")])
            for name in sorted(files):
                if name.endswith(".py"):
                    yield os.path.join(folder, name)
        while errors:
            yield errors.pop(0)


def main(paths, out=None, err=None, stdin=None):
    """Checks each script, or each script below a folder, and writes the
    findings to out (standard output); "-" is the script that stdin
    (standard input) holds, named "<stdin>" as python names it. A script
    that cannot be read, or that the check refuses (Refused), gives one
    line on err (standard error). Returns 0 when all are clean, 1 with
    findings, 2 when a script could not be read or checked."""
    _cache.pop("reached", None)  # kept for the scripts of this run alone
    _cache["many"] = True
    try:
        return _main(paths, out or sys.stdout, err or sys.stderr, stdin or sys.stdin)
    finally:
        _cache["many"] = False
        write_module_cache()


def _main(paths, out, err, stdin):
    status = 0
    for path in scripts_in(paths):
        try:
            if isinstance(path, EnvironmentError):
                raise path
            if path == "-":
                # As python runs it: its modules are those of the current folder.
                path = STDIN
                findings = check_source(stdin.read(), STDIN)
            else:
                findings = check_file(path)
        except EnvironmentError, e:
            warning("cannot read '%s': %s" % (e.filename or path, e.strerror or e), err)
            status = 2
            continue
        except Refused, e:
            warning("cannot check '%s': %s" % (path, e), err)
            status = 2
            continue
        for finding in findings:
            out.write(format_finding(path, finding) + "\n")
        if findings and status == 0:
            status = 1
    return status


# --- Literals --------------------------------------------------------------

def _literal_findings(tokens):
    """Bytes, binary and 0o literals, and hex and octal literals whose value
    differs on the device."""
    found = []
    for type, value, start in tokens:
        if type == token.STRING:
            prefix = value[:min([i for i in (value.find("'"), value.find('"')) if i >= 0])]
            if "b" in prefix.lower():
                found.append(_lacks(start, "bytes literal"))
        elif type == token.NUMBER:
            number = value.lower()
            kind = None
            if number[:2] == "0b":
                found.append(_lacks(start, "binary literal"))
            elif number[:2] == "0o":
                found.append(_lacks(start, "octal literal with 0o"))
            elif number in ("0x", "0xl"):
                found.append(_unparsable(start, repr(value)))
            elif number[:2] == "0x" and number[-1] != "l":
                kind, base = "hex", 16
            elif number[0] == "0" and number.isdigit():
                kind, base = "octal", 8
            if kind is not None:
                n = int(number, base)
                if 2 ** 31 <= n < 2 ** 32:
                    found.append(_finding(start, "K201", "%s literal %s: the device's 32-bit "
                                          "Python 2.2 makes it %d, the desktop %d (positive "
                                          "from %s)" % (kind, value, n - 2 ** 32, n, NEW_IN[
                                              "syntax"][
                                              "positive hex and octal literals from 2**31"])))
    return found


# --- The tree walk ----------------------------------------------------------

def _dotted(node):
    return "".join([leaf.value for leaf in _leaves(node)])


def _items(node, kind):
    """The items of a comma-separated list node of that kind, or the node
    alone (a list of one is not a node of its own)."""
    if node.kind == kind:
        return node.children[::2]
    return [node]


def _caught(node, catchers):
    """Whether node lies in the 'try' clause of a statement with a handler
    that names one of catchers, within its function."""
    while node.parent is not None and node.parent.kind not in ("funcdef", "classdef",
                                                               "lambdef"):
        parent = node.parent
        if parent.kind == "try_stmt":
            children = parent.children
            handlers = [c for c in children if c.kind == "except_clause" or c.value == "except"]
            ends = [i for i in range(len(children)) if children[i].kind == "except_clause"
                    or children[i].value in ("except", "else", "finally")]
            if ends and children.index(node) < ends[0] and [
                    h for h in handlers if h.kind is not None and
                    [leaf for leaf in _leaves(h.children[1]) if leaf.value in catchers]]:
                return True
        node = parent
    return False


def _is_slice(node):
    """Whether a subscript is a slice (x[a:b], x[:]), not an item."""
    return node.value == ":" or (node.kind == "subscript" and
                                 [c for c in node.children if c.value == ":"] != [])


def _is_string(node):
    if node.kind is None:
        return node.type == token.STRING
    return node.kind == "atom" and not [c for c in node.children if c.type != token.STRING]


# --- What the walk knows of types and names --------------------------------

# Attribute names that some type of Python 2.2 has (list.pop, iterators'
# next, files' close, sockets' send, codecs' readers' errors, ...) or that
# objects of the library commonly have: a method row of such a name is a
# finding only on a receiver of known type.
NAMES_OF_22_TYPES = frozenset(["pop", "next", "close", "send", "encoding", "errors",
                               "newlines", "index", "count", "real", "imag", "conjugate",
                               "__self__"])
# Method names that no type of 2.2 has, with the first version that brought
# the name: a finding on any receiver the script does not define them for.
ANY_RECEIVER = {}
for (_owner, _name), _version in NEW_IN["method"].items():
    if _name not in NAMES_OF_22_TYPES and _version < ANY_RECEIVER.get(_name, "9"):
        ANY_RECEIVER[_name] = _version
# Built-in types by name, what calling a type gives, and how messages name
# the types.
TYPE_NAMES = frozenset("str unicode dict list tuple int long float complex file set "
                       "frozenset".split())
# The callables of the keyword and argument-form rows: built-ins by name,
# built-in methods by the type whose rows apply on a receiver of unknown type.
CALLABLE_BUILTINS = set()
METHOD_OWNERS = {}
# list.index takes start and stop from 2.3, str.index always did: that row
# holds on a receiver of known type only.
for (_owner, _name) in NEW_IN["keyword"].keys() + NEW_IN["argument"].keys():
    if _owner == "list.index":
        continue
    _type, _method = (None, _owner)
    if "." in _owner:
        _type, _method = _owner.rsplit(".", 1)
    if _type is None:
        CALLABLE_BUILTINS.add(_owner)
    elif _type in TYPE_NAMES and (_type == "str" or _method not in METHOD_OWNERS):
        METHOD_OWNERS[_method] = _type
del _owner, _name, _version, _type, _method

TYPE_CALLS = dict([(name, name) for name in TYPE_NAMES])
TYPE_CALLS["open"] = "file"
TYPE_WORDS = {"str": "string", "unicode": "string"}
# What calling a method of a built-in type gives, by "type.method": the
# type of a value a substring test or a method row then sees.
METHOD_RESULTS = {
    "dict.keys": "list", "dict.values": "list", "dict.items": "list", "dict.copy": "dict",
    "file.read": "str", "file.readline": "str", "file.readlines": "list",
}
for _type in ("str", "unicode"):
    for _name in ("strip lstrip rstrip lower upper replace join capitalize title swapcase "
                  "center ljust rjust zfill expandtabs").split():
        METHOD_RESULTS["%s.%s" % (_type, _name)] = _type
    for _name in ("split", "splitlines"):
        METHOD_RESULTS["%s.%s" % (_type, _name)] = "list"
del _type, _name

# What a slice of each kind of sequence is.
SLICES = {"list": "list", "tuple": "tuple", "str": "str", "unicode": "unicode",
          "module:sys.argv": "list", "module:sys.path": "list"}
# What an item of each is.
ITEMS = {"module:sys.argv": "str", "module:sys.path": "str"}
# What a del statement binds a name to, for the types of names.
_DELETED = "deleted"


def _string_type(leaf):
    quote = min([i for i in (leaf.value.find("'"), leaf.value.find('"')) if i >= 0])
    if "u" in leaf.value[:quote].lower():
        return "unicode"
    return "str"


def _string_value(node):
    """The value of a string literal (or adjacent literals), else None."""
    if node.kind is None:
        leaves = [node]
    else:
        leaves = node.children
    if not _is_string(node):
        return None
    try:
        parts = [eval(leaf.value, {"__builtins__": {}}, {}) for leaf in leaves]
    except (SyntaxError, ValueError, UnicodeError):
        return None
    return parts[0][:0].join(parts)


def _device_int(node):
    """A constant integer expression as (desktop value, device value,
    whether the device holds it in a 32-bit int), or None."""
    while node.kind == "atom" and node.children[0].value == "(" and len(node.children) == 3:
        node = node.children[1]
    if node.kind is None:
        if node.type != token.NUMBER:
            return None
        number = node.value.lower()
        if number[-1:] in ("l", "j") or "." in number or number[:2] in ("0b", "0o") \
                or ("e" in number and number[:2] != "0x"):
            return None
        try:
            if number[:2] == "0x":
                n = int(number, 16)
            elif number[:1] == "0" and number != "0":
                n = int(number, 8)
            else:
                n = int(number)
                # 2.2 makes a decimal literal past the int range a long.
                return n, n, n < 2 ** 31
        except ValueError:
            return None  # '0x' alone: a syntax error of its own
        if n < 2 ** 31:
            return n, n, True
        if n < 2 ** 32:
            return n, n - 2 ** 32, True
        return n, n, False
    if node.kind == "factor" and node.children[0].value in ("-", "+", "~"):
        value = _device_int(node.children[1])
        if value is None:
            return None
        op = node.children[0].value
        desktop, device, small = value
        if op == "-":
            return -desktop, -device, small
        if op == "~":
            return ~desktop, ~device, small
        return value
    if node.kind == "shift_expr":
        return _fold_shifts(node)
    return None


def _fold_shifts(node):
    """A shift expression of constants as _device_int gives it; 2.2 shifts
    an int left within its 32 bits (0 from 32 places on)."""
    children = node.children
    value = _device_int(children[0])
    for i in range(1, len(children) - 1, 2):
        count = _device_int(children[i + 1])
        if value is None or count is None or count[0] < 0 or count[0] > 64:
            return None
        desktop, device, small = value
        places = count[0]
        if children[i].value == "<<":
            desktop <<= places
            if not small:
                device <<= places
            elif places >= 32:
                device = 0
            else:
                device = (device << places) & 0xFFFFFFFF
                if device >= 2 ** 31:
                    device -= 2 ** 32
        else:
            desktop >>= places
            device >>= places
        value = desktop, device, small
    return value


class _Scope(object):
    """A module, class or function body: the names it binds."""

    def __init__(self, kind, parent):
        self.kind = kind
        self.parent = parent
        self.bound = set()
        self.globals = set()
        # What each bound name may hold: a type's name ("str", "dict", ...),
        # "module:NAME" for a module, None for anything else.
        self.types = {}
        self.first_yield = None
        # The names that star imports bind here on this desktop but not on
        # the device: (module, reason) by name.
        self.star_lacks = {}

    def bind(self, name, type=None):
        self.bound.add(name)
        self.types.setdefault(name, set()).add(type)


class _Place(object):
    """Where the walk is: the scope, whether an import there is guarded (in
    the 'try' clause of a statement that catches ImportError) and whether it
    is in the 'try' clause of a 'try'/'finally'. A function's body starts
    afresh (_Place(scope)); a try statement's clauses add to what holds
    around them (inside)."""

    __slots__ = ("scope", "guarded", "in_try")

    def __init__(self, scope, guarded=False, in_try=False):
        self.scope = scope
        self.guarded = guarded
        self.in_try = in_try

    def inside(self, guarded, in_try):
        """The place of a clause that guards its imports or is a 'try'
        clause of a 'try'/'finally' (or both), within this one."""
        guarded = self.guarded or guarded
        in_try = self.in_try or in_try
        if (guarded, in_try) == (self.guarded, self.in_try):
            return self
        return _Place(self.scope, guarded, in_try)


class _Walker(object):
    """Walks a tree of either grammar. Each visit gets the node and where it
    is (_Place)."""

    TARGET_LISTS = ("exprlist", "testlist", "testlist_gexp", "testlist_star_expr", "listmaker")

    def __init__(self, tables, features, folder, tokens):
        self.keywords = tables.keywords
        self.features = features
        self.folder = folder
        self.starts = [start for type, value, start in tokens]
        self.found = []
        self.loads = []
        self.scopes = []
        # Uses of attributes, calls and 'in' tests, judged once every name's
        # bindings are known.
        self.uses = []
        # The type of the value that the target being visited is bound to.
        self.assigned = None
        # Method and attribute names that the script defines itself.
        self.own = set()
        # What each attribute name of self is bound to: (value, scope), or
        # None for a binding of unknown type.
        self.self_attributes = {}
        # The body of each function by (scope, name): a call of a function
        # whose body yields gives a generator.
        self.functions = {}
        self.neighbours = None
        # The modules that the script imports, dotted: where they lie beside
        # it, they are read for the names they define.
        self.imports = []
        # The attribute names that hasattr and getattr test, by the node
        # (an 'if', a conditional, ...) whose test it is.
        self.tests = {}
        # raise statements and except clauses, with their scopes.
        self.raises = []

    def walk(self, tree):
        module = self.scope("module", None)
        self.visit(tree, _Place(module))
        for scope in self.scopes:
            for name in scope.bound & scope.globals:
                module.bind(name)
        for use in self.uses:
            use[0](*use[1:])
        builtins = NEW_IN["builtin"]
        for leaf, scope in self.loads:
            if self.defined(leaf.value, scope):
                continue
            star = None
            if leaf.value not in BUILTINS_22:  # a built-in of the device's still answers
                star = self.star_lack(leaf.value, scope)
            if star is not None and leaf.value not in builtins:
                self.report(leaf, _missing(leaf.pos, "name '%s' of 'from %s import *'"
                                           % (leaf.value, star[0]), star[1], code="K303"),
                            leaf.value)
            elif leaf.value in builtins:
                end = leaf.pos
                if leaf.parent.kind == "power" and leaf.parent.children[0] is leaf:
                    end = _last(leaf.parent).pos
                construct = "built-in '%s'" % leaf.value
                if leaf.value == "print":
                    construct = "print function"
                self.report(leaf, _none(leaf.pos, construct, builtins[leaf.value], end, "K301"),
                            leaf.value)
        self.string_exceptions()
        if "generators" not in self.features:
            for scope in self.scopes:
                if scope.first_yield is not None:
                    start = scope.first_yield.pos
                    self.found.append(_finding(start, "K103", "generator without "
                                               "'from __future__ import generators': the "
                                               "device's Python 2.2 needs it (standard from %s)"
                                               % NEW_IN["syntax"][
                                                   "generators without the __future__ import"],
                                               self.after(start)))
        return self.found

    def star_lack(self, name, scope):
        """(module, reason) where a star import that a load in scope sees
        binds the name on this desktop and not on the device, else None."""
        while scope is not None:
            if name in scope.star_lacks:
                return scope.star_lacks[name]
            scope = scope.parent
        return None

    def string_exceptions(self):
        """What 2.2 raises and catches as a string exception: raise with a
        string literal, or with a name the script binds only to strings, and
        except clauses naming such a name. 2.7 refuses both at run time."""
        for node, scope in self.raises:
            what = node.children[1]
            items = [what]
            if node.kind == "except_clause" and what.kind == "atom" \
                    and what.children[0].value == "(" and len(what.children) == 3:
                items = what.children[1].children[::2]  # a tuple of them
                if what.children[1].kind not in ("testlist", "testlist_gexp"):
                    items = [what.children[1]]
            for item in items:
                if _is_string(item):
                    certain = True
                elif item.kind is None and item.type == token.NAME \
                        and self.type_of(item, scope) in ("str", "unicode"):
                    certain = False
                else:
                    continue
                self.found.append(_finding(_first(item).pos, "K501", "string exception: %s"
                                           % DEVICE_ONLY, certain=certain))

    def names_of_later_keywords(self, tree):
        """'with' and 'as' used as names in a tree of 2.2's grammar, where
        they are names (2.2 reads 'as' as a keyword in imports only)."""
        found = []
        lines = set()
        pending = [tree]
        while pending:
            node = pending.pop()
            if node.kind is not None:
                if node.kind in ("import_as_name", "dotted_as_name") and len(node.children) == 3:
                    pending.extend([node.children[0], node.children[2]])
                else:
                    pending.extend(node.children)
            elif node.type == token.NAME and node.value in ("with", "as") \
                    and (node.pos[0], node.value) not in lines:
                lines.add((node.pos[0], node.value))
                found.append(_finding(node.pos, "K502", "'%s' as a name: %s"
                                      % (node.value, DEVICE_ONLY)))
        return found

    def scope(self, kind, parent):
        scope = _Scope(kind, parent)
        self.scopes.append(scope)
        return scope

    def defined(self, name, scope):
        """Whether the name, loaded in scope, is the script's own."""
        return self.binding(name, scope) is not None

    def after(self, position):
        """The position of the token after the one at position."""
        i = bisect.bisect_right(self.starts, position)
        return self.starts[min(i, len(self.starts) - 1)]

    def lacks(self, leaf, construct, end=None):
        self.found.append(_lacks(leaf.pos, construct, end))

    def local_module(self, name):
        """Whether the script's folder holds a module of that name, which an
        import then finds first."""
        if self.folder is None:
            return False
        path = os.path.join(self.folder, name)
        return os.path.isfile(path + ".py") or os.path.isfile(os.path.join(path, "__init__.py"))

    def check_module(self, leaf, module):
        """Reports a module (dotted name) that the device lacks; returns
        whether it did."""
        parts = module.split(".")
        if self.local_module(parts[0]):
            return False
        for i in range(1, len(parts) + 1):
            name = ".".join(parts[:i])
            reason = device_reason("module", name)
            if reason is not None:
                self.found.append(_missing(leaf.pos, "module '%s'" % name, reason, code="K302"))
                return True
        return False

    def check_as(self, leaf):
        """In 2.2's grammar 'as' is a NAME that the compiler checks."""
        if leaf.value != "as":
            self.found.append(_unparsable(leaf.pos, repr(leaf.value)))

    def visit(self, node, place):
        if node.kind is None:
            if node.type == token.NAME:
                if node.value == "yield" and "yield" in self.keywords:
                    self.visit_yield(node, place)
                elif node.value not in self.keywords:
                    self.loads.append((node, place.scope))
            return
        method = getattr(self, "visit_" + node.kind, None)
        if method is not None:
            method(node, place)
        else:
            for child in node.children:
                self.visit(child, place)

    def target(self, node, place):
        """An assignment's target: binds the names it names, visits the rest
        (the objects of attributes and subscripts)."""
        scope = place.scope
        if node.kind is None:
            if node.type == token.NAME and node.value not in self.keywords:
                scope.bind(node.value, self.assigned)
        elif node.kind in self.TARGET_LISTS or (node.kind == "atom"
                                                and node.children[0].value in ("(", "[")):
            for child in node.children:
                self.target(child, place)
        elif node.kind == "star_expr":
            self.target(node.children[1], place)
        else:
            last = node.children[-1]
            if node.kind == "power" and last.kind == "trailer" and last.children[0].value == ".":
                name = last.children[1].value
                self.own.add(name)
                held = None
                if len(node.children) == 2 and node.children[0].value == "self":
                    held = self.assigned
                self.self_attributes.setdefault(name, []).append(held)
            self.visit(node, place)

    def parameters(self, node, place, inner):
        """Binds parameter names in the function's scope; default values and
        annotations belong to the scope around it."""
        if node.kind is None:
            if node.type == token.NAME:
                inner.bind(node.value)
        elif node.kind == "tname":
            inner.bind(node.children[0].value)
            self.visit(node.children[2], place)
        else:
            default = False
            collects = None  # *args holds a tuple, **options a dict
            for child in node.children:
                if default:
                    self.visit(child, place)
                    default = False
                elif child.value == "=":
                    default = True
                elif child.value in ("*", "**"):
                    collects = {"*": "tuple", "**": "dict"}[child.value]
                elif collects is not None and child.kind is None and child.type == token.NAME:
                    inner.bind(child.value, collects)
                    collects = None
                else:
                    self.parameters(child, place, inner)

    def visit_yield(self, leaf, place):
        scope = place.scope
        construct = leaf
        if leaf.parent.kind in ("yield_expr", "yield_stmt"):
            construct = leaf.parent
        if construct.parent.kind != "simple_stmt":
            self.lacks(leaf, "'yield' as an expression", self.after(leaf.pos))
        elif construct is leaf:
            self.lacks(leaf, "'yield' without a value", self.after(leaf.pos))
        if place.in_try:
            construct = "'yield' in the 'try' clause of a 'try'/'finally'"
            self.found.append(_finding(leaf.pos, "K103", "%s: the device's Python 2.2 forbids "
                                       "it (allowed from %s)"
                                       % (construct, NEW_IN["syntax"][construct])))
        if scope.kind == "function" and scope.first_yield is None:
            scope.first_yield = leaf

    def visit_funcdef(self, node, place):
        scope = place.scope
        children = node.children
        scope.bind(children[1].value)
        self.own.add(children[1].value)
        inner = self.scope("function", scope)
        self.functions[(scope, children[1].value)] = inner
        self.parameters(children[2], place, inner)
        for child in children[3:-1]:  # a return annotation
            self.visit(child, place)
        self.visit(children[-1], _Place(inner))

    def visit_lambdef(self, node, place):
        scope = place.scope
        inner = self.scope("function", scope)
        if len(node.children) == 4:
            self.parameters(node.children[1], place, inner)
        self.visit(node.children[-1], _Place(inner))

    visit_old_lambdef = visit_lambdef  # a lambda in a list comprehension's 'for' or 'if'

    def visit_classdef(self, node, place):
        scope = place.scope
        children = node.children
        scope.bind(children[1].value)
        if children[2].value == "(" and children[3].value == ")":
            self.lacks(children[2], "empty base list in 'class C():'", children[3].pos)
        for child in children[2:-1]:
            self.visit(child, place)
        body = self.scope("class", scope)
        self.visit(children[-1], _Place(body, place.guarded))
        self.own.update(body.bound)
        for name in body.bound:
            self.self_attributes.setdefault(name, []).append(None)

    def visit_decorated(self, node, place):
        target = node.children[-1]
        construct = "function decorator"
        if target.kind == "classdef":
            construct = "class decorator"
        decorators = node.children[0]
        if decorators.kind == "decorators":
            decorators = decorators.children
        else:
            decorators = [decorators]
        for decorator in decorators:
            self.lacks(decorator.children[0], construct, _last(decorator).pos)
            name = decorator.children[1]
            if name.kind == "dotted_name":
                name = name.children[0]
            self.visit(name, place)
            for child in decorator.children[2:]:
                self.visit(child, place)
        self.visit(target, place)

    def visit_expr_stmt(self, node, place):
        scope = place.scope
        # Targets and values alternate with '=' or an augmented assignment.
        value = node.children[-1]
        for child in node.children[:-1:2]:
            if child.kind in (None, "power") and node.children[1].value == "=":
                self.assigned = (value, scope)
            self.target(child, place)
            self.assigned = None
        self.visit(value, place)

    def visit_for_stmt(self, node, place):
        self.target(node.children[1], place)
        for child in node.children[2:]:
            self.visit(child, place)

    def visit_comp_for(self, node, place):
        parent = node.parent
        if parent.kind in ("testlist_gexp", "argument"):
            self.lacks(node.children[0], "generator expression")
        elif parent.kind == "dictsetmaker":
            if [c for c in parent.children if c.value == ":"]:
                self.lacks(node.children[0], "dict comprehension")
            else:
                self.lacks(node.children[0], "set comprehension")
        self.visit_for_stmt(node, place)

    def visit_test(self, node, place):
        # Only a conditional expression makes a node of this kind.
        self.lacks(node.children[1], "conditional expression")
        for child in node.children:
            self.visit(child, place)

    def visit_with_stmt(self, node, place):
        children = node.children
        self.lacks(children[0], "'with' statement", children[-2].pos)
        for child in children[1:]:
            if child.kind == "with_item":
                self.visit(child.children[0], place)
                self.target(child.children[2], place)
            else:
                self.visit(child, place)

    def visit_try_stmt(self, node, place):
        children = node.children
        handlers = [c for c in children if c.kind == "except_clause" or c.value == "except"]
        finally_ = [c for c in children if c.value == "finally"]
        if handlers and finally_:
            self.lacks(finally_[0], "try/except/finally in one statement")
        catches = [h for h in handlers if h.kind is None or
                   [leaf for leaf in _leaves(h.children[1]) if leaf.value in IMPORT_ERROR_CATCHERS]]
        part = "try"
        for child in children:
            if child.value in ("except", "else", "finally") or child.kind == "except_clause":
                part = child.value or "except"
            self.visit(child, place.inside(part == "try" and bool(catches),
                                           part != "finally" and bool(finally_)))

    def visit_raise_stmt(self, node, place):
        scope = place.scope
        self.raises.append((node, scope))
        for child in node.children:
            self.visit(child, place)

    def visit_except_clause(self, node, place):
        scope = place.scope
        children = node.children
        self.raises.append((node, scope))
        self.visit(children[1], place)
        if len(children) == 4:
            if children[2].value == "as":
                self.lacks(children[2], "'except E as name'")
            self.target(children[3], place)

    def visit_del_stmt(self, node, place):
        self.assigned = _DELETED  # unbinds: says nothing of what the name holds
        self.target(node.children[1], place)
        self.assigned = None

    def visit_global_stmt(self, node, place):
        scope = place.scope
        scope.globals.update([leaf.value for leaf in node.children[1::2]])

    def visit_import_name(self, node, place):
        scope = place.scope
        for item in _items(node.children[1], "dotted_as_names"):
            if item.kind == "dotted_as_name":
                self.check_as(item.children[1])
                module, bound = _dotted(item.children[0]), item.children[2].value
                scope.bind(bound, "module:" + module)
            else:
                module = _dotted(item)
                bound = module.split(".")[0]
                scope.bind(bound, "module:" + bound)
            self.imports.append(module)
            if not place.guarded:
                self.check_module(_first(item), module)

    def visit_import_from(self, node, place):
        scope = place.scope
        children = node.children
        i = 1
        while children[i].value == ".":
            i += 1
        relative = i > 1
        if relative:
            self.lacks(children[1], "relative import")
        module = None
        if children[i].value != "import":
            module = _dotted(children[i])
            i += 1
        names = children[i + 1:]
        if names[0].value == "(":
            self.lacks(names[0], "parenthesized import list")
            names = names[1:-1]
        if not relative or i == 2:  # from . import: the script's folder
            self.imports.extend(_from_imports(module, names[0]))
        flagged = relative or place.guarded or module == "__future__"
        if not flagged:
            flagged = self.check_module(_first(children[i - 1]), module)
        if names[0].value == "*":
            if not relative:
                for name in _star_names(module, self.folder):
                    scope.bind(name)
                for name, reason in _star_lacks(module, self.folder).items():
                    scope.star_lacks.setdefault(name, (module, reason))
            return
        for item in _items(names[0], "import_as_names"):
            name = bound = item
            if item.kind == "import_as_name":
                self.check_as(item.children[1])
                name, bound = item.children[0], item.children[2]
            kind = None
            if not relative:
                kind = "module:%s.%s" % (module, name.value)
            scope.bind(bound.value, kind)
            if module == "__future__":
                self.check_future(name)
            elif not flagged and not self.check_module(name, module + "." + name.value):
                self.check_attribute(name, module, name.value)

    def check_future(self, leaf):
        if leaf.value in NEW_IN["future"]:
            self.found.append(_none(leaf.pos, "__future__ feature '%s'" % leaf.value,
                                    NEW_IN["future"][leaf.value], code="K104"))
        elif leaf.value not in FUTURE_22:
            self.found.append(_finding(leaf.pos, "K104", "unknown __future__ feature '%s'"
                                       % leaf.value))

    def visit_trailer(self, node, place):
        children = node.children
        if children[0].value == ".":
            return  # an attribute's name is no variable
        if children[0].value == "(" and len(children) == 3:
            star = False
            args = [children[1]]
            if children[1].kind == "arglist":
                args = children[1].children
            for arg in args:
                if arg.value == "*" or arg.kind == "star_expr" or (
                        arg.kind == "argument" and arg.children[0].value == "*"):
                    star = True
                elif arg.kind == "argument" and arg.children[1].value == "=" and star:
                    self.lacks(arg.children[0], "keyword argument after *args")
        for child in children:
            self.visit(child, place)

    def visit_argument(self, node, place):
        children = node.children
        if children[1].value == "=":
            children = children[2:]  # a keyword's name is no variable
        for child in children:
            self.visit(child, place)

    def visit_subscript(self, node, place):
        colons = [c for c in node.children if c.value == ":" or c.kind == "sliceop"]
        if len(colons) > 1:
            self.found.append(_finding(_first(colons[1]).pos, "K102",
                                       "extended slice: the device's Python 2.2 has none for "
                                       "strings, lists and tuples (new in %s)"
                                       % NEW_IN["syntax"]["extended slice"], certain=False))
        for child in node.children:
            self.visit(child, place)

    def visit_atom(self, node, place):
        children = node.children
        if children[0].value == "{" and len(children) == 3:
            inner = children[1]
            if inner.kind not in ("dictsetmaker", "dictmaker") or not [
                    c for c in inner.children if c.value in (":", "**") or c.kind == "comp_for"]:
                self.lacks(children[0], "set literal", children[2].pos)
        for child in children:
            self.visit(child, place)

    def visit_power(self, node, place):
        scope = place.scope
        children = node.children
        trailers = []
        for child in children[1:]:
            if child.kind != "trailer":
                break  # '**' and its operand
            trailers.append(child)
        head = children[0]
        if [t for t in trailers if t.children[0].value == "."]:
            self.uses.append((self.judge_attributes, head, trailers, scope))
        if trailers and trailers[0].children[0].value == "(" and head.kind is None \
                and head.type == token.NAME:
            self.uses.append((self.judge_call, head.value, head, trailers[0], scope))
        for child in children:
            self.visit(child, place)

    def visit_comparison(self, node, place):
        scope = place.scope
        children = node.children
        for i in range(1, len(children) - 1, 2):
            op = children[i]
            if op.value == "in" or (op.kind == "comp_op" and op.children[-1].value == "in"):
                text = _string_value(children[i - 1])
                if text is not None and len(text) != 1:
                    self.uses.append((self.judge_substring, children[i - 1], children[i + 1],
                                      scope))
        for child in children:
            self.visit(child, place)

    def visit_shift_expr(self, node, place):
        value = _fold_shifts(node)
        outer = node.parent
        while outer.kind in ("atom", "factor"):
            outer = outer.parent
        if value is not None and value[0] != value[1] and outer.kind != "shift_expr":
            text = " ".join([leaf.value for leaf in _leaves(node)])
            text = text.replace("( ", "(").replace(" )", ")")
            self.found.append(_finding(_first(node).pos, "K202",
                                       "left shift %s: the device's 32-bit Python 2.2 makes it "
                                       "%d, the desktop %d (kept whole from %s)"
                                       % (text, value[1], value[0],
                                          NEW_IN["syntax"]["left shifts kept whole"])))
        for child in node.children:
            self.visit(child, place)

    # --- What names hold -----------------------------------------------------

    def binding(self, name, scope):
        """The scope whose binding of the name a load in scope sees, or None
        (a built-in or an unknown name)."""
        first = True
        while scope.kind != "module" and name not in scope.globals:
            if (first or scope.kind == "function") and name in scope.bound:
                return scope
            first = False
            scope = scope.parent
        while scope.parent is not None:
            scope = scope.parent
        if name in scope.bound:
            return scope
        return None

    def type_of(self, node, scope, depth=0):
        """What the code shows the expression to hold: a type's name, or
        "module:NAME", or None when it cannot be known."""
        if depth > 8:
            return None  # a name bound to itself, or a long chain
        while node.kind == "atom" and node.children[0].value == "(" and len(node.children) == 3:
            inner = node.children[1]
            if inner.kind in ("testlist_gexp", "testlist"):
                if [c for c in inner.children if c.kind in ("comp_for", "old_comp_for")]:
                    return "generator"
                return "tuple"
            node = inner
        if node.kind is None:
            if node.type == token.STRING:
                return _string_type(node)
            if node.type == token.NUMBER:
                number = node.value.lower()
                if number.endswith("j"):
                    return "complex"
                if number.endswith("l"):
                    return "long"
                if "." in number or ("e" in number and not number.startswith("0x")):
                    return "float"
                return "int"
            if node.type != token.NAME:
                return None
            bound = self.binding(node.value, scope)
            if bound is None:
                if node.value in TYPE_NAMES:
                    return node.value
                return None
            types = set()
            for held in bound.types.get(node.value, (None,)):
                if held is _DELETED:
                    continue
                if isinstance(held, tuple):
                    held = self.type_of(held[0], held[1], depth + 1)
                types.add(held)
            if len(types) == 1:
                return types.pop()
            return None
        if node.kind == "atom":
            first = node.children[0].value
            if _is_string(node):
                return _string_type(node.children[0])
            if first == "(":
                return "tuple"
            if first == "[":
                return "list"
            if first == "`":
                return "str"
            if first == "{":
                if len(node.children) == 2:
                    return "dict"
                inner = node.children[1]
                if inner.kind is not None and [c for c in inner.children
                                               if c.value in (":", "**")]:
                    return "dict"
                return "set"
            return None
        if node.kind == "power":
            head, trailers = node.children[0], node.children[1:]
            if [t for t in trailers if t.kind != "trailer"]:
                return None
            return self.chain_type(head, trailers, scope, depth + 1)
        return None

    def chain_type(self, head, trailers, scope, depth=0):
        """The type of head followed by trailers ('.name', calls, subscripts)."""
        held = None
        for held in self.chain_types(head, trailers, scope, depth):
            pass
        return held

    def chain_types(self, head, trailers, scope, depth=0):
        """The types of head and of each longer part of head followed by
        trailers, one pass: len(trailers) + 1 of them."""
        held, used = None, 0
        if trailers and trailers[0].children[0].value == "(" and head.kind is None \
                and head.type == token.NAME and head.value in TYPE_CALLS \
                and self.binding(head.value, scope) is None:
            held, used = TYPE_CALLS[head.value], 1
        elif len(trailers) > 1 and head.value == "dict" and trailers[0].children[0].value == "." \
                and trailers[0].children[1].value == "fromkeys" \
                and trailers[1].children[0].value == "(" and self.binding("dict", scope) is None:
            held, used = "dict", 2
        elif trailers and trailers[0].children[0].value == "(" and head.kind is None \
                and head.type == token.NAME:
            bound = self.binding(head.value, scope)
            body = self.functions.get((bound, head.value))
            if body is not None and body.first_yield is not None \
                    and bound.types.get(head.value) == set([None]):
                held = "generator"
            used = 1
        elif trailers and head.value == "self" and trailers[0].children[0].value == ".":
            # An attribute of self that the script binds only to values of one type.
            types = set()
            for bound in self.self_attributes.get(trailers[0].children[1].value, (None,)):
                if bound is _DELETED:
                    continue
                if bound is not None:
                    bound = self.type_of(bound[0], bound[1], depth + 1)
                types.add(bound)
            if len(types) == 1:
                held = types.pop()
            used = 1
        else:
            held = self.type_of(head, scope, depth)
        if used:
            yield self.type_of(head, scope, depth)  # dict, of dict.fromkeys
            for i in range(1, used):
                yield None
        yield held
        for trailer in trailers[used:]:
            if held is None:
                pass
            elif trailer.children[0].value == "[":
                if _is_slice(trailer.children[1]):
                    held = SLICES.get(held)  # a slice of a sequence is one of its type
                else:
                    held = ITEMS.get(held)
            elif trailer.children[0].value == "(" and held.startswith("method:"):
                held = METHOD_RESULTS.get(held[len("method:"):])
            elif trailer.children[0].value != ".":
                held = None
            elif held.startswith("module:") and len(held) < 200:
                held = "%s.%s" % (held, trailer.children[1].value)
            elif held in TYPE_NAMES or held == "generator":
                held = "method:%s.%s" % (held, trailer.children[1].value)
            else:
                held = None
            yield held

    def own_name(self, name):
        """Whether the script or a module beside it defines a method or
        attribute of that name."""
        if name in self.own:
            return True
        if self.neighbours is None:
            self.neighbours = _names_defined_by(self.folder, self.imports)
        return name in self.neighbours

    # --- Judgements of uses ------------------------------------------------

    def local_owner(self, owner):
        return self.local_module(owner.split(".")[0])

    def report(self, node, finding, name=None):
        """Adds the finding of a use at node, unless the script copes with
        its failure there: inside the 'try' clause of a statement whose
        handler catches what the device raises, or, for an attribute or a
        built-in name, behind a test of hasattr or getattr with a default."""
        if _caught(node, USE_CATCHERS.get(finding[2], ())):
            return
        if name is not None and self.tested(node, name):
            return
        self.found.append(finding)

    def tested(self, node, name):
        """Whether node lies in an 'if', 'while', conditional expression or
        and/or test whose test calls hasattr(x, 'name') or getattr(x,
        'name', default); a function defined there counts, as it exists only
        where the test holds."""
        while node.parent is not None:
            node = node.parent
            if node.kind in ("if_stmt", "while_stmt", "test", "and_test", "or_test",
                             "old_test"):
                key = id(node)
                if key not in self.tests:
                    self.tests[key] = _tested_names(node)
                if name in self.tests[key]:
                    return True
        return False

    def check_attribute(self, leaf, owner, name, called=True):
        """Reports an attribute of a module of the library that the device
        lacks; returns whether the device lacks it."""
        reason = None
        if owner == "os" and name in OS_POSIX_ONLY:
            if called:
                reason = POSIX_ONLY
        elif (owner, name) in NEW_IN["attribute"]:
            reason = "new in %s" % NEW_IN["attribute"][(owner, name)]
        if reason is None or self.local_owner(owner):
            return False
        self.report(leaf, _missing(leaf.pos, "'%s.%s'" % (owner, name), reason, code="K303"),
                    name)
        return True

    def judge_attributes(self, head, trailers, scope):
        """Each attribute of an expression head.a(...).b..., in one pass."""
        types = self.chain_types(head, trailers, scope)
        for i in range(len(trailers)):
            held = types.next()
            trailer = trailers[i]
            if trailer.children[0].value != ".":
                continue
            call = None
            if i + 1 < len(trailers) and trailers[i + 1].children[0].value == "(":
                call = trailers[i + 1]
            self.judge_attribute(held, self.literal_receiver(head, trailers, i, scope),
                                 trailer.children[1], call, scope)

    def literal_receiver(self, head, trailers, i, scope):
        """Whether head followed by the first i trailers is a literal, or a
        built-in type or its call by name (''.join, {}.fromkeys,
        dict.fromkeys, open(p).next): a receiver whose type no binding can
        change."""
        if i == 0:
            if head.kind is None:
                return head.type in (token.STRING, token.NUMBER) or (
                    head.type == token.NAME and head.value in TYPE_NAMES
                    and self.binding(head.value, scope) is None)
            return head.kind == "atom"
        if i == 1 and trailers[0].children[0].value == "(" and head.kind is None \
                and head.type == token.NAME and head.value in TYPE_CALLS:
            return self.binding(head.value, scope) is None
        return False

    def judge_attribute(self, held, literal, leaf, call, scope):
        """An attribute name of a value of type held (or None), called by
        call (or None); literal tells a receiver that is a literal or a
        built-in type by name, whose type no binding can change."""
        name = leaf.value
        if held is not None and held.startswith("module:"):
            owner = held[len("module:"):]
            if not self.check_attribute(leaf, owner, name, call is not None) \
                    and call is not None and not self.local_owner(owner):
                self.judge_arguments("%s.%s" % (owner, name), "%s.%s" % (owner, name), call,
                                     scope, True)
            return
        if held is not None and held.startswith("method:"):
            held = None
        if held is not None:
            version = NEW_IN["method"].get((held, name))
            if version is not None:
                self.report(leaf, _none(leaf.pos, "%s method '%s'" % (
                    TYPE_WORDS.get(held, held), name), version, code="K401", certain=literal),
                    name)
        elif name in ANY_RECEIVER and not self.own_name(name):
            self.report(leaf, _none(leaf.pos, "method '%s'" % name, ANY_RECEIVER[name],
                                    code="K401", certain=False), name)
        if call is None:
            return
        if held is None:
            if self.own_name(name):
                return
            held = METHOD_OWNERS.get(name)
            literal = False
        if held is not None:
            self.judge_arguments("%s.%s" % (held, name), "." + name, call, scope, literal)

    def judge_call(self, name, head, call, scope):
        bound = self.binding(name, scope)
        if bound is None:
            if name in CALLABLE_BUILTINS:
                self.judge_arguments(name, name, call, scope, True)
            return
        held = bound.types.get(name, set())
        if len(held) == 1 and str(list(held)[0]).startswith("module:"):
            owner = list(held)[0][len("module:"):]  # from pickle import dump
            self.judge_arguments(owner, owner, call, scope, True)

    def judge_arguments(self, owner, shown, call, scope, certain):
        """Keywords and argument forms of a call of owner ("max",
        "list.sort", ...), shown in messages as shown; certain where the
        callable is known by name or its receiver is a literal."""
        args = []
        if len(call.children) == 3:
            args = _items(call.children[1], "arglist")
        positional = []
        for arg in args:
            if arg.kind == "argument" and arg.children[1].value == "=":
                reason = device_reason("keyword", arg.children[0].value, owner)
                if reason is not None:
                    self.report(arg, _missing(arg.children[0].pos, "keyword argument '%s' to %s()"
                                              % (arg.children[0].value, shown), reason,
                                              code="K402", certain=certain))
            elif arg.value == "**" or (arg.kind == "argument" and arg.children[0].value == "**"):
                reason = device_reason("keyword", "*", owner)
                if reason is not None:
                    self.report(arg, _missing(_first(arg).pos, "keyword arguments (**) to %s()"
                                              % shown, reason, code="K402", certain=certain))
            elif arg.value == "*" or arg.kind == "star_expr" or (
                    arg.kind == "argument" and arg.children[0].value == "*"):
                positional.append(None)  # any number
            elif arg.kind != "argument" or arg.children[1].kind in ("comp_for", "old_comp_for"):
                positional.append(arg)
        method = owner.split(".")[-1]
        if owner.startswith("unicode."):
            owner = "str." + method
        form = None
        known = [a for a in positional if a is not None]
        most = ARGUMENT_COUNTS.get(owner, (len(known),))[0]
        if len(known) > most:
            form, where = ARGUMENT_COUNTS[owner][1], known[most]
        elif owner == "zip" and not args:
            form, where = "no arguments", call.children[0]
        elif owner == "issubclass" and len(known) > 1 and self.type_of(known[1], scope) == "tuple":
            form, where = "a tuple of classes", known[1]
        elif owner in ("str.startswith", "str.endswith") and known \
                and self.type_of(known[0], scope) == "tuple":
            form = {"str.startswith": "a tuple of prefixes",
                    "str.endswith": "a tuple of suffixes"}[owner]
            where = known[0]
        elif owner == "str.translate" and known and known[0].value == "None":
            form, where = "None as the table", known[0]
        elif owner in ("open", "file") and len(known) > 1 and "U" in (
                _string_value(known[1]) or ""):
            form, where = "the 'U' mode", known[1]
        elif owner == "str.encode" and len(known) > 1 and _string_value(known[1]) in (
                "xmlcharrefreplace", "backslashreplace"):
            form, where = "the '%s' handler" % _string_value(known[1]), known[1]
        if form is not None:
            self.report(call, _none(_first(where).pos, "%s() with %s" % (shown, form),
                                    NEW_IN["argument"][(owner, form)], code="K403",
                                    certain=certain))

    def judge_substring(self, left, right, scope):
        """A substring test: reported where the right side is seen to hold a
        string (2.2's 'in' on a string takes one character); an 'in' on
        anything else is the profile's to judge as the run goes."""
        held = self.type_of(right, scope)
        if held in ("str", "unicode"):
            self.report(left, _lacks(_first(left).pos, "substring test", code="K404",
                                     certain=_is_string(right)))


def _from_imports(module, names):
    """The modules that 'from module import names' may read, dotted: the
    module and each name as a module of it (module None for 'from .')."""
    imported = [module]
    if names.value != "*":
        items = [item.children[0].value if item.kind == "import_as_name" else item.value
                 for item in _items(names, "import_as_names")]
        imported += [".".join(filter(None, [module, name])) for name in items]
    return [name for name in imported if name]


def _tested_names(node):
    """The attribute names that the tests of a statement or expression node
    look up with hasattr(x, 'name') or getattr(x, 'name', default)."""
    if node.kind in ("if_stmt", "while_stmt"):
        tests = [node.children[i + 1] for i in range(len(node.children) - 1)
                 if node.children[i].value in ("if", "elif", "while")]
    else:
        tests = node.children
    names = set()
    pending = list(tests)
    while pending:
        part = pending.pop()
        if part.kind is None:
            continue
        children = part.children
        if part.kind == "power" and children[0].value in ("hasattr", "getattr") \
                and len(children) == 2 and children[1].children[0].value == "(" \
                and len(children[1].children) == 3:
            args = _items(children[1].children[1], "arglist")
            wanted = {"hasattr": 2, "getattr": 3}[children[0].value]
            if len(args) == wanted:
                text = _string_value(args[1])
                if text is not None:
                    names.add(text)
        if part.kind not in ("suite", "simple_stmt"):
            pending.extend(children)
    return names


if __name__ == "__main__":
    if sys.argv[1:2] == ["--write-tables"]:
        write_tables(sys.argv[2])
    else:
        sys.exit(main(sys.argv[1:]))
