"""The device profile's reading of a source at compile time, as the
device's Python 2.2 reads it (read_22): through the check's parser with 2.2's
grammar (kestgrammar), raising 2.2's SyntaxError where that parser stops or
2.2's compiler refuses what its grammar takes, and giving the text that
2.7's compiler reads, with the names that 2.2 reads as names renamed
(give_names_back puts them back in the tree).
"""

import ast
import re
import sys

import kestgrammar

# This module's file, which a failure's traceback leaves out as the
# profile's own (kestrune_trim_traceback).
_FRAME_FILE = sys._getframe().f_code.co_filename

# The features of 2.2's __future__ and the flags of its compile(), and
# those 2.7's compiler takes (kestprofilebase's).
from kestprofilebase import FLAGS_22, FLAGS_27, FUTURE_FLAGS  # noqa: F401
# Names 2.2 reads as names that 2.7 reads as keywords; in the text that 2.7
# compiles they stand as these, and the tree is given the name again.
_PLACEHOLDER = "__kestrune_name_%s__"
_RENAMED = ("with", "as")
_IMPORT_AS = ("import_as_name", "dotted_as_name")


def _syntax_error(message, path, text, line, column):
    """2.2's SyntaxError at a line and column (from 0) of the text: the file,
    the line, its source and the caret, as the device reports it."""
    lines = text.split("\n")
    source = None
    if 0 < line <= len(lines):
        source = lines[line - 1] + "\n"
    return SyntaxError(message, (path, line, column + 1, source))


_FINDING = r"^(.*?): the device's Python 2\.2 has none \((.*)\)$"
# A rule's code before or after a finding's text, and the finding's
# certainty after it ("[certain]", "[rests on ...]"). Both patterns are
# compiled (by re's cache) where a script fails, not when a run starts.
_CODE = r"^\[?[A-Z]+[0-9]+\]?:?\s+|\s+\[[A-Z]+[0-9]+\]$|\s+\[[^\]]*\]$"


def _why_unparsable(text, path, line, column):
    """What the check names at the place 2.2's parser stopped, as a reason
    for the SyntaxError's message, or None. The check's walk is imported
    here, where a script fails, so a run that compiles pays nothing for it."""
    import kestcheck
    try:
        findings = kestcheck.check_source(text, path)
    except Exception:
        return None
    best = None
    for finding in findings:
        at, message = finding[0], re.sub(_CODE, "", finding[-1])
        match = re.match(_FINDING, message)
        if match is not None:
            message = "%s: the device's Python 2.2 has none: %s" % match.groups()
        elif "Python 2.2 needs" not in message:
            continue
        if at == line and (best is None or finding[1] <= column + 1):
            best = message
    return best


def read_22(text, path, flags):
    """Reads a source as the device's 2.2 reads it: raises its SyntaxError
    where 2.2 cannot parse or compile it; else the text for 2.7's compiler
    (2.2's names that are 2.7's keywords stand renamed) and the places of
    hex and octal literals that 2.2 makes negative ints."""
    if text.startswith("\xef\xbb\xbf"):
        raise _syntax_error("invalid syntax (UTF-8 byte order mark: the device's Python 2.2 "
                            "has none: new in 2.3)", path, text, 1, 0)
    normal = text.replace("\r\n", "\n")
    if not normal.endswith("\n"):
        normal += "\n"
    tokens, token_error = kestgrammar.tokenize_source(normal)[:2]
    features = kestgrammar.future_features(tokens)
    generators = "generators" in features or flags & FUTURE_FLAGS["generators"]
    drop = ()
    if not generators:
        drop = ("yield",)
    tree, stop = kestgrammar.parse(kestgrammar.variant("22", drop), tokens)
    if stop is not None:
        (line, column), kind, value = stop
        message = "invalid syntax"
        reason = _why_unparsable(text, path, line, column)
        if reason is not None:
            message += " (%s)" % reason
        raise _syntax_error(message, path, normal, line, column)
    negative = set()
    for kind, value, (line, column) in tokens:
        if kind == kestgrammar.token.NUMBER:
            number = value.lower()
            if number[:2] in ("0b", "0o"):
                what = number[1] == "b" and "binary literal" or "octal literal with 0o"
                raise _syntax_error("invalid syntax (%s: the device's Python 2.2 has none: new "
                                    "in 2.6)" % what, path, normal, line, column + 1)
            base = 0
            if number[:2] == "0x" and number[-1] != "l":
                base = 16
            elif number[0] == "0" and number.isdigit():
                base = 8
            if base and 2 ** 31 <= int(number, base) < 2 ** 32:
                negative.add((line, column))
        elif kind == kestgrammar.token.STRING:
            quote = min([i for i in (value.find("'"), value.find('"')) if i >= 0])
            if "b" in value[:quote].lower():
                raise _syntax_error("invalid syntax (bytes literal: the device's Python 2.2 has "
                                    "none: new in 2.6)", path, normal, line, column + quote)
    if tree is None:
        # The tokenizer's own error: 2.7's compiler reports it as 2.2's does.
        return text, negative, False
    renamed = []
    for leaf in kestgrammar.leaves(tree):
        parent = leaf.parent
        if (parent is not None and parent.kind in _IMPORT_AS and len(parent.children) == 3
                and leaf is parent.children[1]):
            if leaf.value != "as":
                raise _syntax_error("invalid syntax", path, normal, leaf.pos[0], leaf.pos[1])
            continue
        if leaf.type == kestgrammar.token.NAME and (
                leaf.value in _RENAMED or (leaf.value == "yield" and not generators)):
            renamed.append(leaf.pos)
        if leaf.value == "__future__" and parent is not None and parent.kind == "import_from":
            names = kestgrammar.leaves(parent)[3:]
            for i, name in enumerate(names):
                if (name.type == kestgrammar.token.NAME and name.value not in FUTURE_FLAGS
                        and (i == 0 or names[i - 1].value == ",")):
                    raise _syntax_error("future feature %s is not defined" % name.value, path,
                                        normal, name.pos[0], name.pos[1])
    if not renamed:
        return text, negative, False
    lines = normal.split("\n")
    for line, column in sorted(renamed, reverse=True):
        source = lines[line - 1]
        name = [n for n in _RENAMED + ("yield",) if source.startswith(n, column)][0]
        lines[line - 1] = source[:column] + _PLACEHOLDER % name + source[column + len(name):]
        # The literals after it on its line move as far.
        longer = len(_PLACEHOLDER % name) - len(name)
        negative = set([(l, c + (l == line and c > column and longer or 0))
                        for l, c in negative])
    return "\n".join(lines), negative, True


def give_names_back(tree):
    """The names that stood renamed for 2.7's compiler, given back in the
    tree, where 2.7 compiles any name."""
    names = dict([(_PLACEHOLDER % n, n) for n in _RENAMED + ("yield",)])
    for node in ast.walk(tree):
        if isinstance(node, ast.Str):
            continue
        for field in node._fields:
            value = getattr(node, field, None)
            if isinstance(value, str) and "__kestrune_name_" in value:
                for placeholder, name in names.items():
                    value = value.replace(placeholder, name)
                setattr(node, field, value)
            elif isinstance(value, list) and [v for v in value if isinstance(v, str)]:
                setattr(node, field, [isinstance(v, str) and names.get(v, v) or v
                                      for v in value])


def yields_in_try(tree, path, text):
    """2.2's compiler refuses a yield in the 'try' clause of a try/finally."""
    for node in ast.walk(tree):
        if not isinstance(node, ast.TryFinally):
            continue
        stack = list(node.body)
        while stack:
            child = stack.pop()
            if isinstance(child, (ast.FunctionDef, ast.ClassDef, ast.Lambda)):
                continue
            if isinstance(child, ast.Yield):
                raise _syntax_error("'yield' not allowed in a 'try' block with a 'finally' "
                                    "clause", path, text, child.lineno, child.col_offset)
            stack.extend(ast.iter_child_nodes(child))
