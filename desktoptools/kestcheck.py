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

import os
import sys

from lib2to3.pgen2 import token

from kestshell import warning

from kestfindings import (coding_problem as _coding_problem, describe as _describe,
                          finding as _finding, lacks as _lacks, reported as _reported,
                          unparsable as _unparsable)
from kestgrammar import (RECURSION, future_features as _future_features, parse as _parse,
                         tokenize_source as _tokenize, variant as _variant)
from kestrules import literal_findings as _literal_findings
from kestscriptmodules import _cache, write_module_cache
from kestwalk import Walker

# The check's parts as its users (the device profile, the tests) have
# always read them here: the tables of what the device lacks, the rules'
# codes, the parser and its tree, star imports, the types of methods'
# results.
from kestfindings import CERTAINTY, CODES, DEVICE_ONLY, format_finding  # noqa: F401
from kestgrammar import MAX_NESTING, Refused, leaves as _leaves, write_tables  # noqa: F401
from kestmodules import star_exports, star_lacks as _star_lacks  # noqa: F401
from kestmodules import star_names as _star_names  # noqa: F401
from kestscriptmodules import cache_folder  # noqa: F401
from kesttypes import METHOD_RESULTS  # noqa: F401
from kestversions import (ARGUMENT_COUNTS, BUILTINS_22, FUTURE_22, LIBRARY_22,  # noqa: F401
                         MODULE_ALIASES, NEVER_ON_DEVICE, NEW_IN, OS_POSIX_ONLY, POSIX_ONLY,
                         STAR_LACKS, UNDOCUMENTED, device_reason)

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
        walker = Walker(tables, features, folder, tokens, tables is tables22)
        found.extend(walker.walk(tree))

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


if __name__ == "__main__":
    if sys.argv[1:2] == ["--write-tables"]:
        write_tables(sys.argv[2])
    else:
        sys.exit(main(sys.argv[1:]))
