"""The rules of the device language check that look at one kind of node of
the tree, each a small function registered by the kinds it looks at
(rule): the walk (kestwalk) calls every rule of a node's kind, then goes
on into the node as it binds names. A rule reports through the walk
(walk.lacks, walk.found) or leaves a use to judge once every name's
bindings are known (walk.uses). The rules over the tokens (literal_findings)
come before the walk. A new rule is a new function here with its code in
kestfindings.CODES.
"""

from lib2to3.pgen2 import token

from kestfindings import finding, lacks, unparsable
from kestgrammar import first, last, leaves
from kesttypes import fold_shifts, string_value
from kestversions import NEW_IN

# The rules by the node kind they look at: {kind: [rule, ...]}, in the order
# they were registered.
RULES = {}


def rule(*kinds):
    """Registers the function as a rule for nodes of those kinds; called as
    rule(walk, node, place)."""
    def register(function):
        for kind in kinds:
            RULES.setdefault(kind, []).append(function)
        return function
    return register


def literal_findings(tokens):
    """Bytes, binary and 0o literals, and hex and octal literals whose value
    differs on the device."""
    found = []
    for type, value, start in tokens:
        if type == token.STRING:
            prefix = value[:min([i for i in (value.find("'"), value.find('"')) if i >= 0])]
            if "b" in prefix.lower():
                found.append(lacks(start, "bytes literal"))
        elif type == token.NUMBER:
            number = value.lower()
            kind = None
            if number[:2] == "0b":
                found.append(lacks(start, "binary literal"))
            elif number[:2] == "0o":
                found.append(lacks(start, "octal literal with 0o"))
            elif number in ("0x", "0xl"):
                found.append(unparsable(start, repr(value)))
            elif number[:2] == "0x" and number[-1] != "l":
                kind, base = "hex", 16
            elif number[0] == "0" and number.isdigit():
                kind, base = "octal", 8
            if kind is not None:
                n = int(number, base)
                if 2 ** 31 <= n < 2 ** 32:
                    found.append(finding(start, "K201", "%s literal %s: the device's 32-bit "
                                         "Python 2.2 makes it %d, the desktop %d (positive "
                                         "from %s)" % (kind, value, n - 2 ** 32, n, NEW_IN[
                                             "syntax"][
                                             "positive hex and octal literals from 2**31"])))
    return found


@rule("classdef")
def empty_base_list(walk, node, place):
    children = node.children
    if children[2].value == "(" and children[3].value == ")":
        walk.lacks(children[2], "empty base list in 'class C():'", children[3].pos)


@rule("decorated")
def decorator(walk, node, place):
    construct = "function decorator"
    if node.children[-1].kind == "classdef":
        construct = "class decorator"
    decorators = node.children[0]
    if decorators.kind == "decorators":
        decorators = decorators.children
    else:
        decorators = [decorators]
    for one in decorators:
        walk.lacks(one.children[0], construct, last(one).pos)


@rule("comp_for")
def comprehension(walk, node, place):
    parent = node.parent
    if parent.kind in ("testlist_gexp", "argument"):
        walk.lacks(node.children[0], "generator expression")
    elif parent.kind == "dictsetmaker":
        if [c for c in parent.children if c.value == ":"]:
            walk.lacks(node.children[0], "dict comprehension")
        else:
            walk.lacks(node.children[0], "set comprehension")


@rule("test")
def conditional_expression(walk, node, place):
    # Only a conditional expression makes a node of this kind.
    walk.lacks(node.children[1], "conditional expression")


@rule("with_stmt")
def with_statement(walk, node, place):
    walk.lacks(node.children[0], "'with' statement", node.children[-2].pos)


@rule("try_stmt")
def try_except_finally(walk, node, place):
    children = node.children
    handlers = [c for c in children if c.kind == "except_clause" or c.value == "except"]
    finally_ = [c for c in children if c.value == "finally"]
    if handlers and finally_:
        walk.lacks(finally_[0], "try/except/finally in one statement")


@rule("except_clause")
def except_as(walk, node, place):
    children = node.children
    if len(children) == 4 and children[2].value == "as":
        walk.lacks(children[2], "'except E as name'")


@rule("trailer")
def keyword_after_star(walk, node, place):
    children = node.children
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
                walk.lacks(arg.children[0], "keyword argument after *args")


@rule("subscript")
def extended_slice(walk, node, place):
    colons = [c for c in node.children if c.value == ":" or c.kind == "sliceop"]
    if len(colons) > 1:
        walk.found.append(finding(first(colons[1]).pos, "K102",
                                  "extended slice: the device's Python 2.2 has none for "
                                  "strings, lists and tuples (new in %s)"
                                  % NEW_IN["syntax"]["extended slice"], certain=False))


@rule("atom")
def set_literal(walk, node, place):
    children = node.children
    if children[0].value == "{" and len(children) == 3:
        inner = children[1]
        if inner.kind not in ("dictsetmaker", "dictmaker") or not [
                c for c in inner.children if c.value in (":", "**") or c.kind == "comp_for"]:
            walk.lacks(children[0], "set literal", children[2].pos)


@rule("shift_expr")
def left_shift(walk, node, place):
    value = fold_shifts(node)
    outer = node.parent
    while outer.kind in ("atom", "factor"):
        outer = outer.parent
    if value is not None and value[0] != value[1] and outer.kind != "shift_expr":
        text = " ".join([leaf.value for leaf in leaves(node)])
        text = text.replace("( ", "(").replace(" )", ")")
        walk.found.append(finding(first(node).pos, "K202",
                                  "left shift %s: the device's 32-bit Python 2.2 makes it "
                                  "%d, the desktop %d (kept whole from %s)"
                                  % (text, value[1], value[0],
                                     NEW_IN["syntax"]["left shifts kept whole"])))


@rule("power")
def attribute_and_call_uses(walk, node, place):
    """Attributes and calls, judged once every name's bindings are known."""
    children = node.children
    trailers = []
    for child in children[1:]:
        if child.kind != "trailer":
            break  # '**' and its operand
        trailers.append(child)
    head = children[0]
    if [t for t in trailers if t.children[0].value == "."]:
        walk.uses.append((walk.judge_attributes, head, trailers, place.scope))
    if trailers and trailers[0].children[0].value == "(" and head.kind is None \
            and head.type == token.NAME:
        walk.uses.append((walk.judge_call, head.value, head, trailers[0], place.scope))


@rule("comparison")
def substring_test(walk, node, place):
    """An 'in' test of a string of other than one character, judged once
    the type of its right side is known."""
    children = node.children
    for i in range(1, len(children) - 1, 2):
        op = children[i]
        if op.value == "in" or (op.kind == "comp_op" and op.children[-1].value == "in"):
            text = string_value(children[i - 1])
            if text is not None and len(text) != 1:
                walk.uses.append((walk.judge_substring, children[i - 1], children[i + 1],
                                  place.scope))
