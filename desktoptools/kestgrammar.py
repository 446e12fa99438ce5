"""The grammar of the device's Python 2.2 (grammar22.txt beside this module)
and of the desktop's 2.7 (lib2to3's), their parsing tables, the tokenizer
that the parser reads from, and the parser itself: lib2to3's algorithm with
its choices made once beforehand, building a tree of Node and Leaf. The
build writes both grammars' tables beside this module (write_tables);
where the grammar has changed since, pgen makes them anew, once a process.
"""

import cPickle
import os

from lib2to3.pgen2 import token

# The folder of this module, which holds the grammar and the build's tables.
_HERE = os.path.dirname(os.path.abspath(__file__))
# Written by the build (write_tables) beside this module.
_TABLES_FILE = os.path.join(_HERE, "kestcheck-tables.pickle")
_cache = {}


class Refused(ValueError):
    """A script the check will not read: nesting past what python itself
    parses. Its text is the reason."""


def write_tables(path):
    """Writes the parsing tables of both grammars to path. The build does
    it into the module folder: loading them takes a fraction of the time
    that pgen takes to make them."""
    from lib2to3.pgen2 import grammar, pgen
    stored = {"opmap": grammar.opmap}
    for which in ("22", "27"):
        source = grammar_file(which)
        tables = dict(pgen.generate_grammar(source).__dict__)
        tables["source"] = read(source)
        stored[which] = tables
    f = open(path, "wb")
    try:
        cPickle.dump(stored, f, 2)
    finally:
        f.close()


class Tables(object):
    """Parsing tables as lib2to3's parser reads them."""

    def __init__(self, attributes):
        self.__dict__.update(attributes)


def read(path):
    f = open(path, "rb")
    try:
        return f.read()
    finally:
        f.close()


def grammar_file(which):
    if which == "22":
        return os.path.join(_HERE, "grammar22.txt")
    import lib2to3
    return os.path.join(os.path.dirname(lib2to3.__file__), "Grammar.txt")


def stored_tables():
    """The tables that the build wrote, or {} when there are none."""
    if "stored" not in _cache:
        try:
            f = open(_TABLES_FILE, "rb")
        except IOError:
            _cache["stored"] = {}
        else:
            try:
                _cache["stored"] = cPickle.load(f)
            finally:
                f.close()
    return _cache["stored"]


def tables_of(which):
    """The tables of grammar "22" or "27": the build's when they were made
    from the grammar as it is, else made by pgen now, once a process."""
    if which not in _cache:
        source = grammar_file(which)
        stored = stored_tables().get(which)
        if stored is not None and stored["source"] == read(source):
            _cache[which] = Tables(stored)
        else:
            from lib2to3.pgen2 import pgen
            _cache[which] = pgen.generate_grammar(source)
    return _cache[which]


def variant(which, drop):
    """The tables of a grammar with the keywords in drop read as names."""
    key = (which, drop)
    if key not in _cache:
        tables = tables_of(which)
        keywords = dict([(k, v) for k, v in tables.keywords.items() if k not in drop])
        _cache[key] = Tables(dict(tables.__dict__, keywords=keywords))
    return _cache[key]


def operator_map():
    if "opmap" not in _cache:
        opmap = stored_tables().get("opmap")
        if opmap is None:
            from lib2to3.pgen2.grammar import opmap
        _cache["opmap"] = opmap
    return _cache["opmap"]


def tokenize_source(text):
    """The tokens that the parser reads, as (type, value, (line, column))
    with operators by their own type; the tokenizer's error as (message,
    (line, column)) or None; and the comments by line."""
    from lib2to3.pgen2 import tokenize
    tokens = []
    comments = {}
    opmap = operator_map()
    lines = iter([line + "\n" for line in text.split("\n")[:-1]])
    skip = (tokenize.COMMENT, tokenize.NL)
    try:
        for type, value, start, end, line in tokenize.generate_tokens(lines.next):
            if type == tokenize.COMMENT:
                comments[start[0]] = value
            if type in skip or (type == tokenize.ERRORTOKEN and value.isspace()):
                continue  # the tokenizer's error is the next token, not the blank
            if type == token.OP:
                type = opmap[value]
            tokens.append((type, value, start))
    except tokenize.TokenError, e:
        return tokens, e.args, comments
    except IndentationError, e:
        return tokens, (e.args[0], e.args[1][1:3]), comments
    return tokens, None, comments


def future_features(tokens):
    """The names the script imports from __future__."""
    features = set()
    for i in range(1, len(tokens) - 1):
        if tokens[i][1] == "__future__" and tokens[i - 1][1] == "from":
            for type, value, start in tokens[i + 2:]:
                if type in (token.NEWLINE, token.SEMI):
                    break
                if type == token.NAME and value != "as":
                    features.add(value)
    return features


class Node(object):
    __slots__ = ("kind", "children", "parent")
    type = value = None

    def __init__(self, kind, children):
        self.kind = kind
        self.children = children
        self.parent = None
        for child in children:
            child.parent = self


class Leaf(object):
    __slots__ = ("type", "value", "pos", "parent")
    kind = None

    def __init__(self, type, value, pos):
        self.type = type
        self.value = value
        self.pos = pos
        self.parent = None


def moves_of(tables):
    """The parser's choices, made once from the grammar's DFAs: for each
    symbol, each state's (moves by label, accepting, accepting only, chains
    by label), a move being (None, state) to shift the token or (symbol,
    state) to push the symbol. Where several arcs take a label, the first
    one wins, as in lib2to3's parser. A chain is what a label leads to at
    once, made when first needed (chain_of)."""
    key = ("moves", id(tables.dfas))
    if key not in _cache:
        labels, dfas = tables.labels, tables.dfas
        moves = {}
        for symbol, (states, first) in dfas.items():
            table = []
            for state in range(len(states)):
                arcs = states[state]
                choice = {}
                for label, next_state in arcs:
                    if label == 0:
                        continue  # the mark of an accepting state
                    kind = labels[label][0]
                    if kind < 256:
                        choice.setdefault(label, (None, next_state))
                    else:
                        for first_label in dfas[kind][1]:
                            choice.setdefault(first_label, (kind, next_state))
                table.append((choice, (0, state) in arcs, arcs == [(0, state)], {}))
            moves[symbol] = table
        _cache[key] = moves
    return _cache[key]


def chain_of(moves, symbol, state, label):
    """The symbols that a label pushes from a state, each with the state its
    parent moves to, and the state in which the last one shifts the token:
    (((state, symbol), ...), state), or None when the label has no move."""
    pushes = []
    while True:
        move = moves[symbol][state][0].get(label)
        if move is None:
            return None
        if move[0] is None:
            return tuple(pushes), move[1]
        pushes.append((move[1], move[0]))
        symbol, state = move[0], 0


# The deepest parser stack read, as python's own parser has it: past it,
# python refuses the script too ("parser stack overflow"). The walk of the
# tree recurses once or twice a level, within RECURSION.
MAX_NESTING = 1500
RECURSION = 4 * MAX_NESTING + 1000


def parse(tables, tokens):
    """Parses as lib2to3's parser does, with the choices made beforehand;
    builds the tree as it reduces (a node with one child is that child).
    Returns (tree, None), or (None, (position, type, value)) naming the
    token the parser stopped at, or (None, None) when the tokens ended
    early (the tokenizer's error)."""
    moves = moves_of(tables)
    keywords, labels_of_tokens, names = tables.keywords, tables.tokens, tables.number2symbol
    # Each entry: [the symbol's table, its state, its children, the symbol].
    stack = [[moves[tables.start], 0, [], tables.start]]
    for type, value, start in tokens:
        label = None
        if type == token.NAME:
            label = keywords.get(value)
        if label is None:
            label = labels_of_tokens.get(type)
            if label is None:
                return None, (start, type, value)
        while True:
            entry = stack[-1]
            choice, accepting, only, chains = entry[0][entry[1]]
            chain = chains.get(label)
            if chain is None and label in choice:
                chain = chains[label] = chain_of(moves, entry[3], entry[1], label)
            if chain is not None:
                pushes, state = chain
                for parent_state, symbol in pushes:
                    entry[1] = parent_state
                    entry = [moves[symbol], 0, [], symbol]
                    stack.append(entry)
                if len(stack) > MAX_NESTING:
                    raise Refused("line %d: nested too deeply (python's own parser stops at "
                                  "this depth)" % start[0])
                entry[2].append(Leaf(type, value, start))
                entry[1] = state
                while entry[0][entry[1]][2]:
                    stack.pop()
                    children = entry[2]
                    node = children[0]
                    if len(children) != 1:
                        node = Node(names[entry[3]], children)
                    if not stack:
                        return node, None
                    entry = stack[-1]
                    entry[2].append(node)
                break
            if not accepting:
                return None, (start, type, value)
            stack.pop()
            if not stack:
                return None, (start, type, value)  # input after the end
            children = entry[2]
            node = children[0]
            if len(children) != 1:
                node = Node(names[entry[3]], children)
            stack[-1][2].append(node)
    return None, None


def decorators(decorated):
    """The decorator nodes of a decorated definition, one or several."""
    held = decorated.children[0]
    if held.kind == "decorators":
        return held.children
    return [held]


def first(node):
    while node.kind is not None:
        node = node.children[0]
    return node


def last(node):
    while node.kind is not None:
        node = node.children[-1]
    return node


def leaves(node):
    if node.kind is None:
        return [node]
    found = []
    for child in node.children:
        found.extend(leaves(child))
    return found
