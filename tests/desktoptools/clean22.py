"""Valid Python 2.2: the device language check must find nothing here."""
from __future__ import nested_scopes, generators, division

import os, sys
import os.path as osp
from string import join as joined, split

try:
    import json
except ImportError:
    json = None


def counter(start):
    count = [start]
    def step(by=1):
        count[0] = count[0] + by
        return count[0]
    return step


def pairs(seq):
    for i in range(len(seq) - 1):
        yield seq[i], seq[i + 1]


def closing(f):
    try:
        yield f.read()
    except IOError:
        yield None
    try:
        pass
    finally:
        yield 'done'


class Point(object):
    __slots__ = ('_x', 'y')

    def __init__(self, x, y=0):
        super(Point, self).__init__()
        self._x, self.y = x, y

    def get_x(self):
        return self._x
    x = property(get_x, doc="the x coordinate")

    def origin(cls):
        return cls(0)
    origin = classmethod(origin)

    def norm(a, b):
        return a * a + b * b
    norm = staticmethod(norm)


class Old:
    pass


def enumerate(seq):
    return zip(range(len(seq)), seq)


def report(out, items, (first, second)=(1, 2), *rest, **options):
    squares = [n * n for n in items if n <> 0 for m in (1, 2) if m]
    print >>out, "squares:", squares, `items`,
    print >>out
    print "pairs", [p for p in pairs(items)], enumerate(items)
    exec "result = 1" in options
    exec "pass"
    table = {'a': 1, 'b': 2,}
    lookup = lambda key, table=table: table.get(key, 0)
    swap = lambda (a, b): (b, a)
    floor = 7 // 2
    floor //= 1
    text = u'unicode' + ur'raw\d' + r'\d' + 'a' 'b'
    big = 10L + 0xFFFFFFFFL + 0x7FFFFFFF + 0x100000000 + 0777 + 0 + 1e3 + 2j + .5
    sliced = items[1:2], items[:], items[1:], items[...], items[1:2, 3]
    if not items or first is not None and second in items:
        return True, False
    elif items is None:
        del items[0], table['a']
    else:
        assert first, "first"
    while 0:
        break
    else:
        pass
    return swap((floor, big)), lookup, text, sliced


def fail(kind):
    global last
    last = kind
    try:
        raise "oops"
    except (ValueError, TypeError), e:
        raise ValueError, e
    except:
        raise
    else:
        return 1


def forms(a, (b, (c, d)), e=1, *f, **g):
    x = y = [i for i in a, b]
    (p, q), r = [s] = t, = (x, y), 1, 2
    h = lambda *args, **kw: args, kw
    x = ~1 ** -2, not a in b, a is not b, a < b < c, -a + +b - ~c
    x = {}, (), [], (1,), [1,], a[1:2, ...], f(a)(b)[c].d, `1`, 0XFF, 1e-5, 1.5j
    x >>= 1; x <<= 1; x ^= 1; x |= 1; x &= 1; x %= 1; x **= 2
    print
    if a: print x,
    elif b: pass
    for i in x: pass
    else: raise ValueError, "message", None
    return h(a, b=1, *f, **g)


class Base(Old, object,):
    pass


def sorted(seq):
    copy = list(seq)
    copy.sort()
    return copy


from string import *
import string


class Table:
    def __init__(self):
        self.rows = []
        self.index = {}

    def add(self, key, row):
        self.rows.append(row)
        self.index[key] = row
        return self.rows.pop(), self.index.get(key), self.index.has_key(key)


def membership(table, line, options, *names, **extra):
    found = 'key' in table and 'k' in line and line[0] in 'abc' and 'c' in table.keys()
    found = found or 'name' in ['name', 'other'] or 'x' in ('x', 'y') or 'k' in {'k': 1}
    found = found or 'verbose' in sys.argv or 'PATH' in os.environ or 'a' in names
    found = found or 'b' in extra or 'd' in dir(line) or 'e' in line.split()
    options.get('mode')
    return found or 'mode' in options or 'name' in options.name


def integers(n):
    mask = 1 << 30 | 0xFF << 16 | 1L << 40 | -1 << 31 | 0x7F << 24 | n << 31
    words = split(join(['a', 'b'], ','), ',')
    text = ' x '.strip(' ').zfill(5) + string.upper('x')
    parts = ['b', 'a']
    parts.sort()
    parts.sort(lambda a, b: cmp(b, a))
    pairs = dict([(1, 2)]), dict(), dict({1: 2}), parts.pop(), [1].pop(0)
    return (mask, words, text, pairs, max(parts), min(1, 2), zip(parts, parts), os.getcwd(),
            os.getpid(), os.path.join('a', 'b'), isinstance(n, (int, long)), issubclass(Old, Old))


print sorted([3, 1, 2]), counter(1)(), report(sys.stdout, [1, 2, 3])
