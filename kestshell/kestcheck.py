"""The device language check of kestrune: reads Python scripts without
running them and reports every construct that the device's Python 2.2
cannot run, one finding a line in the form of compilers and linters:

    path:line:column: message

Desktop only: it runs on the desktop's Python 2.7 and its lib2to3. A
grammar of Python 2.2 (grammar22.txt beside this module) is the judge of
syntax. Where it rejects a script, the script is parsed again with
lib2to3's own grammar (Python 2.7), and that tree names each construct
that 2.2 lacks at its own place; a rejection that no named construct
explains is still reported, at the token where 2.2's parser stopped. The
tree is then walked for what a grammar cannot see: generators without
their __future__ import, literals whose value differs on the device, and
built-in names, modules and string methods that 2.2 lacks.

Lines and columns count from 1; a column counts characters (bytes) as
flake8 does, a tab being one.
"""

import bisect
import cPickle
import os
import sys

from lib2to3.pgen2 import parse, token, tokenize

from kestshell import terminal_safe, warning

# The device's runtime is the 2.2 line's last release, 2.2.3: what its
# bug-fix releases brought is there (True, False and bool from 2.2.1,
# str.zfill from 2.2.2), so none of it is listed here.
#
# What the device lacks, with the version that brought each.
NEW_IN = {
    "builtin": {
        "basestring": "2.3", "enumerate": "2.3", "sum": "2.3",
        "FutureWarning": "2.3", "PendingDeprecationWarning": "2.3",
        "UnicodeDecodeError": "2.3", "UnicodeEncodeError": "2.3",
        "UnicodeTranslateError": "2.3",
        "frozenset": "2.4", "reversed": "2.4", "set": "2.4", "sorted": "2.4",
        "all": "2.5", "any": "2.5", "BaseException": "2.5", "GeneratorExit": "2.5",
        "ImportWarning": "2.5", "UnicodeWarning": "2.5",
        "bin": "2.6", "bytearray": "2.6", "bytes": "2.6", "format": "2.6",
        "next": "2.6", "print": "2.6", "BytesWarning": "2.6",
        "memoryview": "2.7",
    },
    "module": {
        "bz2": "2.3", "csv": "2.3", "datetime": "2.3", "dummy_thread": "2.3",
        "dummy_threading": "2.3", "heapq": "2.3", "itertools": "2.3",
        "logging": "2.3", "optparse": "2.3", "pkgutil": "2.3", "platform": "2.3",
        "sets": "2.3", "tarfile": "2.3", "textwrap": "2.3", "timeit": "2.3",
        "zipimport": "2.3",
        "collections": "2.4", "cookielib": "2.4", "decimal": "2.4",
        "subprocess": "2.4",
        "cProfile": "2.5", "contextlib": "2.5", "ctypes": "2.5", "functools": "2.5",
        "hashlib": "2.5", "msilib": "2.5", "runpy": "2.5", "spwd": "2.5",
        "sqlite3": "2.5", "uuid": "2.5", "wsgiref": "2.5", "xml.etree": "2.5",
        "abc": "2.6", "ast": "2.6", "fractions": "2.6", "future_builtins": "2.6",
        "io": "2.6", "json": "2.6", "multiprocessing": "2.6", "numbers": "2.6",
        "ssl": "2.6",
        "argparse": "2.7", "importlib": "2.7", "sysconfig": "2.7",
    },
    # Methods of str and unicode, looked for on string literals.
    "method": {
        "rsplit": "2.4", "partition": "2.5", "rpartition": "2.5", "format": "2.6",
    },
    # 2.2 knows nested_scopes, generators and division (FUTURE_22).
    "future": {
        "absolute_import": "2.5", "with_statement": "2.5",
        "print_function": "2.6", "unicode_literals": "2.6",
    },
    "syntax": {
        "UTF-8 byte order mark": "2.3",
        "generators without the __future__ import": "2.3",
        "extended slice": "2.3",
        "function decorator": "2.4",
        "generator expression": "2.4",
        "parenthesized import list": "2.4",
        "positive hex and octal literals from 2**31": "2.4",
        "conditional expression": "2.5",
        "'with' statement": "2.5",
        "try/except/finally in one statement": "2.5",
        "'yield' as an expression": "2.5",
        "'yield' without a value": "2.5",
        "'yield' in the 'try' clause of a 'try'/'finally'": "2.5",
        "relative import": "2.5",
        "empty base list in 'class C():'": "2.5",
        "'except E as name'": "2.6",
        "class decorator": "2.6",
        "bytes literal": "2.6",
        "binary literal": "2.6",
        "octal literal with 0o": "2.6",
        "keyword argument after *args": "2.6",
        "set literal": "2.7",
        "dict comprehension": "2.7",
        "set comprehension": "2.7",
    },
}

FUTURE_22 = ("nested_scopes", "generators", "division")

# Handlers that catch a failed import: an import in the 'try' clause of
# such a statement is the script's own way of coping without the module.
IMPORT_ERROR_CATCHERS = ("ImportError", "StandardError", "Exception", "BaseException")

_HERE = os.path.dirname(os.path.abspath(__file__))
# Written by the build (write_tables) beside this module.
_TABLES_FILE = os.path.join(_HERE, "kestcheck-tables.pickle")
_cache = {}


def check_source(text, path=None):
    """Checks the source text of a script; path names the script, whose
    folder holds the modules of its own that it may import. Returns the
    findings sorted by position, each a tuple (line, column, message)."""
    if isinstance(text, unicode):
        text = text.encode("utf-8")
    text = text.replace("\r\n", "\n")
    found = []
    if text.startswith("\xef\xbb\xbf"):
        found.append(_lacks((1, 0), "UTF-8 byte order mark"))
        text = text[3:]
    if not text.endswith("\n"):
        text += "\n"
    tokens, token_error = _tokenize(text)
    features = _future_features(tokens)
    found.extend(_literal_findings(tokens))

    drop = ()
    if "generators" not in features:
        drop = ("yield",)
    tables = _variant("22", drop)
    tree, stop = _parse(tables, tokens)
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
        found.extend(_Walker(tables, features, folder, tokens).walk(tree))

    if stop is not None:
        position, type, value = stop
        if not [1 for start, end, message in found if start <= position <= end]:
            found.append(_unparsable(position, _describe(type, value)))
    if token_error is not None:
        message, (line, column) = token_error
        lines = text.split("\n")
        if line > len(lines) - 1:
            line, column = len(lines) - 1, len(lines[-2])
        found.append(((line, column), (line, column), "syntax error: %s" % message))
    return sorted(set((start[0], start[1] + 1, message) for start, end, message in found))


def check_file(path):
    """Checks the script at path; raises EnvironmentError when it cannot
    be read."""
    f = open(path, "rb")
    try:
        text = f.read()
    finally:
        f.close()
    return check_source(text, path)


def format_finding(path, finding):
    """The finding as the line to print: path:line:column: message, made
    safe for a terminal (a control character in the path or in quoted source
    text shows in caret form)."""
    return terminal_safe("%s:%d:%d: %s" % ((path,) + tuple(finding)))


def main(paths, out=None, err=None):
    """Checks each script and writes its findings to out (standard output);
    a script that cannot be read gives one line on err (standard error).
    Returns 0 when all are clean, 1 with findings, 2 when a script could not
    be read."""
    if out is None:
        out = sys.stdout
    if err is None:
        err = sys.stderr
    status = 0
    for path in paths:
        try:
            findings = check_file(path)
        except EnvironmentError, e:
            warning("cannot read '%s': %s" % (path, e.strerror or e), err)
            status = 2
            continue
        for finding in findings:
            out.write(format_finding(path, finding) + "\n")
        if findings and status == 0:
            status = 1
    return status


def write_tables(path):
    """Writes the parsing tables of both grammars to path. The build does
    it into the module folder: loading them takes a fraction of the time
    that pgen takes to make them."""
    from lib2to3.pgen2 import grammar, pgen
    stored = {"opmap": grammar.opmap}
    for which in ("22", "27"):
        source = _grammar_file(which)
        tables = dict(pgen.generate_grammar(source).__dict__)
        tables["source"] = _read(source)
        stored[which] = tables
    f = open(path, "wb")
    try:
        cPickle.dump(stored, f, 2)
    finally:
        f.close()


def _none(start, construct, version, end=None):
    """A finding of a construct that came with a later version; end is where
    the construct's tokens end, when the 2.2 parser may stop there."""
    return (start, end or start, "%s: the device's Python 2.2 has none (new in %s)"
            % (construct, version))


def _lacks(start, construct, end=None):
    return _none(start, construct, NEW_IN["syntax"][construct], end)


def _unparsable(start, what):
    return (start, start, "syntax error at %s: the device's Python 2.2 cannot parse it" % what)


def _describe(type, value):
    """A token as a finding names it."""
    if type == token.NEWLINE:
        return "the end of the line"
    if type == token.ENDMARKER:
        return "the end of the file"
    if type in (token.INDENT, token.DEDENT):
        return "the indentation"
    value = value.split("\n")[0]
    if len(value) > 20:
        value = value[:20] + "..."
    return repr(value)


# --- Grammars and parsing ---------------------------------------------------

class _Tables(object):
    """Parsing tables as lib2to3's parser reads them."""

    def __init__(self, attributes):
        self.__dict__.update(attributes)


def _read(path):
    f = open(path, "rb")
    try:
        return f.read()
    finally:
        f.close()


def _grammar_file(which):
    if which == "22":
        return os.path.join(_HERE, "grammar22.txt")
    import lib2to3
    return os.path.join(os.path.dirname(lib2to3.__file__), "Grammar.txt")


def _stored():
    """The tables that the build wrote, or {} when there are none."""
    if "stored" not in _cache:
        try:
            f = open(_TABLES_FILE, "rb")
        except IOError:
            _cache["stored"] = {}
        else:
            try:
                _cache["stored"] = cPickle.load(f)
            finally:
                f.close()
    return _cache["stored"]


def _tables(which):
    """The tables of grammar "22" or "27": the build's when they were made
    from the grammar as it is, else made by pgen now, once a process."""
    if which not in _cache:
        source = _grammar_file(which)
        stored = _stored().get(which)
        if stored is not None and stored["source"] == _read(source):
            _cache[which] = _Tables(stored)
        else:
            from lib2to3.pgen2 import pgen
            _cache[which] = pgen.generate_grammar(source)
    return _cache[which]


def _variant(which, drop):
    """The tables of a grammar with the keywords in drop read as names."""
    key = (which, drop)
    if key not in _cache:
        tables = _tables(which)
        keywords = dict([(k, v) for k, v in tables.keywords.items() if k not in drop])
        _cache[key] = _Tables(dict(tables.__dict__, keywords=keywords))
    return _cache[key]


def _opmap():
    if "opmap" not in _cache:
        opmap = _stored().get("opmap")
        if opmap is None:
            from lib2to3.pgen2.grammar import opmap
        _cache["opmap"] = opmap
    return _cache["opmap"]


def _tokenize(text):
    """The tokens that the parser reads, as (type, value, (line, column))
    with operators by their own type, and the tokenizer's error as
    (message, (line, column)) or None."""
    tokens = []
    opmap = _opmap()
    lines = iter([line + "\n" for line in text.split("\n")[:-1]])
    skip = (tokenize.COMMENT, tokenize.NL)
    try:
        for type, value, start, end, line in tokenize.generate_tokens(lines.next):
            if type in skip or (type == tokenize.ERRORTOKEN and value.isspace()):
                continue  # the tokenizer's error is the next token, not the blank
            if type == token.OP:
                type = opmap[value]
            tokens.append((type, value, start))
    except tokenize.TokenError, e:
        return tokens, e.args
    except IndentationError, e:
        return tokens, (e.args[0], e.args[1][1:3])
    return tokens, None


def _future_features(tokens):
    """The names the script imports from __future__."""
    features = set()
    for i in range(1, len(tokens) - 1):
        if tokens[i][1] == "__future__" and tokens[i - 1][1] == "from":
            for type, value, start in tokens[i + 2:]:
                if type in (token.NEWLINE, token.SEMI):
                    break
                if type == token.NAME and value != "as":
                    features.add(value)
    return features


class _Node(object):
    type = value = None

    def __init__(self, kind, children):
        self.kind = kind
        self.children = children
        self.parent = None
        for child in children:
            child.parent = self


class _Leaf(object):
    kind = None

    def __init__(self, type, value, pos):
        self.type = type
        self.value = value
        self.pos = pos
        self.parent = None


def _convert(grammar, raw):
    """Builds the tree as the parser reduces: a node with one child is that
    child."""
    type, value, context, children = raw
    if children is None:
        return _Leaf(type, value, context)
    if len(children) == 1:
        return children[0]
    return _Node(grammar.number2symbol[type], children)


def _parse(tables, tokens):
    """Returns (tree, None), or (None, (position, type, value)) naming the
    token the parser stopped at, or (None, None) when the tokens ended
    early (the tokenizer's error)."""
    parser = parse.Parser(tables, _convert)
    parser.setup()
    try:
        for type, value, start in tokens:
            if parser.addtoken(type, value, start):
                return parser.rootnode, None
    except parse.ParseError, e:
        return None, (e.context, e.type, e.value)
    return None, None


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
                    found.append((start, start, "%s literal %s: the device's 32-bit Python 2.2 "
                                  "makes it %d, the desktop %d (positive from %s)"
                                  % (kind, value, n - 2 ** 32, n, NEW_IN["syntax"][
                                      "positive hex and octal literals from 2**31"])))
    return found


# --- The tree walk ----------------------------------------------------------

def _first(node):
    while node.kind is not None:
        node = node.children[0]
    return node


def _last(node):
    while node.kind is not None:
        node = node.children[-1]
    return node


def _leaves(node):
    if node.kind is None:
        return [node]
    leaves = []
    for child in node.children:
        leaves.extend(_leaves(child))
    return leaves


def _dotted(node):
    return "".join([leaf.value for leaf in _leaves(node)])


def _items(node, kind):
    """The items of a comma-separated list node of that kind, or the node
    alone (a list of one is not a node of its own)."""
    if node.kind == kind:
        return node.children[::2]
    return [node]


def _is_string(node):
    if node.kind is None:
        return node.type == token.STRING
    return node.kind == "atom" and not [c for c in node.children if c.type != token.STRING]


class _Scope(object):
    """A module, class or function body: the names it binds."""

    def __init__(self, kind, parent):
        self.kind = kind
        self.parent = parent
        self.bound = set()
        self.globals = set()
        self.star = False  # from m import *: any name may be bound
        self.first_yield = None


class _Walker(object):
    """Walks a tree of either grammar. Each visit gets the scope, whether an
    import there is guarded (in the 'try' clause of a statement that
    catches ImportError) and whether it is in the 'try' clause of a
    'try'/'finally'."""

    TARGET_LISTS = ("exprlist", "testlist", "testlist_gexp", "testlist_star_expr", "listmaker")

    def __init__(self, tables, features, folder, tokens):
        self.keywords = tables.keywords
        self.features = features
        self.folder = folder
        self.starts = [start for type, value, start in tokens]
        self.found = []
        self.loads = []
        self.scopes = []

    def walk(self, tree):
        module = self.scope("module", None)
        self.visit(tree, module, False, False)
        for scope in self.scopes:
            module.bound.update(scope.bound & scope.globals)
        builtins = NEW_IN["builtin"]
        for leaf, scope in self.loads:
            if leaf.value in builtins and not self.defined(leaf.value, scope):
                end = leaf.pos
                if leaf.parent.kind == "power" and leaf.parent.children[0] is leaf:
                    end = _last(leaf.parent).pos
                construct = "built-in '%s'" % leaf.value
                if leaf.value == "print":
                    construct = "print function"
                self.found.append(_none(leaf.pos, construct, builtins[leaf.value], end))
        if "generators" not in self.features:
            for scope in self.scopes:
                if scope.first_yield is not None:
                    start = scope.first_yield.pos
                    self.found.append((start, self.after(start), "generator without "
                                       "'from __future__ import generators': the device's "
                                       "Python 2.2 needs it (standard from %s)" % NEW_IN["syntax"][
                                           "generators without the __future__ import"]))
        return self.found

    def scope(self, kind, parent):
        scope = _Scope(kind, parent)
        self.scopes.append(scope)
        return scope

    def defined(self, name, scope):
        """Whether the name, loaded in scope, is the script's own."""
        first = True
        while scope.kind != "module" and name not in scope.globals:
            if (first or scope.kind == "function") and (name in scope.bound or scope.star):
                return True
            first = False
            scope = scope.parent
        while scope.parent is not None:
            scope = scope.parent
        return name in scope.bound or scope.star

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
        for i in range(1, len(parts) + 1):
            name = ".".join(parts[:i])
            if name in NEW_IN["module"] and not self.local_module(parts[0]):
                self.found.append(_none(leaf.pos, "module '%s'" % name, NEW_IN["module"][name]))
                return True
        return False

    def check_as(self, leaf):
        """In 2.2's grammar 'as' is a NAME that the compiler checks."""
        if leaf.value != "as":
            self.found.append(_unparsable(leaf.pos, repr(leaf.value)))

    def visit(self, node, scope, guarded, in_try):
        if node.kind is None:
            if node.type == token.NAME:
                if node.value == "yield" and "yield" in self.keywords:
                    self.visit_yield(node, scope, in_try)
                elif node.value not in self.keywords:
                    self.loads.append((node, scope))
            return
        method = getattr(self, "visit_" + node.kind, None)
        if method is not None:
            method(node, scope, guarded, in_try)
        else:
            for child in node.children:
                self.visit(child, scope, guarded, in_try)

    def target(self, node, scope, guarded, in_try):
        """An assignment's target: binds the names it names, visits the rest
        (the objects of attributes and subscripts)."""
        if node.kind is None:
            if node.type == token.NAME and node.value not in self.keywords:
                scope.bound.add(node.value)
        elif node.kind in self.TARGET_LISTS or (node.kind == "atom"
                                                and node.children[0].value in ("(", "[")):
            for child in node.children:
                self.target(child, scope, guarded, in_try)
        elif node.kind == "star_expr":
            self.target(node.children[1], scope, guarded, in_try)
        else:
            self.visit(node, scope, guarded, in_try)

    def parameters(self, node, outer, inner, guarded, in_try):
        """Binds parameter names in the function's scope; default values and
        annotations belong to the scope around it."""
        if node.kind is None:
            if node.type == token.NAME:
                inner.bound.add(node.value)
        elif node.kind == "tname":
            inner.bound.add(node.children[0].value)
            self.visit(node.children[2], outer, guarded, in_try)
        else:
            default = False
            for child in node.children:
                if default:
                    self.visit(child, outer, guarded, in_try)
                    default = False
                elif child.value == "=":
                    default = True
                else:
                    self.parameters(child, outer, inner, guarded, in_try)

    def visit_yield(self, leaf, scope, in_try):
        construct = leaf
        if leaf.parent.kind in ("yield_expr", "yield_stmt"):
            construct = leaf.parent
        if construct.parent.kind != "simple_stmt":
            self.lacks(leaf, "'yield' as an expression", self.after(leaf.pos))
        elif construct is leaf:
            self.lacks(leaf, "'yield' without a value", self.after(leaf.pos))
        if in_try:
            construct = "'yield' in the 'try' clause of a 'try'/'finally'"
            self.found.append((leaf.pos, leaf.pos, "%s: the device's Python 2.2 forbids it "
                               "(allowed from %s)" % (construct, NEW_IN["syntax"][construct])))
        if scope.kind == "function" and scope.first_yield is None:
            scope.first_yield = leaf

    def visit_funcdef(self, node, scope, guarded, in_try):
        children = node.children
        scope.bound.add(children[1].value)
        inner = self.scope("function", scope)
        self.parameters(children[2], scope, inner, guarded, in_try)
        for child in children[3:-1]:  # a return annotation
            self.visit(child, scope, guarded, in_try)
        self.visit(children[-1], inner, False, False)

    def visit_lambdef(self, node, scope, guarded, in_try):
        inner = self.scope("function", scope)
        if len(node.children) == 4:
            self.parameters(node.children[1], scope, inner, guarded, in_try)
        self.visit(node.children[-1], inner, False, False)

    visit_old_lambdef = visit_lambdef  # a lambda in a list comprehension's 'for' or 'if'

    def visit_classdef(self, node, scope, guarded, in_try):
        children = node.children
        scope.bound.add(children[1].value)
        if children[2].value == "(" and children[3].value == ")":
            self.lacks(children[2], "empty base list in 'class C():'", children[3].pos)
        for child in children[2:-1]:
            self.visit(child, scope, guarded, in_try)
        self.visit(children[-1], self.scope("class", scope), guarded, False)

    def visit_decorated(self, node, scope, guarded, in_try):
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
            self.visit(name, scope, guarded, in_try)
            for child in decorator.children[2:]:
                self.visit(child, scope, guarded, in_try)
        self.visit(target, scope, guarded, in_try)

    def visit_expr_stmt(self, node, scope, guarded, in_try):
        # Targets and values alternate with '=' or an augmented assignment.
        for child in node.children[:-1:2]:
            self.target(child, scope, guarded, in_try)
        self.visit(node.children[-1], scope, guarded, in_try)

    def visit_for_stmt(self, node, scope, guarded, in_try):
        self.target(node.children[1], scope, guarded, in_try)
        for child in node.children[2:]:
            self.visit(child, scope, guarded, in_try)

    def visit_comp_for(self, node, scope, guarded, in_try):
        parent = node.parent
        if parent.kind in ("testlist_gexp", "argument"):
            self.lacks(node.children[0], "generator expression")
        elif parent.kind == "dictsetmaker":
            if [c for c in parent.children if c.value == ":"]:
                self.lacks(node.children[0], "dict comprehension")
            else:
                self.lacks(node.children[0], "set comprehension")
        self.visit_for_stmt(node, scope, guarded, in_try)

    def visit_test(self, node, scope, guarded, in_try):
        # Only a conditional expression makes a node of this kind.
        self.lacks(node.children[1], "conditional expression")
        for child in node.children:
            self.visit(child, scope, guarded, in_try)

    def visit_with_stmt(self, node, scope, guarded, in_try):
        children = node.children
        self.lacks(children[0], "'with' statement", children[-2].pos)
        for child in children[1:]:
            if child.kind == "with_item":
                self.visit(child.children[0], scope, guarded, in_try)
                self.target(child.children[2], scope, guarded, in_try)
            else:
                self.visit(child, scope, guarded, in_try)

    def visit_try_stmt(self, node, scope, guarded, in_try):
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
            self.visit(child, scope, guarded or (part == "try" and bool(catches)),
                       in_try or (part != "finally" and bool(finally_)))

    def visit_except_clause(self, node, scope, guarded, in_try):
        children = node.children
        self.visit(children[1], scope, guarded, in_try)
        if len(children) == 4:
            if children[2].value == "as":
                self.lacks(children[2], "'except E as name'")
            self.target(children[3], scope, guarded, in_try)

    def visit_del_stmt(self, node, scope, guarded, in_try):
        self.target(node.children[1], scope, guarded, in_try)

    def visit_global_stmt(self, node, scope, guarded, in_try):
        scope.globals.update([leaf.value for leaf in node.children[1::2]])

    def visit_import_name(self, node, scope, guarded, in_try):
        for item in _items(node.children[1], "dotted_as_names"):
            if item.kind == "dotted_as_name":
                self.check_as(item.children[1])
                module, bound = _dotted(item.children[0]), item.children[2].value
            else:
                module = _dotted(item)
                bound = module.split(".")[0]
            scope.bound.add(bound)
            if not guarded:
                self.check_module(_first(item), module)

    def visit_import_from(self, node, scope, guarded, in_try):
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
        flagged = relative or guarded or module == "__future__"
        if not flagged:
            flagged = self.check_module(_first(children[i - 1]), module)
        if names[0].value == "*":
            scope.star = True
            return
        for item in _items(names[0], "import_as_names"):
            name = item
            if item.kind == "import_as_name":
                self.check_as(item.children[1])
                name = item.children[0]
                scope.bound.add(item.children[2].value)
            else:
                scope.bound.add(item.value)
            if module == "__future__":
                self.check_future(name)
            elif not flagged:
                self.check_module(name, module + "." + name.value)

    def check_future(self, leaf):
        if leaf.value in NEW_IN["future"]:
            self.found.append(_none(leaf.pos, "__future__ feature '%s'" % leaf.value,
                                    NEW_IN["future"][leaf.value]))
        elif leaf.value not in FUTURE_22:
            self.found.append((leaf.pos, leaf.pos, "unknown __future__ feature '%s'" % leaf.value))

    def visit_trailer(self, node, scope, guarded, in_try):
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
            self.visit(child, scope, guarded, in_try)

    def visit_argument(self, node, scope, guarded, in_try):
        children = node.children
        if children[1].value == "=":
            children = children[2:]  # a keyword's name is no variable
        for child in children:
            self.visit(child, scope, guarded, in_try)

    def visit_subscript(self, node, scope, guarded, in_try):
        colons = [c for c in node.children if c.value == ":" or c.kind == "sliceop"]
        if len(colons) > 1:
            self.found.append((_first(colons[1]).pos, _first(colons[1]).pos,
                               "extended slice: the device's Python 2.2 has none for strings, "
                               "lists and tuples (new in %s)" % NEW_IN["syntax"]["extended slice"]))
        for child in node.children:
            self.visit(child, scope, guarded, in_try)

    def visit_atom(self, node, scope, guarded, in_try):
        children = node.children
        if children[0].value == "{" and len(children) == 3:
            inner = children[1]
            if inner.kind not in ("dictsetmaker", "dictmaker") or not [
                    c for c in inner.children if c.value in (":", "**") or c.kind == "comp_for"]:
                self.lacks(children[0], "set literal", children[2].pos)
        for child in children:
            self.visit(child, scope, guarded, in_try)

    def visit_power(self, node, scope, guarded, in_try):
        children = node.children
        head = children[0]
        while head.kind == "atom" and head.children[0].value == "(" and len(head.children) == 3:
            head = head.children[1]
        trailer = children[1]
        if _is_string(head) and trailer.kind == "trailer" and trailer.children[0].value == ".":
            method = trailer.children[1]
            if method.value in NEW_IN["method"]:
                self.found.append(_none(method.pos, "string method '%s'" % method.value,
                                        NEW_IN["method"][method.value]))
        for child in children:
            self.visit(child, scope, guarded, in_try)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--write-tables"]:
        write_tables(sys.argv[2])
    else:
        sys.exit(main(sys.argv[1:]))
