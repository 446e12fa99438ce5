"""What a single check and a device run cost beyond their script:

- `kestrune --check SCRIPT` of one script that imports a module beside it,
  in a folder of 10 files against the same in a folder of 800: the check
  reads the modules the script imports, so the two cost the same;
- `kestrune --device` of an empty script against `kestrune` running it
  plainly: what the device profile adds to a run that does nothing.

Whole-process runs in turn, so a change in the machine's load falls on
both of a pair; each figure is the ratio of the medians of the processor
time the processes took (user and system: listing a folder is the
system's). The cache folder is a temporary one, warmed by a first run, as
a user's is after the first check.

    check_scale_bench.py --kestrune PROGRAM [--runs N]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

from startup_bench import median, option

SIZES = (10, 800)
# The script: an imported module beside it, and a method call on a value
# of unknown type, which asks what the script's own modules define.
SCRIPT = ("import rows\n"
          "def total(table):\n"
          "    return table.frob(rows.Rows().count())\n")
MODULE = ("class Rows:\n"
          "    def __init__(self):\n"
          "        self.items = []\n"
          "    def count(self):\n"
          "        return len(self.items)\n"
          "    def frob(self, n):\n"
          "        self.last = n\n"
          "        return n * 2\n")
GOALS = {"folder": 1.10, "device": 1.15}


def cpu_time():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def timed(command, env, status=0):
    start = cpu_time()
    ended = subprocess.call(command, env=env, stdout=open(os.devnull, "w"))
    spent = cpu_time() - start
    if ended != status:
        sys.exit("check_scale_bench.py: %r ended with status %d" % (command, ended))
    return spent


def folder_of(root, size):
    """A folder of size files: the script, the module it imports, and
    other modules, each a little larger than the last (so no two are alike)."""
    folder = os.path.join(root, "folder-%d" % size)
    os.mkdir(folder)
    open(os.path.join(folder, "script.py"), "w").write(SCRIPT)
    open(os.path.join(folder, "rows.py"), "w").write(MODULE)
    for i in range(size - 2):
        text = MODULE.replace("Rows", "Rows%d" % i) + "    def extra%d(self): pass\n" % i
        open(os.path.join(folder, "module%03d.py" % i), "w").write(text)
    return os.path.join(folder, "script.py")


def measure(pairs, runs):
    """The medians of each command of pairs [(name, command, env), ...],
    run in turn after one run of each."""
    times = dict([(name, []) for name, command, env in pairs])
    for name, command, env in pairs:
        timed(command, env)
    for _ in range(runs):
        for name, command, env in pairs:
            times[name].append(timed(command, env))
    return dict([(name, median(spent)) for name, spent in times.items()])


def row(label, ratio, goal):
    print "  %-34s %6.3f   (goal <= %.2f)%s" % (label, ratio, goal,
                                                "" if ratio <= goal else "  MISSED")


def main():
    kestrune = option("--kestrune")
    runs = int(option("--runs", "21"))
    root = tempfile.mkdtemp(prefix="kestrune-scale-")
    try:
        scripts = dict([(size, folder_of(root, size)) for size in SIZES])
        empty = os.path.join(root, "empty.py")
        open(empty, "w").close()
        base = dict((k, v) for k, v in os.environ.items()
                    if not k.startswith("PYTHON") and not k.startswith("KESTRUNE_")
                    and not k.startswith("XDG_"))
        base.update({"HOME": root, "KESTRUNE_DISPLAY": "none", "PYTHONDONTWRITEBYTECODE": "1"})
        checks = measure([("among %d" % size, [kestrune, "--check", scripts[size]], base)
                          for size in SIZES], runs)
        runs_of = measure([("plain", [kestrune, empty], base),
                           ("device", [kestrune, "--device", empty], base)], runs)
    finally:
        shutil.rmtree(root)
    print "the check of one script, and the device profile's cost, processor time, median " \
          "of %d runs in turn:" % runs
    for size in SIZES:
        print "  kestrune --check, among %-4d files %6.1f ms" % (size, checks["among %d" % size]
                                                                 * 1000)
    print "  kestrune EMPTY.py                  %6.1f ms" % (runs_of["plain"] * 1000)
    print "  kestrune --device EMPTY.py         %6.1f ms" % (runs_of["device"] * 1000)
    row("check among %d / among %d" % SIZES[::-1], checks["among %d" % SIZES[1]]
        / checks["among %d" % SIZES[0]], GOALS["folder"])
    row("--device / plain, empty script", runs_of["device"] / runs_of["plain"], GOALS["device"])


if __name__ == "__main__":
    main()
