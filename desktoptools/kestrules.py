"""The rules of the device language check, each a small function
registered by the node kinds it looks at and the codes of its findings
(rule): the walk (kestwalk) calls every rule of a node's kind (YIELD for
the keyword 'yield', a leaf), then goes on into the node as it binds
names; once every name's bindings are known and the uses are judged, it
calls the rules of END with the tree, in the order they are registered
here. A rule reports through the walk (walk.lacks, walk.found,
walk.report) or leaves a use to judge once every name's bindings are known
(walk.uses). The rules over the tokens (literal_findings) come before the
walk. A new rule is a new function here with its codes in
kestfindings.CODES. The rules of the uses judged once every name's
bindings are known (a module's attribute, a method name, a call's
arguments) are in kestuses, registered here by the kind of use.
"""

from lib2to3.pgen2 import token

from kestfindings import DEVICE_ONLY, finding, lacks, missing, new_in, unparsable
from kestgrammar import decorators, first, last, leaves
from kesttypes import dotted, fold_shifts, from_import, is_string, items, string_value
from kestversions import BUILTINS_22, FUTURE_22, NEW_IN

# The rules by the node kind they look at: {kind: [rule, ...]}, in the order
# they were registered.
RULES = {}

# The kind of the rules that look at the whole tree once the walk is done.
END = "(end of the walk)"

# The kind of the rules of the keyword 'yield' (a leaf), where the grammar
# reads it as one.
YIELD = "yield"


def rule(*kinds, **options):
    """Registers the function as a rule for nodes of those kinds, making
    findings of the codes given as codes="K... K..." (its codes); called as
    rule(walk, node, place)."""
    codes = tuple(options.pop("codes").split())
    if options:
        raise TypeError("rule() takes codes= only, not %s" % ", ".join(options))

    def register(function):
        function.codes = codes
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


@rule("classdef", codes="K102")
def empty_base_list(walk, node, place):
    children = node.children
    if children[2].value == "(" and children[3].value == ")":
        walk.lacks(children[2], "empty base list in 'class C():'", children[3].pos)


@rule("decorated", codes="K102")
def decorator(walk, node, place):
    construct = "function decorator"
    if node.children[-1].kind == "classdef":
        construct = "class decorator"
    for one in decorators(node):
        walk.lacks(one.children[0], construct, last(one).pos)


@rule("comp_for", codes="K102")
def comprehension(walk, node, place):
    parent = node.parent
    if parent.kind in ("testlist_gexp", "argument"):
        walk.lacks(node.children[0], "generator expression")
    elif parent.kind == "dictsetmaker":
        if [c for c in parent.children if c.value == ":"]:
            walk.lacks(node.children[0], "dict comprehension")
        else:
            walk.lacks(node.children[0], "set comprehension")


@rule("test", codes="K102")
def conditional_expression(walk, node, place):
    # Only a conditional expression makes a node of this kind.
    walk.lacks(node.children[1], "conditional expression")


@rule("with_stmt", codes="K102")
def with_statement(walk, node, place):
    walk.lacks(node.children[0], "'with' statement", node.children[-2].pos)


@rule("try_stmt", codes="K102")
def try_except_finally(walk, node, place):
    children = node.children
    handlers = [c for c in children if c.kind == "except_clause" or c.value == "except"]
    finally_ = [c for c in children if c.value == "finally"]
    if handlers and finally_:
        walk.lacks(finally_[0], "try/except/finally in one statement")


@rule("except_clause", codes="K102")
def except_as(walk, node, place):
    children = node.children
    if len(children) == 4 and children[2].value == "as":
        walk.lacks(children[2], "'except E as name'")


@rule("trailer", codes="K102")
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


@rule("subscript", codes="K102")
def extended_slice(walk, node, place):
    colons = [c for c in node.children if c.value == ":" or c.kind == "sliceop"]
    if len(colons) > 1:
        walk.found.append(finding(first(colons[1]).pos, "K102",
                                  "extended slice: the device's Python 2.2 has none for "
                                  "strings, lists and tuples (new in %s)"
                                  % NEW_IN["syntax"]["extended slice"], certain=False))


@rule("atom", codes="K102")
def set_literal(walk, node, place):
    children = node.children
    if children[0].value == "{" and len(children) == 3:
        inner = children[1]
        if inner.kind not in ("dictsetmaker", "dictmaker") or not [
                c for c in inner.children if c.value in (":", "**") or c.kind == "comp_for"]:
            walk.lacks(children[0], "set literal", children[2].pos)


@rule("shift_expr", codes="K202")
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


@rule("power", codes="K303 K401 K402 K403")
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


@rule("comparison", codes="K404")
def substring_test(walk, node, place):
    """An 'in' test of a string of other than one character, judged once
    the type of its right side is known."""
    children = node.children
    for i in range(1, len(children) - 1, 2):
        op = children[i]
        if op.value == "in" or (op.kind == "comp_op" and op.children[-1].value == "in"):
            text = string_value(children[i - 1])
            if text is not None and len(text) != 1:
                walk.uses.append((substring_of_a_string, walk, children[i - 1],
                                  children[i + 1], place.scope))


def substring_of_a_string(walk, left, right, scope):
    """The substring test, reported where the right side is seen to hold a
    string (2.2's 'in' on a string takes one character); an 'in' on
    anything else is the profile's to judge as the run goes."""
    held = walk.type_of(right, scope)
    if held in ("str", "unicode"):
        walk.report(left, lacks(first(left).pos, "substring test", code="K404",
                                certain=is_string(right)))


@rule(YIELD, codes="K102 K103")
def yield_forms(walk, leaf, place):
    """'yield' as an expression, without a value, or in the 'try' clause
    of a 'try'/'finally'."""
    construct = leaf
    if leaf.parent.kind in ("yield_expr", "yield_stmt"):
        construct = leaf.parent
    if construct.parent.kind != "simple_stmt":
        walk.lacks(leaf, "'yield' as an expression", walk.after(leaf.pos))
    elif construct is leaf:
        walk.lacks(leaf, "'yield' without a value", walk.after(leaf.pos))
    if place.in_try:
        construct = "'yield' in the 'try' clause of a 'try'/'finally'"
        walk.found.append(finding(leaf.pos, "K103", "%s: the device's Python 2.2 forbids "
                                  "it (allowed from %s)"
                                  % (construct, NEW_IN["syntax"][construct])))


@rule("import_name", codes="K302")
def imported_modules(walk, node, place):
    """Modules that the device lacks, imported where no handler copes
    with their absence."""
    if place.guarded:
        return
    for item in items(node.children[1], "dotted_as_names"):
        module = item
        if item.kind == "dotted_as_name":
            module = item.children[0]
        walk.check_module(first(item), dotted(module))


@rule("import_from", codes="K302 K303")
def imported_names(walk, node, place):
    """The module of 'from module import names' and each name, as a
    module of it or an attribute, that the device lacks; a relative or
    guarded import, or one of a module the device lacks, is not looked
    into."""
    children = node.children
    i, module, names = from_import(node)
    if names[0].value == "(":
        names = names[1:-1]
    flagged = children[1].value == "." or place.guarded or module == "__future__"
    if not flagged:
        flagged = walk.check_module(first(children[i - 1]), module)
    if flagged or names[0].value == "*":
        return
    for item in items(names[0], "import_as_names"):
        if item.kind == "import_as_name":
            item = item.children[0]
        if not walk.check_module(item, module + "." + item.value):
            walk.check_attribute(item, module, item.value)


@rule("import_name", "import_from", codes="K101")
def as_word(walk, node, place):
    """In 2.2's grammar 'as' in an import is a name that the compiler
    checks: any other name there is a syntax error."""
    if node.kind == "import_name":
        listed, kind = items(node.children[1], "dotted_as_names"), "dotted_as_name"
    else:
        i, module, names = from_import(node)
        if names[0].value == "(":
            names = names[1:-1]
        if names[0].value == "*":
            return
        listed, kind = items(names[0], "import_as_names"), "import_as_name"
    for item in listed:
        if item.kind == kind and item.children[1].value != "as":
            word = item.children[1]
            walk.found.append(unparsable(word.pos, repr(word.value)))


@rule("import_from", codes="K104")
def future_features(walk, node, place):
    """__future__ features that 2.2 lacks or does not know."""
    i, module, names = from_import(node)
    if names[0].value == "(":
        names = names[1:-1]
    if module != "__future__" or names[0].value == "*":
        return
    for item in items(names[0], "import_as_names"):
        if item.kind == "import_as_name":
            item = item.children[0]
        if item.value in NEW_IN["future"]:
            walk.found.append(new_in(item.pos, "__future__ feature '%s'" % item.value,
                                     NEW_IN["future"][item.value], code="K104"))
        elif item.value not in FUTURE_22:
            walk.found.append(finding(item.pos, "K104", "unknown __future__ feature '%s'"
                                      % item.value))


# The rules of END, once the walk is done, in this order.

@rule(END, codes="K301 K303")
def names_the_device_lacks(walk, tree, place):
    """Loads of a built-in that the device lacks, or of a name that a star
    import binds on this desktop and not on the device; the script's own
    names and 2.2's built-ins are silent."""
    builtins = NEW_IN["builtin"]
    for leaf, scope in walk.loads:
        if walk.defined(leaf.value, scope):
            continue
        star = None
        if leaf.value not in BUILTINS_22:  # a built-in of the device's still answers
            star = walk.star_lack(leaf.value, scope)
        if star is not None and leaf.value not in builtins:
            walk.report(leaf, missing(leaf.pos, "name '%s' of 'from %s import *'"
                                      % (leaf.value, star[0]), star[1], code="K303"),
                        leaf.value)
        elif leaf.value in builtins:
            end = leaf.pos
            if leaf.parent.kind == "power" and leaf.parent.children[0] is leaf:
                end = last(leaf.parent).pos
            construct = "built-in '%s'" % leaf.value
            if leaf.value == "print":
                construct = "print function"
            walk.report(leaf, new_in(leaf.pos, construct, builtins[leaf.value], end, "K301"),
                        leaf.value)


@rule(END, codes="K501")
def string_exceptions(walk, tree, place):
    """What 2.2 raises and catches as a string exception: raise with a
    string literal, or with a name the script binds only to strings, and
    except clauses naming such a name. 2.7 refuses both at run time."""
    for node, scope in walk.raises:
        what = node.children[1]
        items = [what]
        if node.kind == "except_clause" and what.kind == "atom" \
                and what.children[0].value == "(" and len(what.children) == 3:
            inner = what.children[1]
            # A tuple of them, or one name in parentheses (a leaf).
            if inner.kind in ("testlist", "testlist_gexp"):
                items = inner.children[::2]
            else:
                items = [inner]
        for item in items:
            if is_string(item):
                certain = True
            elif item.kind is None and item.type == token.NAME \
                    and walk.type_of(item, scope) in ("str", "unicode"):
                certain = False
            else:
                continue
            walk.found.append(finding(first(item).pos, "K501", "string exception: %s"
                                      % DEVICE_ONLY, certain=certain))


@rule(END, codes="K103")
def generators_without_future(walk, tree, place):
    """A function whose body yields, without the __future__ import that
    2.2 needs for it."""
    if "generators" in walk.features:
        return
    for scope in walk.scopes:
        if scope.first_yield is not None:
            start = scope.first_yield.pos
            walk.found.append(finding(start, "K103", "generator without "
                                      "'from __future__ import generators': the "
                                      "device's Python 2.2 needs it (standard from %s)"
                                      % NEW_IN["syntax"][
                                          "generators without the __future__ import"],
                                      walk.after(start)))


@rule(END, codes="K502")
def names_of_later_keywords(walk, tree, place):
    """'with' and 'as' used as names in a tree of 2.2's grammar, where
    they are names (2.2 reads 'as' as a keyword in imports only)."""
    if not walk.grammar_22:
        return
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
            walk.found.append(finding(node.pos, "K502", "'%s' as a name: %s"
                                      % (node.value, DEVICE_ONLY)))
