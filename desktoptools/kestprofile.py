"""The device profile of kestrune (KESTRUNE_PROFILE=device, kestrune
--device): a run in which the script's own code has what the device's
Python 2.2 has, and no more, where a run can see the difference.

The script's own code is the script and every module that kestsource's
import hook finds outside the runtime's library and kestrune's module
folder. It is compiled from a rewrite of its syntax tree, in which the
uses that may differ call a guard instead:

- a load of a built-in name that came later (or of hex and oct), where it
  would be found among the built-ins, asks __kestrune_name__: the module's
  own global if it has one, else a NameError as 2.2 gives it, or the
  device's hex and oct;
- an attribute whose name some built-in type or module gained later asks
  __kestrune_attr__, which raises the AttributeError 2.2 raises when the
  object's type (or module) is the one that lacks it;
- a call with keyword arguments that a built-in callable gained later
  passes the callable through __kestrune_call__, which raises 2.2's
  TypeError when it is that callable;
- a left shift asks __kestrune_lshift__ (ints kept within 32 bits), a
  string formatting with %x, %o or %X (or whose format is not a literal)
  asks __kestrune_mod__ (negative ints in the unsigned form), and an `in`
  test asks __kestrune_in__ (a string in a string: one character).

Imports made by the script's own code go through a guard of __import__
(covering `import`, `from ... import` and __import__ itself), and the
script's code gets a guarded `imp`: a module of the runtime's library that
the device's runtime lacks raises ImportError, with the reason. The
runtime's library keeps its full powers: its code is not rewritten, and
its imports are not guarded.

Every refusal adds the reason in parentheses, as the check words it, so a
failure under the profile says why. Desktop only.
"""
import __builtin__
import ast
import imp
import os
import re
import sys
import types

import kestcheck
import kestsource

# The file of this module's code: the launcher leaves its frames out of a
# failure's traceback.
_FRAME_FILE = sys._getframe().f_code.co_filename

# --- What the device lacks ---------------------------------------------------

def device_reason(kind, name, owner=None):
    """Why the device's Python 2.2 lacks a thing, as the check words it
    (kestcheck's one table), or None when it has it: kind "module" (a dotted
    name), "builtin", "method" (owner a built-in type's name), "attribute"
    (owner a module's name) or "keyword" (owner the callable)."""
    reason = kestcheck.device_reason(kind, name, owner)
    if reason is not None and reason.startswith("new in "):
        reason = "the device's Python 2.2 has none: " + reason
    return reason


def _listed_attribute_names():
    """Every name that some module or built-in type may lack: the profile's
    guard looks at these attributes. The check's table keys each by its
    owner and name."""
    names = set(kestcheck.OS_POSIX_ONLY)
    for kind in ("attribute", "method"):
        for key in kestcheck.NEW_IN[kind]:
            if isinstance(key, tuple):
                names.add(key[-1])
            else:
                names.add(str(key).split(".")[-1])
    return names


# --- The guards --------------------------------------------------------------

_original_import = __builtin__.__import__
_LIBRARY_REAL = kestsource._LIBRARY_REAL
# The files compiled with the profile: code whose file is one of them is the
# script's own.
_profiled = set()
_OWNER_TYPES = {
    str: "str", unicode: "unicode", list: "list", dict: "dict", tuple: "tuple", int: "int",
    long: "long", float: "float", file: "file", object: "object", type: "type",
    types.GeneratorType: "generator", types.FunctionType: "function",
    types.MethodType: "instancemethod", property: "property", slice: "slice",
}
_device_builtins = {}


def _with_reason(message, reason):
    return "%s (%s)" % (message, reason)


_library_files = {}


def _in_library(path):
    """Whether a module's file lies in the runtime's library; a module
    without a file is the runtime's own."""
    if not path:
        return True
    if path not in _library_files:
        _library_files[path] = os.path.realpath(path).startswith(_LIBRARY_REAL + os.sep)
    return _library_files[path]


def _found_in_library(name):
    """Whether a top-level module, imported now, would come from the
    runtime's library."""
    module = sys.modules.get(name)
    if module is not None:
        return _in_library(getattr(module, "__file__", None))
    try:
        stream, path, description = imp.find_module(name)
    except ImportError:
        return False
    if stream is not None:
        stream.close()
    return description[2] in (imp.C_BUILTIN, imp.PY_FROZEN) or _in_library(path)


def _own_relative(name, globals):
    """Whether an import in a package of the script's own finds a module of
    that package first (Python 2's implicit relative import)."""
    if not globals or not globals.get("__name__"):
        return False
    package = globals["__name__"]
    if "__path__" not in globals:
        package = package.rpartition(".")[0]
    if not package or sys.modules.get(package) is None:
        return False
    first = name.split(".")[0]
    if sys.modules.get(package + "." + first) is not None:
        return True
    try:
        stream = imp.find_module(first, getattr(sys.modules[package], "__path__", []))[0]
    except ImportError:
        return False
    if stream is not None:
        stream.close()
    return True


def _refused_module(name):
    """The first part of a dotted module name of the runtime's library that
    the device lacks, with the reason, or None."""
    parts = name.split(".")
    for i in range(1, len(parts) + 1):
        reason = device_reason("module", ".".join(parts[:i]))
        if reason is not None:
            return ".".join(parts[i - 1:]), reason
    return None


def _module_owner(module):
    name = getattr(module, "__name__", None)
    if module is os.path:
        return "os.path"
    return name


def _guarded_import(name, globals=None, locals=None, fromlist=None, level=-1):
    try:
        caller = sys._getframe(1).f_code.co_filename
    except ValueError:  # an import made by the runtime from outside any frame
        caller = None
    if caller not in _profiled:
        return _original_import(name, globals, locals, fromlist, level)
    library = (level <= 0 and not (level < 0 and _own_relative(name, globals))
               and _found_in_library(name.split(".")[0]))
    if library:
        refused = _refused_module(name)
        if refused is not None:
            raise ImportError(_with_reason("No module named %s" % refused[0], refused[1]))
    module = _original_import(name, globals, locals, fromlist, level)
    if library and fromlist:
        owner = _module_owner(module)
        for item in fromlist:
            if item == "*":
                module = _star_module(module, owner)
                continue
            reason = device_reason("module", "%s.%s" % (owner, item))
            if reason is not None:
                raise ImportError(_with_reason("No module named %s" % item, reason))
            reason = device_reason("attribute", item, owner)
            if reason is not None:
                raise ImportError(_with_reason("cannot import name %s" % item, reason))
    if library and module is imp:
        return _guarded_imp
    return module


def _star_module(module, owner):
    """What `from module import *` binds for the script's code: the module
    itself, or where it has names the device's lacks, a copy whose __all__
    leaves them out (the copy serves that one statement). What the device's
    module exports is the check's table (kestcheck.star_exports), read by
    the owner and by the module's own name (os.path is posixpath here)."""
    names = getattr(module, "__all__", None)
    if names is None:
        names = [name for name in module.__dict__ if not name.startswith("_")]
    kept = list(names)
    for known_as in (owner, getattr(module, "__name__", None)):
        kept = kestcheck.star_exports(known_as, kept)[0]
    kept = [name for name in kept if device_reason("attribute", name, owner) is None]
    if len(kept) == len(names):
        return module
    copy = imp.new_module(module.__name__)
    copy.__dict__.update(module.__dict__)
    copy.__all__ = kept
    return copy


def _imp_find_module(name, path=None):
    if path is None and _found_in_library(name):
        reason = device_reason("module", name)
        if reason is not None:
            raise ImportError(_with_reason("No module named %s" % name, reason))
    return imp.find_module(name, path)


def _imp_load_module(name, stream, path, description):
    if description[2] in (imp.C_BUILTIN, imp.PY_FROZEN) or _in_library(path):
        refused = _refused_module(name)
        if refused is not None:
            raise ImportError(_with_reason("No module named %s" % refused[0], refused[1]))
    return imp.load_module(name, stream, path, description)


# The script's code sees imp with its finder and loader guarded.
_guarded_imp = imp.new_module("imp")
_guarded_imp.__dict__.update(imp.__dict__)
_guarded_imp.find_module = _imp_find_module
_guarded_imp.load_module = _imp_load_module


def _name(name, in_function):
    """A built-in name that came later, or hex or oct, loaded by the script's
    code where the compiler would look among the built-ins."""
    namespace = sys._getframe(1).f_globals
    if name in namespace:
        return namespace[name]
    if name in _device_builtins:
        return _device_builtins[name]
    reason = device_reason("builtin", name)
    if reason is None:
        return getattr(__builtin__, name)
    message = "name '%s' is not defined" % name
    if in_function:
        message = "global " + message
    raise NameError(_with_reason(message, reason))


def _attr(value, name):
    """An attribute whose name some built-in type or module gained later."""
    kind = type(value)
    try:
        reason = _decided[kind, name]
    except KeyError:
        reason = _decide(kind, name)
    if reason is None:
        return getattr(value, name)
    return _refuse(value, name)


# What each type's instances lack (a reason) or have (None), by attribute
# name; modules and classes are judged each time.
_decided = {}


def _decide(kind, name):
    if kind is types.ModuleType or issubclass(kind, type):
        return 0
    for klass in getattr(kind, "__mro__", (kind,)):
        if name in klass.__dict__:
            if klass in _OWNER_TYPES:
                reason = device_reason("method", name, _OWNER_TYPES[klass])
                break
            reason = None
            break
    else:
        reason = None
    if len(_decided) < 10000:
        _decided[kind, name] = reason
    return reason


def _refuse(value, name):
    """The attribute, or 2.2's AttributeError where the value's type (or
    module, or class) lacks it."""
    kind = type(value)
    reason = None
    if kind is types.ModuleType:
        reason = device_reason("attribute", name, _module_owner(value))
        described = "'module' object"
    else:
        found = None
        if isinstance(value, type):
            search, described = value.__mro__, "type object '%s'" % value.__name__
        else:
            search, described = getattr(kind, "__mro__", (kind,)), "'%s' object" % kind.__name__
            instance = getattr(value, "__dict__", None)
            if isinstance(instance, dict) and name in instance:
                search = ()
        for klass in search:
            if name in klass.__dict__:
                found = klass
                break
        if found in _OWNER_TYPES:
            reason = device_reason("method", name, _OWNER_TYPES[found])
    if reason is not None:
        raise AttributeError(_with_reason("%s has no attribute '%s'" % (described, name), reason))
    return getattr(value, name)


def _callable_name(function):
    """The name under which a built-in callable's keywords are listed."""
    if function is max or function is min:
        return function.__name__
    if isinstance(function, type):
        if issubclass(function, dict) and function.__init__ is dict.__init__:
            return "dict"
        return None
    owner = None
    if type(function) is types.BuiltinMethodType:
        owner = type(getattr(function, "__self__", None))
    elif type(function) is type(list.sort):
        owner = function.__objclass__
    for klass in getattr(owner, "__mro__", ()):
        if klass in _OWNER_TYPES and function.__name__ in klass.__dict__:
            return "%s.%s" % (_OWNER_TYPES[klass], function.__name__)
    return None


def _call(function, keywords, spread=0):
    """The callable of a call with keyword arguments, checked; with `spread`
    (the call passes **keywords), a callable that checks them when called."""
    name = _callable_name(function)
    if name is None:
        return function
    if spread:
        return lambda *args, **options: _call(function, keywords + tuple(options))(
            *args, **options)
    if name == "dict" and keywords == ("items",):
        # 2.2's dict() named its one argument items.
        return lambda items: function(items)
    # dict() took one keyword, items; the others took none.
    bad = [k for k in keywords if name != "dict" or k != "items"]
    reason = bad and device_reason("keyword", bad[0], name)
    if reason and name == "dict":
        raise TypeError(_with_reason("'%s' is an invalid keyword argument for this function"
                                     % bad[0], reason))
    if reason:
        raise TypeError(_with_reason("%s() takes no keyword arguments" % name.split(".")[-1],
                                     reason))
    return function


def _in_int32(value):
    return type(value) is int and -0x80000000 <= value <= 0x7fffffff


def _lshift(value, count):
    """value << count as the 32-bit device's Python 2.2 gives it for ints:
    the bits past 32 are lost."""
    if type(value) is int and type(count) is int and 0 <= count < 32:
        result = value << count
        if -0x80000000 <= result <= 0x7fffffff:
            return result
    if not (_in_int32(value) and type(count) is int):
        return value << count
    if count < 0:
        raise ValueError("negative shift count")
    if value == 0 or count == 0:
        return value
    if count >= 32:
        return 0
    result = (value << count) & 0xffffffff
    if result & 0x80000000:
        result -= 0x100000000
    return int(result)  # an int again where the host's int holds 32 bits


def _hex(value):
    """hex() of the device: a negative int in its 32-bit unsigned form; an
    int past 32 bits is a long there."""
    if _in_int32(value):
        return "0x%x" % (value & 0xffffffff)
    if type(value) is int:
        value = long(value)
    return hex(value)


def _oct(value):
    if _in_int32(value):
        if value == 0:
            return "0"
        return "0%o" % (value & 0xffffffff)
    if type(value) is int:
        value = long(value)
    return oct(value)


def _getattr(value, name, *default):
    """getattr() for the script's code: what the device lacks is missing."""
    if type(name) is str and name in _tables.get("attributes", ()):
        try:
            return _attr(value, name)
        except AttributeError:
            if default:
                return default[0]
            raise
    return getattr(value, name, *default)


def _hasattr(value, name):
    """hasattr() for the script's code: False for what the device lacks, so
    a script that looks before it uses takes the device's way here too."""
    try:
        _getattr(value, name)
    except:
        return False
    return True


_device_builtins.update({"hex": _hex, "oct": _oct, "getattr": _getattr, "hasattr": _hasattr})

_STRINGS = (str, unicode)


def _in(item, container):
    """item in container: a string tested in a string is one character on
    the device's Python 2.2, which has no substring test."""
    if type(container) in _STRINGS and type(item) in _STRINGS and len(item) != 1:
        raise TypeError("'in <string>' requires character as left operand (the device's "
                        "Python 2.2 tests one character: substring tests are new in 2.3)")
    return item in container

_SPEC = re.compile(r"%(?:\(([^)]*)\))?[-+ #0]*(\*|\d*)(?:\.(\*|\d*))?[hlL]?(.)", re.S)
_formats = {}


def _unsigned_places(format):
    """Where a format takes an argument by %x, %o or %X: the positions in
    the tuple and the mapping keys, or None when there are none."""
    if format in _formats:
        return _formats[format]
    positions, keys, index = [], [], 0
    for match in _SPEC.finditer(format):
        key, width, precision, conversion = match.groups()
        if conversion == "%":
            continue
        index += (width == "*") + (precision == "*")
        if conversion in "xXo":
            if key is not None:
                keys.append(key)
            else:
                positions.append(index)
        index += 1
    places = None
    if positions or keys:
        places = (positions, keys)
    if len(_formats) < 1000:
        _formats[format] = places
    return places


def _unsigned(value):
    if _in_int32(value) and value < 0:
        return value & 0xffffffff
    return value


def _mod(left, right):
    """left % right, with %x, %o and %X of a negative int in the 32-bit
    unsigned form the device's Python 2.2 gives."""
    kind = type(right)
    if kind is tuple:
        for value in right:
            if type(value) is int and value < 0:
                return _mod_negative(left, right)
        return left % right
    if kind is dict or (kind is int and right < 0):
        return _mod_negative(left, right)
    return left % right


def _mod_negative(left, right):
    if isinstance(left, basestring):
        places = _unsigned_places(left)
        if places is not None:
            positions, keys = places
            if type(right) is tuple:
                right = tuple([i in positions and _unsigned(v) or v
                               for i, v in enumerate(right)])
            elif type(right) is dict and keys:
                right = dict(right)
                for key in keys:
                    if key in right:
                        right[key] = _unsigned(right[key])
            elif positions == [0]:
                right = _unsigned(right)
    return left % right


# --- The rewrite ---------------------------------------------------------------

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
    if isinstance(node, ast.Module):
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
    return isinstance(format, basestring) and _unsigned_places(format) is not None


class _Rewrite(ast.NodeTransformer):
    def __init__(self, names, attributes, keywords):
        self.names = names
        self.attributes = attributes
        self.keywords = keywords
        self.stack = []

    def visit_Module(self, node):
        self.stack.append(_scope_of(node))
        self.replace_field(node, "body", node.body)
        self.stack.pop()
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


_tables = {}


def _guarded_names():
    """The names the rewrite guards: built-in names, attribute names and
    keyword names, worked out once."""
    if not _tables:
        names = set(_device_builtins)
        names.update([n for n in dir(__builtin__) if device_reason("builtin", n) is not None])
        names.update([n for n in kestcheck.NEW_IN["builtin"]
                      if device_reason("builtin", n) is not None])
        attributes = _listed_attribute_names()
        for kind, owner in _OWNER_TYPES.items():
            attributes.update([n for n in kind.__dict__
                               if device_reason("method", n, owner) is not None])
        # The keywords that built-in callables other than dict() gained.
        keywords = set(["key", "cmp", "reverse", "encoding", "errors"])
        _tables.update(names=names, attributes=attributes, keywords=keywords)
    return _tables["names"], _tables["attributes"], _tables["keywords"]


def compile_module(text, path):
    """The code of a source of the script's own, compiled with the guards."""
    tree = compile(text, path, "exec", ast.PyCF_ONLY_AST, True)
    names, attributes, keywords = _guarded_names()
    tree = _Rewrite(names, attributes, keywords).visit(tree)
    ast.fix_missing_locations(tree)
    _profiled.add(path)
    return compile(tree, path, "exec", 0, True)


def compile_script(path):
    """The code of the script, read as the device reads it, with the guards."""
    return compile_module(kestsource.read(path), path)


def install(script=None):
    """Sets the profile up for the run of a script: the guards among the
    built-ins, the guarded __import__, and the import hook that compiles the
    script's own modules with the guards."""
    __builtin__.__kestrune_name__ = _name
    __builtin__.__kestrune_attr__ = _attr
    __builtin__.__kestrune_call__ = _call
    __builtin__.__kestrune_lshift__ = _lshift
    __builtin__.__kestrune_mod__ = _mod
    __builtin__.__kestrune_in__ = _in
    __builtin__.__import__ = _guarded_import
    kestsource.install(compile_module)
