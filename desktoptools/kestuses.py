"""The rules of the uses that the device language check judges once every
name's bindings are known (kestjudge): an attribute of a module, a method
name, each argument of a call and the forms of a call's arguments. Each is
a small function registered with kestrules.rule under the kind of use it
judges, in the one table of rules (kestrules.RULES); the judgements ask a
use's rules in the order they are registered here and report the first
finding one gives, where the script does not guard the use. A new rule is
a new function here with its codes in kestfindings.CODES.

The kinds, what their rules get and what they give:
  MODULE_ATTRIBUTE  rule(walk, leaf, owner, name, called): the attribute
                    name of the module owner ("os", "os.path", ...) at leaf,
                    called or not; gives a finding or None.
  METHOD            rule(walk, leaf, held, name, literal): the attribute
                    name at leaf of a value of the built-in type held ("str",
                    "dict", ...) or of unknown type (None); literal where the
                    receiver is a literal or a built-in type by name, whose
                    type no binding can change; gives a finding or None.
  ARGUMENT          rule(walk, arg, owner, shown, certain): one argument of a
                    call of owner ("max", "list.sort", ...), shown in
                    messages as shown; certain where the callable is known
                    by name or its receiver is a literal; gives a finding or
                    None.
  ARGUMENT_FORM     rule(walk, owner, args, known, call, scope): the
                    arguments of a call (args, known its positional ones but
                    *args) of owner, as in ARGUMENT but "str." for "unicode.";
                    gives (form, the argument that shows it) or None, the
                    form being a row of NEW_IN["argument"] for owner.
"""

from kestfindings import missing, new_in
from kestgrammar import first
from kestrules import rule
from kesttypes import ANY_RECEIVER, TYPE_WORDS, string_value
from kestversions import ARGUMENT_COUNTS, NEW_IN, OS_POSIX_ONLY, POSIX_ONLY, device_reason

MODULE_ATTRIBUTE = "(an attribute of a module)"
METHOD = "(a method name)"
ARGUMENT = "(an argument of a call)"
ARGUMENT_FORM = "(the arguments of a call)"


def keyword_argument(arg):
    """Whether an argument of a call is name=value."""
    return arg.kind == "argument" and arg.children[1].value == "="


def keywords_argument(arg):
    """Whether an argument of a call is **mapping."""
    return arg.value == "**" or (arg.kind == "argument" and arg.children[0].value == "**")


def star_argument(arg):
    """Whether an argument of a call is *sequence."""
    return arg.value == "*" or arg.kind == "star_expr" or (
        arg.kind == "argument" and arg.children[0].value == "*")


# --- An attribute of a module (K303) -----------------------------------------

@rule(MODULE_ATTRIBUTE, codes="K303")
def posix_only_function(walk, leaf, owner, name, called):
    """An os function that no Windows CE device has, where it is called
    (a script may well name one to test for it)."""
    if owner == "os" and name in OS_POSIX_ONLY and called:
        return missing(leaf.pos, "'%s.%s'" % (owner, name), POSIX_ONLY, code="K303")


@rule(MODULE_ATTRIBUTE, codes="K303")
def later_module_attribute(walk, leaf, owner, name, called):
    if (owner, name) in NEW_IN["attribute"]:
        return missing(leaf.pos, "'%s.%s'" % (owner, name),
                       "new in %s" % NEW_IN["attribute"][(owner, name)], code="K303")


# --- A method name (K401) ------------------------------------------------------

@rule(METHOD, codes="K401")
def later_method_of_a_type(walk, leaf, held, name, literal):
    """A method that the built-in type held gained after 2.2."""
    if held is not None:
        reason = device_reason("method", name, held)
        if reason is not None:
            return missing(leaf.pos, "%s method '%s'" % (TYPE_WORDS.get(held, held), name),
                           reason, code="K401", certain=literal)


@rule(METHOD, codes="K401")
def later_method_of_any_receiver(walk, leaf, held, name, literal):
    """A method name that no type of 2.2 has, on a receiver of unknown type,
    unless the script or a module beside it defines that name."""
    if held is None and name in ANY_RECEIVER and not walk.own_name(name):
        return new_in(leaf.pos, "method '%s'" % name, ANY_RECEIVER[name], code="K401",
                      certain=False)


# --- An argument of a call (K402) --------------------------------------------

@rule(ARGUMENT, codes="K402")
def later_keyword(walk, arg, owner, shown, certain):
    if keyword_argument(arg):
        keyword = arg.children[0]
        reason = device_reason("keyword", keyword.value, owner)
        if reason is not None:
            return missing(keyword.pos, "keyword argument '%s' to %s()" % (keyword.value, shown),
                           reason, code="K402", certain=certain)


@rule(ARGUMENT, codes="K402")
def keywords_to_a_callable_without_them(walk, arg, owner, shown, certain):
    """**mapping to a callable that takes no keyword arguments on the
    device."""
    if keywords_argument(arg):
        reason = device_reason("keyword", "*", owner)
        if reason is not None:
            return missing(first(arg).pos, "keyword arguments (**) to %s()" % shown, reason,
                           code="K402", certain=certain)


# --- The forms of a call's arguments (K403) ------------------------------------

@rule(ARGUMENT_FORM, codes="K403")
def too_many_arguments(walk, owner, args, known, call, scope):
    most = ARGUMENT_COUNTS.get(owner, (len(known),))[0]
    if len(known) > most:
        return ARGUMENT_COUNTS[owner][1], known[most]


@rule(ARGUMENT_FORM, codes="K403")
def zip_of_nothing(walk, owner, args, known, call, scope):
    if owner == "zip" and not args:
        return "no arguments", call.children[0]


@rule(ARGUMENT_FORM, codes="K403")
def issubclass_of_a_tuple(walk, owner, args, known, call, scope):
    if owner == "issubclass" and len(known) > 1 and walk.type_of(known[1], scope) == "tuple":
        return "a tuple of classes", known[1]


@rule(ARGUMENT_FORM, codes="K403")
def affixes_in_a_tuple(walk, owner, args, known, call, scope):
    if owner in ("str.startswith", "str.endswith") and known \
            and walk.type_of(known[0], scope) == "tuple":
        return {"str.startswith": "a tuple of prefixes",
                "str.endswith": "a tuple of suffixes"}[owner], known[0]


@rule(ARGUMENT_FORM, codes="K403")
def translate_without_a_table(walk, owner, args, known, call, scope):
    if owner == "str.translate" and known and known[0].value == "None":
        return "None as the table", known[0]


@rule(ARGUMENT_FORM, codes="K403")
def universal_newlines_mode(walk, owner, args, known, call, scope):
    if owner in ("open", "file") and len(known) > 1 and "U" in (string_value(known[1]) or ""):
        return "the 'U' mode", known[1]


@rule(ARGUMENT_FORM, codes="K403")
def later_encoding_handler(walk, owner, args, known, call, scope):
    if owner == "str.encode" and len(known) > 1 and string_value(known[1]) in (
            "xmlcharrefreplace", "backslashreplace"):
        return "the '%s' handler" % string_value(known[1]), known[1]
