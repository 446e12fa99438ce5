"""The walk of the device language check over a script's tree: it binds
names in their scopes as it goes, calls the rules of each node's kind
(kestrules.RULES), reads the modules that the script imports, and at the
end judges the uses left to judge (kestjudge) and calls the rules of the
whole tree (kestrules.END). Each visit gets the node and where it is
(kestscope.Place).
"""

import bisect
import os

from lib2to3.pgen2 import token

from kestfindings import lacks, missing
from kestgrammar import decorators, leaves
from kestjudge import Judgements
from kestmodules import star_lacks, star_names
from kestrules import END, RULES, YIELD
from kestscope import Place, Scope
from kesttypes import DELETED, Types, dotted, from_import, items
from kestversions import device_reason

# Handlers that catch a failed import: an import in the 'try' clause of
# such a statement is the script's own way of coping without the module.
IMPORT_ERROR_CATCHERS = ("ImportError", "StandardError", "Exception", "BaseException")


class Walker(Types, Judgements):
    """Walks a tree of either grammar. Each visit gets the node and where it
    is (Place)."""

    TARGET_LISTS = ("exprlist", "testlist", "testlist_gexp", "testlist_star_expr", "listmaker")

    def __init__(self, tables, features, folder, tokens, grammar_22):
        self.keywords = tables.keywords
        # Whether the tree is of 2.2's grammar, where 'with' and 'as' are
        # names.
        self.grammar_22 = grammar_22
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
        place = Place(module)
        self.visit(tree, place)
        for scope in self.scopes:
            for name in scope.bound & scope.globals:
                module.bind(name)
        for use in self.uses:
            use[0](*use[1:])
        for check in RULES.get(END, ()):
            check(self, tree, place)
        return self.found

    def star_lack(self, name, scope):
        """(module, reason) where a star import that a load in scope sees
        binds the name on this desktop and not on the device, else None."""
        while scope is not None:
            if name in scope.star_lacks:
                return scope.star_lacks[name]
            scope = scope.parent
        return None

    def scope(self, kind, parent):
        scope = Scope(kind, parent)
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
        self.found.append(lacks(leaf.pos, construct, end))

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
                self.found.append(missing(leaf.pos, "module '%s'" % name, reason, code="K302"))
                return True
        return False

    def visit(self, node, place):
        if node.kind is None:
            if node.type == token.NAME:
                if node.value == "yield" and "yield" in self.keywords:
                    for check in RULES.get(YIELD, ()):
                        check(self, node, place)
                    if place.scope.kind == "function" and place.scope.first_yield is None:
                        place.scope.first_yield = node
                elif node.value not in self.keywords:
                    self.loads.append((node, place.scope))
            return
        for check in RULES.get(node.kind, ()):
            check(self, node, place)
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
        self.visit(children[-1], Place(inner))

    def visit_lambdef(self, node, place):
        scope = place.scope
        inner = self.scope("function", scope)
        if len(node.children) == 4:
            self.parameters(node.children[1], place, inner)
        self.visit(node.children[-1], Place(inner))

    visit_old_lambdef = visit_lambdef  # a lambda in a list comprehension's 'for' or 'if'

    def visit_classdef(self, node, place):
        scope = place.scope
        children = node.children
        scope.bind(children[1].value)
        for child in children[2:-1]:
            self.visit(child, place)
        body = self.scope("class", scope)
        self.visit(children[-1], Place(body, place.guarded))
        self.own.update(body.bound)
        for name in body.bound:
            self.self_attributes.setdefault(name, []).append(None)

    def visit_decorated(self, node, place):
        target = node.children[-1]
        for decorator in decorators(node):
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

    visit_comp_for = visit_for_stmt

    def visit_with_stmt(self, node, place):
        children = node.children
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
        catches = [h for h in handlers if h.kind is None or
                   [leaf for leaf in leaves(h.children[1]) if leaf.value in IMPORT_ERROR_CATCHERS]]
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
            self.target(children[3], place)

    def visit_del_stmt(self, node, place):
        self.assigned = DELETED  # unbinds: says nothing of what the name holds
        self.target(node.children[1], place)
        self.assigned = None

    def visit_global_stmt(self, node, place):
        scope = place.scope
        scope.globals.update([leaf.value for leaf in node.children[1::2]])

    def visit_import_name(self, node, place):
        scope = place.scope
        for item in items(node.children[1], "dotted_as_names"):
            if item.kind == "dotted_as_name":
                module, bound = dotted(item.children[0]), item.children[2].value
                scope.bind(bound, "module:" + module)
            else:
                module = dotted(item)
                bound = module.split(".")[0]
                scope.bind(bound, "module:" + bound)
            self.imports.append(module)

    def visit_import_from(self, node, place):
        scope = place.scope
        children = node.children
        i, module, names = from_import(node)
        relative = children[1].value == "."
        if relative:
            self.lacks(children[1], "relative import")
        if names[0].value == "(":
            self.lacks(names[0], "parenthesized import list")
            names = names[1:-1]
        if not relative or i == 2:  # from . import: the script's folder
            self.imports.extend(from_imports(module, names[0]))
        if names[0].value == "*":
            if not relative:
                for name in star_names(module, self.folder):
                    scope.bind(name)
                for name, reason in star_lacks(module, self.folder).items():
                    scope.star_lacks.setdefault(name, (module, reason))
            return
        for item in items(names[0], "import_as_names"):
            bound = item
            kind = None
            if item.kind == "import_as_name":
                item, bound = item.children[0], item.children[2]
            if not relative:
                kind = "module:%s.%s" % (module, item.value)
            scope.bind(bound.value, kind)

    def visit_trailer(self, node, place):
        children = node.children
        if children[0].value == ".":
            return  # an attribute's name is no variable
        for child in children:
            self.visit(child, place)

    def visit_argument(self, node, place):
        children = node.children
        if children[1].value == "=":
            children = children[2:]  # a keyword's name is no variable
        for child in children:
            self.visit(child, place)


def from_imports(module, names):
    """The modules that 'from module import names' may read, dotted: the
    module and each name as a module of it (module None for 'from .')."""
    imported = [module]
    if names.value != "*":
        named = [item.children[0].value if item.kind == "import_as_name" else item.value
                 for item in items(names, "import_as_names")]
        imported += [".".join(filter(None, [module, name])) for name in named]
    return [name for name in imported if name]
