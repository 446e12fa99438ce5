"""The recent-documents list: quorvel.SHAddToRecentDocs adding a document to,
and clearing Kestrune's entries from, a list of 10,000 entries, against a
writer that does the least such a change needs on the text: it reads the
file, inserts the entry's text before "</xbel>" (or drops the entries as
text), and replaces the file as safely (a temporary file, fsync, rename).
The two run in turn on a fresh copy of the same list, in the same
interpreter, after a warm-up that lasts until repeated rounds agree (the
process has then handled a list of that size, its allocator's pages are
there); each figure is the ratio of the medians. An addition and a clearing
are timed at the list's bound (1,000 entries, as GTK keeps it) too, both
against the text insert there, and
clearing a list three times as long is set against three clearings: linear
is about 1. At 10,000 entries an addition also drops all but the last 1,000.

    recent_bench.py [--rounds N] [--entries N]
    recent_bench.py --check          (one small round of each, untimed)
"""
import os
import shutil
import sys
import tempfile
import time

GOAL_ADD = 2.0
GOAL_CLEAR = 2.0
GOAL_LINEAR = 1.5

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>"""
ENTRY = """
  <bookmark href="file:///home/user/Documents/%(name)s" added="%(time)s" modified="%(time)s" visited="%(time)s">
    <title>%(name)s</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
%(apps)s
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>"""
APP = ('          <bookmark:application name="%s" exec="&apos;%s %%u&apos;"'
       ' modified="%s" count="1"/>')
TRAILER = "\n</xbel>"


def option(name, default):
    if name in sys.argv:
        return int(sys.argv[sys.argv.index(name) + 1])
    return default


def median(times):
    times = sorted(times)
    middle = len(times) // 2
    return times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2.0


def make_list(count, kestrune_share):
    """A list as GLib writes it; every `kestrune_share`-th entry (0: none) is
    Kestrune's alone, the one after it Kestrune's and an editor's."""
    now = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    parts = [HEADER]
    for i in range(count):
        apps = [APP % ("Editor", "editor", now)]
        if kestrune_share and i % kestrune_share == 0:
            apps = [APP % ("Kestrune", "kestrune", now)]
        elif kestrune_share and i % kestrune_share == 1:
            apps.append(APP % ("Kestrune", "kestrune", now))
        parts.append(ENTRY % {"name": "report-%05d.txt" % i, "time": now, "apps": "\n".join(apps)})
    parts.append(TRAILER)
    return "".join(parts)


def replace(path, text):
    temporary = path + ".peer-tmp"
    f = open(temporary, "wb")
    try:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    finally:
        f.close()
    os.rename(temporary, path)


def read(path):
    f = open(path, "rb")
    try:
        return f.read()
    finally:
        f.close()


def peer_insert(path, entry):
    text = read(path)
    at = text.rindex("</xbel>")
    replace(path, text[:at].rstrip() + entry + "\n" + text[at:])


def peer_clear(path):
    text = read(path)
    head, rest = text.split("\n  <bookmark ", 1)
    pieces = rest.split("\n  <bookmark ")
    kept = [p for p in pieces if 'name="Kestrune"' not in p]
    replace(path, "\n  <bookmark ".join([head] + kept))


STEADY = 0.10
WARM_ROUNDS = 10


def one_round(path, text, ours, theirs):
    """Times `ours` and `theirs` in turn, each on a fresh copy of `text`."""
    times = []
    for call in (ours, theirs):
        replace(path, text)
        start = time.time()
        call()
        times.append(time.time() - start)
    return times


def rounds_of(path, text, ours, theirs, rounds):
    """Medians of `ours` and `theirs` over `rounds` rounds in a steady state:
    rounds are run first until two in a row agree."""
    last = one_round(path, text, ours, theirs)
    for _ in range(WARM_ROUNDS):
        now = one_round(path, text, ours, theirs)
        if all(abs(x - y) <= STEADY * min(x, y) for x, y in zip(last, now)):
            break
        last = now
    a, b = [], []
    for _ in range(rounds):
        t = one_round(path, text, ours, theirs)
        a.append(t[0])
        b.append(t[1])
    return median(a), median(b)


def row(name, ours, theirs, goal):
    ratio = ours / theirs
    print "  %-30s %8.2f %8.2f %7.2f  <= %.2f%s" % (name, ours * 1000, theirs * 1000, ratio, goal,
                                                    "" if ratio <= goal else "  MISSED")


def main():
    check = "--check" in sys.argv
    rounds = 1 if check else option("--rounds", 15)
    count = 200 if check else option("--entries", 10000)
    folder = tempfile.mkdtemp(prefix="kestrune-recent-")
    for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        os.environ[name] = folder
    os.environ["XDG_CONFIG_DIRS"] = os.path.join(folder, "none")
    import quorvel
    path = os.path.join(folder, "recently-used.xbel")
    entry = ENTRY % {"name": "new.txt", "time": "2026-01-01T00:00:00Z",
                     "apps": APP % ("Other", "other", "2026-01-01T00:00:00Z")}
    try:
        plain = make_list(count, 0)
        shared = make_list(count, 4)
        bounded = make_list(999, 0)
        bounded_shared = make_list(1000, 4)
        longer = make_list(3 * count, 4)
        # The process handles the largest list first, so that no figure
        # pays for the first use of the memory a large list takes.
        one_round(path, longer, lambda: quorvel.SHAddToRecentDocs(None), lambda: peer_clear(path))
        add = rounds_of(path, plain, lambda: quorvel.SHAddToRecentDocs("/home/user/new.txt"),
                        lambda: peer_insert(path, entry), rounds)
        clear = rounds_of(path, shared, lambda: quorvel.SHAddToRecentDocs(None),
                          lambda: peer_clear(path), rounds)
        steady = rounds_of(path, bounded, lambda: quorvel.SHAddToRecentDocs("/home/user/new.txt"),
                           lambda: peer_insert(path, entry), rounds)
        # At the bound, clearing is set against the text insert too: what a
        # writer of the list pays for the least change.
        bounded_clear = rounds_of(path, bounded_shared, lambda: quorvel.SHAddToRecentDocs(None),
                                  lambda: peer_insert(path, entry), rounds)
        long_clear = rounds_of(path, longer, lambda: quorvel.SHAddToRecentDocs(None),
                               lambda: None, rounds)
        if check:
            # What was timed did the work: the entry is there, ours are gone.
            replace(path, plain)
            quorvel.SHAddToRecentDocs("/home/user/new.txt")
            assert "file:///home/user/new.txt" in read(path)
            replace(path, shared)
            quorvel.SHAddToRecentDocs(None)
            assert 'name="Kestrune"' not in read(path)
            peer_clear(path)
            print "recent_bench.py: the timed calls ran"
            return
    finally:
        shutil.rmtree(folder)
    print "recent documents, median of %d rounds in turn (ms):" % rounds
    print "  %-30s %8s %8s %7s  %s" % ("", "quorvel", "as text", "ratio", "goal")
    row("addition, %d entries" % count, add[0], add[1], GOAL_ADD)
    row("addition, 999 entries (to 1000)", steady[0], steady[1], GOAL_ADD)
    row("clearing, %d entries" % count, clear[0], clear[1], GOAL_CLEAR)
    row("clearing, 1000 (against insert)", bounded_clear[0], bounded_clear[1], GOAL_CLEAR)
    print "  %-30s %8s %8s %7s  %s" % ("", "%d" % (3 * count), "3 x %d" % count, "ratio", "goal")
    row("clearing, linear", long_clear[0], 3 * clear[0], GOAL_LINEAR)


if __name__ == "__main__":
    main()
