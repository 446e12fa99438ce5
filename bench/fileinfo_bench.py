"""File information: quorvel.SHGetFileInfo asked for a file's display name,
type name and attributes, against what a Python script does for as much:
os.stat and mimetypes.guess_type. A file of a known extension (.txt) and one
of an unknown one (.xyz, typed by its name as the device types it) are timed
in turns with their peer in the same interpreter, after a warm-up that lasts
until repeated rounds agree; each figure is the best round's us per call.

    fileinfo_bench.py [--rounds N]
    fileinfo_bench.py --check          (one call of each, untimed)
"""
import mimetypes
import os
import shutil
import sys
import tempfile
import timeit

GOAL = 3.0
STEADY = 0.03
WARM_ROUNDS = 20
NUMBER = 2000


def round_us(calls):
    return [timeit.Timer(call).timeit(NUMBER) / NUMBER * 1e6 for call in calls]


def best_us(calls, rounds):
    """Best us per call of each, in turns, once rounds agree."""
    last = round_us(calls)
    for _ in range(WARM_ROUNDS):
        now = round_us(calls)
        if all(abs(a - b) <= STEADY * min(a, b) for a, b in zip(last, now)):
            break
        last = now
    best = [None] * len(calls)
    for _ in range(rounds):
        for k, t in enumerate(round_us(calls)):
            best[k] = t if best[k] is None else min(best[k], t)
    return best


def main():
    check = "--check" in sys.argv
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 7
    folder = tempfile.mkdtemp(prefix="kestrune-fileinfo-")
    for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        os.environ[name] = folder
    import quorvel
    flags = quorvel.SHGFI_DISPLAYNAME | quorvel.SHGFI_TYPENAME | quorvel.SHGFI_ATTRIBUTES
    rows = []
    try:
        for label, name in (("known extension (.txt)", "report.txt"),
                            ("unknown extension (.xyz)", "report.xyz")):
            path = os.path.join(folder, name)
            f = open(path, "w")
            f.write("Quarterly figures\n" * 200)
            f.close()
            ours = lambda: quorvel.SHGetFileInfo(path, 0, flags)
            peer = lambda: (os.stat(path), mimetypes.guess_type(path))
            info = ours()
            assert info[3] == name and info[5] == 1 and info[4], info
            if check:
                continue
            rows.append((label,) + tuple(best_us([ours, peer], rounds)))
    finally:
        shutil.rmtree(folder)
    if check:
        print "fileinfo_bench.py: the timed calls ran"
        return
    print "file information, best of %d rounds in turn (us per call):" % rounds
    print "  %-30s %8s %8s %7s  %s" % ("", "quorvel", "stat+mime", "ratio", "goal")
    for label, ours, peer in rows:
        ratio = ours / peer
        print "  %-30s %8.2f %8.2f %7.2f  <= %.2f%s" % (label, ours, peer, ratio, GOAL,
                                                        "" if ratio <= GOAL else "  MISSED")


if __name__ == "__main__":
    main()
