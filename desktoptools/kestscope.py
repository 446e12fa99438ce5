"""Where the device language check's walk is (kestwalk): a scope (Scope,
a module, class or function body, with the names it binds) and the place
of a node (Place: its scope, whether an import there is guarded, whether it
is in the 'try' clause of a 'try'/'finally'), one object carried through
the walk.
"""


class Scope(object):
    """A module, class or function body: the names it binds."""

    def __init__(self, kind, parent):
        self.kind = kind
        self.parent = parent
        self.bound = set()
        self.globals = set()
        # What each bound name may hold: a type's name ("str", "dict", ...),
        # "module:NAME" for a module, None for anything else.
        self.types = {}
        self.first_yield = None
        # The names that star imports bind here on this desktop but not on
        # the device: (module, reason) by name.
        self.star_lacks = {}

    def bind(self, name, type=None):
        self.bound.add(name)
        self.types.setdefault(name, set()).add(type)


class Place(object):
    """Where the walk is: the scope, whether an import there is guarded (in
    the 'try' clause of a statement that catches ImportError) and whether it
    is in the 'try' clause of a 'try'/'finally'. A function's body starts
    afresh (Place(scope)); a try statement's clauses add to what holds
    around them (inside)."""

    __slots__ = ("scope", "guarded", "in_try")

    def __init__(self, scope, guarded=False, in_try=False):
        self.scope = scope
        self.guarded = guarded
        self.in_try = in_try

    def inside(self, guarded, in_try):
        """The place of a clause that guards its imports or is a 'try'
        clause of a 'try'/'finally' (or both), within this one."""
        guarded = self.guarded or guarded
        in_try = self.in_try or in_try
        if (guarded, in_try) == (self.guarded, self.in_try):
            return self
        return Place(self.scope, guarded, in_try)
