"""The device language check's judgements of uses (Judgements, a part of
the walk): attributes, calls and their arguments, judged once the walk
knows every name's bindings. What the device lacks in a use is
the rules' to say (kestuses, registered in kestrules.RULES by the kind of
use); the judgements find each use's parts and types, ask its rules and
report the first finding, unless the script guards the use (a handler of
what the device raises there, hasattr or getattr with a default).
"""

from lib2to3.pgen2 import token

from kestfindings import missing
from kestgrammar import first
from kestrules import RULES
from kestuses import (ARGUMENT, ARGUMENT_FORM, METHOD, MODULE_ATTRIBUTE, keyword_argument,
                      keywords_argument, star_argument)
from kesttypes import (CALLABLE_BUILTINS, METHOD_OWNERS, TYPE_CALLS, TYPE_NAMES, caught, items,
                       string_value)
from kestversions import device_reason

# Uses that the device fails at, by the code of their finding and the
# exception that it raises there; a handler of every exception is no sign
# of that.
USE_CATCHERS = {
    "K301": ("NameError",), "K303": ("AttributeError", "NameError"),
    "K401": ("AttributeError",), "K402": ("TypeError",), "K403": ("TypeError",),
    "K404": ("TypeError",),
}


class Judgements(object):
    """The judgements of the uses that the walk collects."""

    def local_owner(self, owner):
        return self.local_module(owner.split(".")[0])

    def judged(self, kind, *use):
        """The finding of the first rule of that kind (kestuses) that finds
        one in the use, or None."""
        for judge in RULES.get(kind, ()):
            found = judge(self, *use)
            if found is not None:
                return found
        return None

    def report(self, node, finding, name=None):
        """Adds the finding of a use at node, unless the script copes with
        its failure there: inside the 'try' clause of a statement whose
        handler catches what the device raises, or, for an attribute or a
        built-in name, behind a test of hasattr or getattr with a default."""
        if caught(node, USE_CATCHERS.get(finding[2], ())):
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
                    self.tests[key] = tested_names(node)
                if name in self.tests[key]:
                    return True
        return False

    def check_attribute(self, leaf, owner, name, called=True):
        """Reports an attribute of a module of the library that the device
        lacks, unless a module of the script's own bears the module's name;
        returns whether the device lacks it."""
        found = self.judged(MODULE_ATTRIBUTE, leaf, owner, name, called)
        if found is None or self.local_owner(owner):
            return False
        self.report(leaf, found, name)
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
        found = self.judged(METHOD, leaf, held, name, literal)
        if found is not None:
            self.report(leaf, found, name)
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
        """Each argument and the argument forms of a call of owner ("max",
        "list.sort", ...), shown in messages as shown; certain where the
        callable is known by name or its receiver is a literal."""
        args = []
        if len(call.children) == 3:
            args = items(call.children[1], "arglist")
        for arg in args:
            found = self.judged(ARGUMENT, arg, owner, shown, certain)
            if found is not None:
                self.report(arg, found)
        if owner.startswith("unicode."):
            owner = "str." + owner.split(".")[-1]
        found = self.judged(ARGUMENT_FORM, owner, args, positional(args), call, scope)
        if found is not None:
            form, where = found
            self.report(call, missing(first(where).pos, "%s() with %s" % (shown, form),
                                      device_reason("argument", form, owner), code="K403",
                                      certain=certain))


def positional(args):
    """The positional arguments of a call's arguments args, but *args (which
    may be any number of them)."""
    return [arg for arg in args if not (keyword_argument(arg) or keywords_argument(arg)
                                        or star_argument(arg))
            and (arg.kind != "argument" or arg.children[1].kind in ("comp_for", "old_comp_for"))]


def tested_names(node):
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
            args = items(children[1].children[1], "arglist")
            wanted = {"hasattr": 2, "getattr": 3}[children[0].value]
            if len(args) == wanted:
                text = string_value(args[1])
                if text is not None:
                    names.add(text)
        if part.kind not in ("suite", "simple_stmt"):
            pending.extend(children)
    return names
