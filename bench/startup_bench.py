"""Start-up: whole-process runs of `kestrune /shell` on a script that imports
ostrel and packs one record, against the same runtime's python2.7 (its home
and the module folder set as kestrune sets them) running the same script.
The two run in turn, so a change in the machine's load falls on both; the
figure is the ratio of the medians.

    startup_bench.py --kestrune PROGRAM --python PYTHON --home HOME
                     --modules FOLDER [--runs N]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPT = ("import ostrel\n"
          "ostrel.pack('Bb2hl(1 3 4)', (2, (1013, -40), 1166371200, 1, 5, 9))\n")
GOAL = 1.05


def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    if default is None:
        sys.exit("startup_bench.py: %s is required" % name)
    return default


def median(times):
    times = sorted(times)
    middle = len(times) // 2
    return times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2.0


def timed(command, env):
    start = time.time()
    status = subprocess.call(command, env=env)
    spent = time.time() - start
    if status != 0:
        sys.exit("startup_bench.py: %r ended with status %d" % (command, status))
    return spent


def main():
    kestrune = option("--kestrune")
    python = option("--python")
    runs = int(option("--runs", "21"))
    folder = tempfile.mkdtemp(prefix="kestrune-startup-")
    try:
        script = os.path.join(folder, "record.py")
        open(script, "w").write(SCRIPT)
        base = dict((k, v) for k, v in os.environ.items()
                    if not k.startswith("PYTHON") and not k.startswith("KESTRUNE_"))
        base.update({"HOME": folder, "KESTRUNE_DISPLAY": "none", "PYTHONDONTWRITEBYTECODE": "1"})
        peer = dict(base, PYTHONHOME=option("--home"), PYTHONPATH=option("--modules"))
        # One run of each first, so both find the files in the page cache.
        timed([kestrune, "/shell", script], base)
        timed([python, script], peer)
        ours, theirs = [], []
        for _ in range(runs):
            ours.append(timed([kestrune, "/shell", script], base))
            theirs.append(timed([python, script], peer))
    finally:
        shutil.rmtree(folder)
    a, b = median(ours), median(theirs)
    print "start-up, median of %d runs in turn:" % runs
    print "  kestrune /shell   %7.2f ms" % (a * 1000)
    print "  python2.7         %7.2f ms" % (b * 1000)
    print "  ratio             %7.3f   (goal <= %.2f)%s" % (a / b, GOAL, "" if a / b <= GOAL else "  MISSED")


if __name__ == "__main__":
    main()
