"""ostrel benchmark: ns per call against the standard struct module (given
its format on each call), a plain-Python bit-field packer and the floor (a C
function per layout with its format fixed, bench/ostrel_floor.c, given the
same arguments as ostrel), ostrel's own time per item as records grow
against struct's, the cost of a format seen for the first time, and the
cache at and past its size. Every figure is printed beside its goal.

Run with scripts/bench, which puts the floor on the module path. Each figure
is the best of several timing rounds after a warm-up that lasts until
repeated rounds agree; the sides of a ratio are timed in turns, so that a
busy machine slows them alike.

    ostrel_bench.py [--quick] [--baseline DIR]

--baseline names a folder holding the module as it was before formats were
compiled (scripts/bench builds it from the repository's history): the cost
of a first-seen format is compared with a call of that module, in a child
process that imports it from there."""
import os
import struct
import subprocess
import sys
import time
import timeit

import ostrel

try:  # the floor (bench/ostrel_floor.c), on the path that scripts/bench gives
    import ostrel_floor
except ImportError:
    ostrel_floor = None

ROUNDS = 7
ROUND_TIME = 0.02
CACHE_SIZE = 256  # the module's cache of compiled formats


# Processor time of this process: what other work on the machine takes
# from it while a round runs is not counted.
CLOCK = time.clock


def calibrate(func, round_time):
    number = 1
    while timeit.Timer(func, timer=CLOCK).timeit(number) < round_time and number < 1 << 22:
        number *= 2
    return number


# Warm-up: rounds are timed until two in a row agree this closely for every
# function (caches, branch predictors and the allocator's pages settled), at
# most WARM_ROUNDS of them; only the rounds after it count.
STEADY = 0.03
WARM_ROUNDS = 20


def round_ns(funcs, numbers):
    return [timeit.Timer(f, timer=CLOCK).timeit(n) / n * 1e9 for f, n in zip(funcs, numbers)]


def agree(a, b):
    return all(abs(x - y) <= STEADY * min(x, y) for x, y in zip(a, b))


def best_ns(funcs, rounds=ROUNDS, round_time=ROUND_TIME):
    """Best ns per call of each function in a steady state, timed in turns."""
    numbers = [calibrate(f, round_time) for f in funcs]
    last = round_ns(funcs, numbers)
    for _ in range(WARM_ROUNDS):
        now = round_ns(funcs, numbers)
        if agree(last, now):
            break
        last = now
    best = [None] * len(funcs)
    for _ in range(rounds):
        for k, t in enumerate(round_ns(funcs, numbers)):
            best[k] = t if best[k] is None else min(best[k], t)
    return best


def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT MET"


def ratio_row(name, ours, theirs, goal=None):
    r = ours / theirs
    if goal is None:
        print "%-36s %9.0f %9.0f %7.2f" % (name, ours, theirs, r)
    else:
        print "%-36s %9.0f %9.0f %7.2f  <= %.2f %s" % (name, ours, theirs, r, goal,
                                                     verdict(r, goal))


def header(title, theirs):
    print
    print "%-36s %9s %9s %7s  %s" % (title, "ostrel ns", theirs, "ratio", "goal")


def floor_header(title, theirs):
    print
    print "%-36s %9s %9s %9s %7s %-10s %7s %s" % (title, "ostrel ns", theirs, "floor ns",
                                                 "ratio", "goal", "/floor", "goal")


def floor_row(name, ours, theirs, floor_ns, goal=None, strict=False):
    """ostrel against the other (struct or Python, its goal when given) and
    against the floor (at most 1.00)."""
    r = ours / theirs
    f = ours / floor_ns
    if goal is None:
        against = ""
    elif strict:
        against = "< %.2f %s" % (goal, "met" if r < goal else "NOT MET")
    else:
        against = "<= %.2f %s" % (goal, verdict(r, goal))
    print "%-36s %9.0f %9.0f %9.0f %7.2f %-10s %7.2f <= 1.00 %s" % (
        name, ours, theirs, floor_ns, r, against, f, verdict(f, 1.0))


def floor():
    """The floor: each layout by a C function with its format fixed
    (bench/ostrel_floor.c), from the build's bench/floor folder. Its
    functions are called as ostrel's are, through a module's global name."""
    if ostrel_floor is None:
        raise ImportError("no ostrel_floor: run scripts/bench, which builds it and finds it")
    return ostrel_floor


# ---- layouts against struct ---------------------------------------------

REC = (200, 1000, 2000, 100000)
BYTES64 = tuple(range(64))
BYTES4096 = tuple([i & 127 for i in range(4096)])
DOUBLES = tuple([i * 1.5 for i in range(8)])
HL = (1000, 100000)
D_REC = struct.pack(">BHHl", *REC)
D64 = struct.pack("64B", *BYTES64)
D4096 = struct.pack("4096B", *BYTES4096)
D_DBL = struct.pack(">8d", *DOUBLES)
PADDED = "\0" * 100 + struct.pack(">Hl", *HL)
F64 = "b" * 64
F4096 = "b" * 4096
FD = "B" + "d" * 8


def layouts():
    """(name, ostrel unpack, struct unpack, floor unpack, ostrel pack,
    struct pack, floor pack); the floor's calls get ostrel's arguments."""
    floor()
    return [
        ("4-field record Bbhhl",
         lambda: ostrel.unpack("Bbhhl", D_REC), lambda: struct.unpack(">BHHl", D_REC),
         lambda: ostrel_floor.unpack_record("Bbhhl", D_REC),
         lambda: ostrel.pack("Bbhhl", REC), lambda: struct.pack(">BHHl", *REC),
         lambda: ostrel_floor.pack_record("Bbhhl", REC)),
        ("64 one-byte items (flat format)",
         lambda: ostrel.unpack(F64, D64), lambda: struct.unpack("64B", D64),
         lambda: ostrel_floor.unpack_flat64(F64, D64),
         lambda: ostrel.pack(F64, BYTES64), lambda: struct.pack("64B", *BYTES64),
         lambda: ostrel_floor.pack_flat64(F64, BYTES64)),
        ("64 one-byte items (64b)",
         lambda: ostrel.unpack("64b", D64), lambda: struct.unpack("64B", D64),
         lambda: ostrel_floor.unpack_nested64("64b", D64),
         lambda: ostrel.pack("64b", (BYTES64,)), lambda: struct.pack("64B", *BYTES64),
         lambda: ostrel_floor.pack_nested64("64b", (BYTES64,))),
        ("4096 one-byte items (flat format)",
         lambda: ostrel.unpack(F4096, D4096), lambda: struct.unpack("4096B", D4096),
         lambda: ostrel_floor.unpack_flat4096(F4096, D4096),
         lambda: ostrel.pack(F4096, BYTES4096), lambda: struct.pack("4096B", *BYTES4096),
         lambda: ostrel_floor.pack_flat4096(F4096, BYTES4096)),
        ("4096 one-byte items (4096b)",
         lambda: ostrel.unpack("4096b", D4096), lambda: struct.unpack("4096B", D4096),
         lambda: ostrel_floor.unpack_nested4096("4096b", D4096),
         lambda: ostrel.pack("4096b", (BYTES4096,)), lambda: struct.pack("4096B", *BYTES4096),
         lambda: ostrel_floor.pack_nested4096("4096b", (BYTES4096,))),
        ("8 doubles",
         lambda: ostrel.unpack(FD, D_DBL), lambda: struct.unpack(">8d", D_DBL),
         lambda: ostrel_floor.unpack_doubles(FD, D_DBL),
         lambda: ostrel.pack(FD, DOUBLES), lambda: struct.pack(">8d", *DOUBLES),
         lambda: ostrel_floor.pack_doubles(FD, DOUBLES)),
        ("hl at offset 100",
         lambda: ostrel.unpack("Bhl", PADDED, 100),
         lambda: struct.unpack_from(">Hl", PADDED, 100),
         lambda: ostrel_floor.unpack_hl("Bhl", PADDED, 100),
         lambda: ostrel.pack("Bhl", HL), lambda: struct.pack(">Hl", *HL),
         lambda: ostrel_floor.pack_hl("Bhl", HL)),
    ]


def check_layouts():
    assert ostrel.unpack("Bbhhl", D_REC) == (REC, 9)
    assert ostrel.pack(F4096, BYTES4096) == D4096
    assert ostrel.unpack(FD, D_DBL) == (DOUBLES, 64)
    assert ostrel.unpack("Bhl", PADDED, 100) == (HL, 6)


# ---- bit-field groups -------------------------------------------------

def py_pack_bits(widths, values):
    """MSB-first bit packer: the plain-Python way to do what a group does."""
    acc = 0
    total = 0
    for w, v in zip(widths, values):
        acc = (acc << w) | (v & ((1 << w) - 1))
        total += w
    return "".join([chr((acc >> s) & 255) for s in range(total - 8, -1, -8)])


def py_unpack_bits(widths, data):
    acc = 0
    for c in data:
        acc = (acc << 8) | ord(c)
    total = len(data) * 8
    out = []
    for w in widths:
        total -= w
        out.append((acc >> total) & ((1 << w) - 1))
    return out


def group(widths):
    return "(" + " ".join(map(str, widths)) + ")"


GROUP35 = ((3, 5), (5, 17))
GROUP268 = ((2, 6, 8), (3, 1, 200))
GROUP64 = ((1,) * 64, (1, 0) * 32)
# The floor's functions of each group: pack_<name> and unpack_<name>.
FLOOR_GROUPS = ((GROUP35, "group35"), (GROUP268, "group268"), (GROUP64, "group64"))


def floor_group_calls(name, fmt, values, data):
    """The floor's pack and unpack of a group, called as ostrel's are."""
    floor()
    return {
        "group35": (lambda: ostrel_floor.pack_group35(fmt, values),
                    lambda: ostrel_floor.unpack_group35(fmt, data)),
        "group268": (lambda: ostrel_floor.pack_group268(fmt, values),
                     lambda: ostrel_floor.unpack_group268(fmt, data)),
        "group64": (lambda: ostrel_floor.pack_group64(fmt, values),
                    lambda: ostrel_floor.unpack_group64(fmt, data)),
    }[name]


def check_groups():
    for widths, values in (GROUP35, GROUP268, GROUP64):
        data = ostrel.pack(group(widths), values)
        assert data == py_pack_bits(widths, values)
        assert list(ostrel.unpack(group(widths), data)[0]) == py_unpack_bits(widths, data)


def check_floor():
    """The floor gives what ostrel gives, for every layout and group."""
    for name, ou, su, fu, op, sp, fp in layouts():
        assert fu() == ou(), name
        assert fp() == op(), name
    f = floor()
    for (widths, values), name in FLOOR_GROUPS:
        fmt = group(widths)
        data = ostrel.pack(fmt, values)
        assert getattr(f, "pack_" + name)(fmt, values) == data, name
        assert getattr(f, "unpack_" + name)(fmt, data) == ostrel.unpack(fmt, data), name


# ---- records that grow ----------------------------------------------

def per_item(sizes, rounds, mask=0x7fff):
    """ns per item of B<n>h packed and unpacked by ostrel, then by struct
    (>nH), for each n; the values are i & mask."""
    rows = []
    for n in sizes:
        items = tuple([i & mask for i in xrange(n)])
        values = (items,)
        fmt = "B%dh" % n
        sfmt = ">%dH" % n
        data = ostrel.pack(fmt, values)
        assert ostrel.unpack(fmt, data) == (values, 2 * n) and struct.pack(sfmt, *items) == data
        times = best_ns([lambda: ostrel.pack(fmt, values), lambda: ostrel.unpack(fmt, data),
                         lambda: struct.pack(sfmt, *items), lambda: struct.unpack(sfmt, data)],
                        rounds=rounds, round_time=max(ROUND_TIME, n * 1e-8))
        rows.append([n] + [t / n for t in times])
    return rows


# ---- formats seen for the first time --------------------------------

def miss_cases():
    """(name, call) pairs; each call gets a format that is new to the
    cache: the texts differ in a trailing repeat count, which the walk
    ignores, and there are more of them than the cache holds."""
    texts = 4 * CACHE_SIZE

    def cycling(base, call):
        formats = ["%s%d" % (base, k) for k in range(texts)]
        state = [0]

        def run():
            k = state[0]
            state[0] = (k + 1) % texts
            return call(formats[k])
        return run

    return [
        ("unpack 4-field record Bbhhl", cycling("Bbhhl", lambda f: ostrel.unpack(f, D_REC))),
        ("pack 4-field record Bbhhl", cycling("Bbhhl", lambda f: ostrel.pack(f, REC))),
        ("unpack 64 one-byte items (flat)", cycling(F64, lambda f: ostrel.unpack(f, D64))),
        ("pack 8 doubles", cycling(FD, lambda f: ostrel.pack(f, DOUBLES))),
        ("unpack group (2 6 8)", cycling("(2 6 8)", lambda f: ostrel.unpack(f, "\xc1\xc8"))),
    ]


def miss_figures():
    cases = miss_cases()
    return best_ns([call for _, call in cases])


# ---- the report -------------------------------------------------------

def main(argv):
    quick = "--quick" in argv
    baseline = argv[argv.index("--baseline") + 1] if "--baseline" in argv else None
    if "--misses-only" in argv:
        print " ".join("%.1f" % t for t in miss_figures())
        return
    check_layouts()
    check_groups()
    print "Python %s, ostrel.endian %s, struct given its format on each call" % (
        sys.version.split()[0], ostrel.endian)

    floor_header("unpack", "struct ns")
    for name, ou, su, fu, op, sp, fp in layouts():
        ours, theirs, least = best_ns([ou, su, fu])
        # A small record beats struct; the rest keep level with it.
        small = name.startswith("4-field") or name.startswith("hl ")
        floor_row(name, ours, theirs, least, 1.0, strict=small)
    floor_header("pack", "struct ns")
    for name, ou, su, fu, op, sp, fp in layouts():
        ours, theirs, least = best_ns([op, sp, fp])
        floor_row(name, ours, theirs, least, 0.8)

    floor_header("bit-field groups", "other ns")
    rec_pack = lambda: struct.pack(">BHHl", *REC)
    for (widths, values), name in FLOOR_GROUPS:
        fmt = group(widths)
        data = ostrel.pack(fmt, values)
        fpack, funpack = floor_group_calls(name, fmt, values, data)
        if name == "group35":
            pack_peer, unpack_peer, goal, peer = rec_pack, rec_pack, 1.0, "struct.pack Bbhhl"
        else:
            pack_peer = lambda: py_pack_bits(widths, values)
            unpack_peer = lambda: py_unpack_bits(widths, data)
            goal = 0.05 if len(widths) == 64 else None
            peer = "Python"
        label = fmt if len(widths) < 8 else "%d fields" % len(widths)
        ours, theirs, least = best_ns([lambda: ostrel.pack(fmt, values), pack_peer,
                                       fpack])
        floor_row("pack %s, against %s" % (label, peer), ours, theirs, least, goal)
        ours, theirs, least = best_ns([lambda: ostrel.unpack(fmt, data), unpack_peer,
                                       funpack])
        floor_row("unpack %s, against %s" % (label, peer), ours, theirs, least, goal)

    sizes = (10 ** 3, 10 ** 4, 10 ** 5) if quick else (10 ** 3, 10 ** 4, 10 ** 5, 10 ** 6)
    rounds = 3 if quick else 5
    for mask, title in ((0x7fff, "records B<n>h, values i & 0x7fff"),
                        (0xff, "the same, values below 256")):
        print
        print "%-36s %9s %9s %9s %9s" % (title, "pack ns", "unpack ns", "struct p", "struct u")
        rows = per_item(sizes, rounds, mask)
        for row in rows:
            print "%-36s %9.2f %9.2f %9.2f %9.2f" % tuple(["  n = %d, per item" % row[0]] + row[1:])
        # Growth per item from the smallest record on, against struct's
        # own growth at the same sizes: what the runtime's allocation of
        # values costs as records grow is paid by both.
        for k, direction in ((1, "pack"), (2, "unpack")):
            growth = max((row[k] / rows[0][k]) / (row[k + 2] / rows[0][k + 2]) for row in rows)
            print "%-36s %9.2f  <= 1.30 %s" % ("  %s: growth / struct's growth" % direction,
                                               growth, verdict(growth, 1.3))

    print
    print "%-36s %9s %9s %7s  %s" % ("format seen for the first time", "miss ns", "before ns",
                                     "ratio", "goal")
    misses = miss_figures()
    before = baseline_misses(baseline) if baseline else None
    for k, (name, _) in enumerate(miss_cases()):
        if before is None:
            print "%-36s %9.0f %9s" % (name, misses[k], "-")
        else:
            ratio_row(name, misses[k], before[k], 1.3)
    if before is None:
        print "(no module from before the compiled formats to compare with)"

    print
    print "%-36s %9s" % ("the cache: formats used in turn", "ns/call")
    for count in (CACHE_SIZE // 4, CACHE_SIZE // 2, CACHE_SIZE, 2 * CACHE_SIZE):
        formats = ["Bbhhl%d" % k for k in range(count)]
        state = [0]

        def turn():
            k = state[0]
            state[0] = (k + 1) % count
            return ostrel.unpack(formats[k], D_REC)
        print "%-36s %9.0f" % ("%d formats, cache of %d" % (count, CACHE_SIZE), best_ns([turn])[0])


def baseline_misses(folder):
    env = dict(os.environ)
    env["PYTHONPATH"] = folder
    out = subprocess.check_output([sys.executable, "-B", os.path.abspath(__file__),
                                   "--misses-only"], env=env)
    return [float(x) for x in out.split()]


if __name__ == "__main__":
    main(sys.argv[1:])
