"""What the device language check's walk knows of types and names: the
helpers that read the tree (dotted names, comma lists, strings, the
device's 32-bit ints), the tables of types, methods and their results, and
Types, the walk's reading of what a name or expression holds (type_of).
"""

from lib2to3.pgen2 import token

from kestgrammar import leaves
from kestscriptmodules import names_defined_by
from kestversions import NEW_IN


# --- Reading the tree -------------------------------------------------------

def dotted(node):
    return "".join([leaf.value for leaf in leaves(node)])


def items(node, kind):
    """The items of a comma-separated list node of that kind, or the node
    alone (a list of one is not a node of its own)."""
    if node.kind == kind:
        return node.children[::2]
    return [node]


def from_import(node):
    """An import_from node read: (i, module, names), i the index among its
    children of 'import', module dotted (None for 'from . import x'), names
    the children after 'import' (parentheses and all)."""
    children = node.children
    i = 1
    while children[i].value == ".":
        i += 1
    module = None
    if children[i].value != "import":
        module = dotted(children[i])
        i += 1
    return i, module, children[i + 1:]


def caught(node, catchers):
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
                    [leaf for leaf in leaves(h.children[1]) if leaf.value in catchers]]:
                return True
        node = parent
    return False


def is_slice(node):
    """Whether a subscript is a slice (x[a:b], x[:]), not an item."""
    return node.value == ":" or (node.kind == "subscript" and
                                 [c for c in node.children if c.value == ":"] != [])


def is_string(node):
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
DELETED = "deleted"


def string_type(leaf):
    quote = min([i for i in (leaf.value.find("'"), leaf.value.find('"')) if i >= 0])
    if "u" in leaf.value[:quote].lower():
        return "unicode"
    return "str"


def string_value(node):
    """The value of a string literal (or adjacent literals), else None."""
    if node.kind is None:
        leaves = [node]
    else:
        leaves = node.children
    if not is_string(node):
        return None
    try:
        parts = [eval(leaf.value, {"__builtins__": {}}, {}) for leaf in leaves]
    except (SyntaxError, ValueError, UnicodeError):
        return None
    return parts[0][:0].join(parts)


def device_int(node):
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
        value = device_int(node.children[1])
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
        return fold_shifts(node)
    return None


def fold_shifts(node):
    """A shift expression of constants as device_int gives it; 2.2 shifts
    an int left within its 32 bits (0 from 32 places on)."""
    children = node.children
    value = device_int(children[0])
    for i in range(1, len(children) - 1, 2):
        count = device_int(children[i + 1])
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


class Types(object):
    """The walk's reading of what names and expressions hold."""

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
                return string_type(node)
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
                if held is DELETED:
                    continue
                if isinstance(held, tuple):
                    held = self.type_of(held[0], held[1], depth + 1)
                types.add(held)
            if len(types) == 1:
                return types.pop()
            return None
        if node.kind == "atom":
            first = node.children[0].value
            if is_string(node):
                return string_type(node.children[0])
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
                if bound is DELETED:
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
                if is_slice(trailer.children[1]):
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
            self.neighbours = names_defined_by(self.folder, self.imports)
        return name in self.neighbours
