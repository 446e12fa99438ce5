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


print sorted([3, 1, 2]), counter(1)(), report(sys.stdout, [1, 2, 3])
