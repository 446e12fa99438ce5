"""The device profile's rewrite of a source's syntax tree (rewrite): its
scopes read as the compiler reads them, and each construct whose meaning
differs on the device made a call of its guard (kestprofile's guards),
which the compiled code holds as a constant.
"""

import ast

import kestprofile


def rewrite(tree, negative):
    """The tree with the guards' calls, and those calls made constants of
    the code; negative is what read_22 tells of the hex and octal literals
    that are the device's negative ints."""
    names, attributes, keywords = _guarded_names()
    tree = _Rewrite(names, attributes, keywords, negative).visit(tree)
    return _Constants().visit(tree)


class _Scope(object):
    def __init__(self, kind):
        self.kind = kind
        self.bound = set()
        self.globals = set()
        self.dynamic = False


_SCOPES = (ast.FunctionDef, ast.Lambda, ast.ClassDef, ast.GeneratorExp, ast.SetComp,
           ast.DictComp)


def _outer_parts(node):
    """The parts of a scope's node that belong to the scope around it."""
    if isinstance(node, ast.FunctionDef):
        return node.decorator_list + node.args.defaults
    if isinstance(node, ast.Lambda):
        return node.args.defaults
    if isinstance(node, ast.ClassDef):
        return node.decorator_list + node.bases
    return [node.generators[0].iter]


def _bind_target(scope, node):
    for child in ast.walk(node):
        if isinstance(child, ast.Name):
            scope.bound.add(child.id)


def _scan(scope, node, top):
    """Collects what a scope's own code binds, not entering the scopes in it
    (whose names, where they have them, it binds)."""
    if not top and isinstance(node, _SCOPES):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            scope.bound.add(node.name)
        for part in _outer_parts(node):
            _scan(scope, part, False)
        return
    if isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
        scope.bound.add(node.id)
    elif isinstance(node, ast.Global):
        scope.globals.update(node.names)
    elif isinstance(node, (ast.Import, ast.ImportFrom)):
        for alias in node.names:
            if alias.name == "*":
                scope.dynamic = True
            else:
                scope.bound.add(alias.asname or alias.name.split(".")[0])
    elif isinstance(node, ast.Exec):
        scope.dynamic = True
    elif isinstance(node, ast.arguments):
        for arg in node.args:
            _bind_target(scope, arg)
        for name in (node.vararg, node.kwarg):
            if name:
                scope.bound.add(name)
        return
    if top:
        children = []
        if isinstance(node, (ast.FunctionDef, ast.Lambda)):
            _scan(scope, node.args, False)
            children = node.body if isinstance(node, ast.FunctionDef) else [node.body]
        elif isinstance(node, ast.ClassDef):
            children = node.body
        elif isinstance(node, (ast.GeneratorExp, ast.SetComp, ast.DictComp)):
            for i, generator in enumerate(node.generators):
                _bind_target(scope, generator.target)
                children.extend(generator.ifs)
                if i:
                    children.append(generator.iter)
            children.extend([getattr(node, "elt", None), getattr(node, "key", None),
                             getattr(node, "value", None)])
        else:
            children = list(ast.iter_child_nodes(node))
        for child in children:
            if child is not None:
                _scan(scope, child, False)
        return
    for child in ast.iter_child_nodes(node):
        _scan(scope, child, False)


def _scope_of(node):
    kind = "function"
    if isinstance(node, (ast.Module, ast.Interactive)):
        kind = "module"
    elif isinstance(node, ast.ClassDef):
        kind = "class"
    scope = _Scope(kind)
    _scan(scope, node, True)
    return scope


def _guard(name, node, *args):
    call = ast.Call(ast.Name(name, ast.Load()), list(args), [], None, None)
    return ast.copy_location(call, node)


def _has_unsigned(format):
    return isinstance(format, basestring) and kestprofile._unsigned_places(format) is not None


class _Rewrite(ast.NodeTransformer):
    def __init__(self, names, attributes, keywords, negative=()):
        self.names = names
        self.attributes = attributes
        self.keywords = keywords
        self.negative = negative
        self.stack = []

    def visit_Module(self, node):
        self.stack.append(_scope_of(node))
        self.replace_field(node, "body", node.body)
        self.stack.pop()
        return node

    visit_Interactive = visit_Module

    def visit_Expression(self, node):
        self.stack.append(_Scope("module"))
        node.body = self.visit(node.body)
        self.stack.pop()
        return node

    def visit_Num(self, node):
        # A hex or octal literal from 2**31 to 2**32 - 1: a negative int
        # on the 32-bit device.
        if (node.lineno, node.col_offset) in self.negative:
            node.n = int(node.n - 2 ** 32)
        return node

    def visit_Exec(self, node):
        self.generic_visit(node)
        node.body = _guard("__kestrune_exec__", node.body, node.body)
        return node

    def visit_Raise(self, node):
        self.generic_visit(node)
        if node.type is not None:
            value = node.inst or ast.copy_location(ast.Name("None", ast.Load()), node)
            node.type = _guard("__kestrune_raise__", node.type, node.type, value,
                               ast.Num(int(node.inst is not None)))
            node.inst = None
        return node

    def visit_ExceptHandler(self, node):
        self.generic_visit(node)
        if node.type is not None:
            node.type = _guard("__kestrune_except__", node.type, node.type)
        load = node.name is not None and _load_again(node.name)
        if load:
            # A string exception's handler gets its value, as in 2.2.
            value = _guard("__kestrune_caught__", node, ast.copy_location(load, node))
            import copy  # here, so a compile without such a handler does not import it
            target = copy.deepcopy(node.name)
            node.body.insert(0, ast.copy_location(ast.Assign([target], value), node))
        return node

    def visit_Subscript(self, node):
        self.generic_visit(node)
        part = node.slice
        if isinstance(node.ctx, ast.Load) and isinstance(part, ast.Slice) and part.step:
            none = ast.copy_location(ast.Name("None", ast.Load()), node)
            return _guard("__kestrune_slice__", node, node.value, part.lower or none,
                          part.upper or none, part.step)
        return node

    def replace_field(self, node, field, value):
        if isinstance(value, list):
            new = []
            for item in value:
                if isinstance(item, ast.AST):
                    item = self.visit(item)
                    if item is None:
                        continue
                    if not isinstance(item, ast.AST):
                        new.extend(item)
                        continue
                new.append(item)
            value[:] = new
        elif isinstance(value, ast.AST):
            setattr(node, field, self.visit(value))

    def visit_FunctionDef(self, node):
        node.decorator_list = [self.visit(d) for d in node.decorator_list]
        node.args.defaults = [self.visit(d) for d in node.args.defaults]
        self.stack.append(_scope_of(node))
        self.replace_field(node, "body", node.body)
        self.stack.pop()
        return node

    def visit_Lambda(self, node):
        node.args.defaults = [self.visit(d) for d in node.args.defaults]
        self.stack.append(_scope_of(node))
        node.body = self.visit(node.body)
        self.stack.pop()
        return node

    def visit_ClassDef(self, node):
        node.decorator_list = [self.visit(d) for d in node.decorator_list]
        node.bases = [self.visit(b) for b in node.bases]
        self.stack.append(_scope_of(node))
        self.replace_field(node, "body", node.body)
        self.stack.pop()
        if [1 for statement in node.body if "__missing__" in _names_bound_by(statement)]:
            node.decorator_list.append(ast.copy_location(
                ast.Name("__kestrune_class__", ast.Load()), node))
        return node

    def visit_comprehension_scope(self, node):
        first = node.generators[0]
        first.iter = self.visit(first.iter)
        self.stack.append(_scope_of(node))
        first.ifs = [self.visit(test) for test in first.ifs]
        for generator in node.generators[1:]:
            self.visit(generator)
        for field in ("elt", "key", "value"):
            if getattr(node, field, None) is not None:
                setattr(node, field, self.visit(getattr(node, field)))
        self.stack.pop()
        return node

    visit_GeneratorExp = visit_SetComp = visit_DictComp = visit_comprehension_scope

    def is_global(self, name):
        """Whether a load of the name looks among the globals and the
        built-ins."""
        scope = self.stack[-1]
        if name in scope.globals or scope.kind == "module":
            return True
        if name in scope.bound or scope.dynamic:
            return False
        for outer in reversed(self.stack[:-1]):
            if outer.kind != "function":
                continue
            if name in outer.globals:
                return True
            if name in outer.bound:
                return False
        return True

    def visit_Name(self, node):
        if (isinstance(node.ctx, ast.Load) and node.id in self.names
                and self.is_global(node.id)):
            return _guard("__kestrune_name__", node, ast.Str(node.id),
                          ast.Num(int(self.stack[-1].kind == "function")))
        return node

    def visit_Attribute(self, node):
        self.generic_visit(node)
        if isinstance(node.ctx, ast.Load) and node.attr in self.attributes:
            return _guard("__kestrune_attr__", node, node.value, ast.Str(node.attr))
        return node

    def visit_Call(self, node):
        self.generic_visit(node)
        names = [k.arg for k in node.keywords]
        if node.kwargs is not None or (names and (
                [n for n in names if n in self.keywords]
                or (isinstance(node.func, ast.Name) and node.func.id == "dict"))):
            node.func = _guard("__kestrune_call__", node.func, node.func,
                               ast.Tuple([ast.Str(n) for n in names], ast.Load()),
                               ast.Num(int(node.kwargs is not None)))
        callee = node.func
        dotted = _dotted_name(callee)
        if dotted in kestprofile._LIBRARY_COUNTS:
            node.args[:0] = [callee, ast.Str(dotted)]
            node.func = ast.copy_location(ast.Name("__kestrune_counted__", ast.Load()), node)
        elif _callee_name(callee) in kestprofile._CHECKED_NAMES:
            if (isinstance(callee, ast.Call) and isinstance(callee.func, ast.Name)
                    and callee.func.id == "__kestrune_attr__"):
                # One guard for both the attribute and the call.
                node.args[:0] = callee.args
                node.func = ast.copy_location(ast.Name("__kestrune_method__", ast.Load()), node)
            else:
                node.args.insert(0, callee)
                node.func = ast.copy_location(ast.Name("__kestrune_checked__", ast.Load()),
                                              node)
        return node

    def formats(self, op, left):
        """Whether a % of this left side may format %x, %o or %X."""
        if not isinstance(op, ast.Mod) or isinstance(left, ast.Num):
            return False
        return not isinstance(left, ast.Str) or _has_unsigned(left.s)

    def visit_BinOp(self, node):
        self.generic_visit(node)
        if isinstance(node.op, ast.LShift):
            return _guard("__kestrune_lshift__", node, node.left, node.right)
        if self.formats(node.op, node.left):
            return _guard("__kestrune_mod__", node, node.left, node.right)
        return node

    def visit_Compare(self, node):
        self.generic_visit(node)
        if len(node.ops) != 1 or not isinstance(node.ops[0], (ast.In, ast.NotIn)):
            return node
        # A literal of one character is a test the device has.
        if isinstance(node.left, ast.Str) and len(node.left.s) == 1:
            return node
        test = _guard("__kestrune_in__", node, node.left, node.comparators[0])
        if isinstance(node.ops[0], ast.NotIn):
            test = ast.copy_location(ast.UnaryOp(ast.Not(), test), node)
        return test

    def visit_AugAssign(self, node):
        self.generic_visit(node)
        target = node.target
        load = _load_again(target)
        if load is not None and (isinstance(node.op, ast.LShift)
                                 or self.formats(node.op, target)):
            guard = "__kestrune_lshift__"
            if isinstance(node.op, ast.Mod):
                guard = "__kestrune_mod__"
            value = _guard(guard, node, ast.copy_location(load, target), node.value)
            return ast.copy_location(ast.Assign([target], value), node)
        return node


def _callee_name(node):
    """The name by which a call names its callable (a name, or an
    attribute's), through the guards the rewrite put around it."""
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        return node.attr
    if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.args:
        guard = node.func.id
        if guard == "__kestrune_call__":
            return _callee_name(node.args[0])
        if guard == "__kestrune_attr__" and isinstance(node.args[1], ast.Str):
            return node.args[1].s
        if guard == "__kestrune_name__" and isinstance(node.args[0], ast.Str):
            return node.args[0].s
    return None


def _dotted_name(node):
    """module.name, where a call names its callable so (through the guard
    of the attribute), else None."""
    if (isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name)):
        return "%s.%s" % (node.value.id, node.attr)
    if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
            and node.func.id == "__kestrune_attr__" and isinstance(node.args[0], ast.Name)
            and isinstance(node.args[1], ast.Str)):
        return "%s.%s" % (node.args[0].id, node.args[1].s)
    return None


def _names_bound_by(statement):
    if isinstance(statement, (ast.FunctionDef, ast.ClassDef)):
        return [statement.name]
    if isinstance(statement, ast.Assign):
        return [t.id for t in statement.targets if isinstance(t, ast.Name)]
    return []


def _simple(node):
    return isinstance(node, (ast.Name, ast.Num, ast.Str))


def _load_again(target):
    """The target of an augmented assignment as an expression that loads it,
    where loading it once more cannot differ from the statement's own load
    (a name, an attribute of a name, an item of a name by a name or a
    constant); else None."""
    if isinstance(target, ast.Name):
        return ast.Name(target.id, ast.Load())
    if isinstance(target, ast.Attribute) and isinstance(target.value, ast.Name):
        return ast.Attribute(ast.Name(target.value.id, ast.Load()), target.attr, ast.Load())
    if (isinstance(target, ast.Subscript) and isinstance(target.value, ast.Name)
            and isinstance(target.slice, ast.Index) and _simple(target.slice.value)):
        index = target.slice.value
        if isinstance(index, ast.Name):
            index = ast.Name(index.id, ast.Load())
        return ast.Subscript(ast.Name(target.value.id, ast.Load()), ast.Index(index), ast.Load())
    return None




def _guarded_names():
    """The names the rewrite guards: built-in names, attribute names and
    keyword names, worked out once."""
    tables = kestprofile._guarded_tables()
    return tables["names"], tables["attributes"], tables["keywords"]


class _Constants(ast.NodeTransformer):
    """The rewrite's calls of guards made calls of the guards themselves, as
    constants of the code: they need no name among the built-ins (text
    run with a __builtins__ of its own still reaches them), and a constant
    is found faster than a built-in."""

    guards = None

    def visit_Name(self, node):
        if node.id.startswith("__kestrune_"):
            if _Constants.guards is None:
                _Constants.guards = kestprofile._guards()
            guard = _Constants.guards.get(node.id)
            if guard is not None and isinstance(node.ctx, ast.Load):
                return ast.copy_location(ast.Num(guard), node)
        return node
