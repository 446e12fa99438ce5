"""The device language check: whole-process runs of `kestrune --check` on a
folder of 15 files of the runtime's own library, against the same runtime's
python2.7 reading the same files with its lib2to3 parser alone (tokens and
tree, no check). The two run in turn, so a change in the machine's load
falls on both; the figures are the median time of the check, whose goal is
under a second, and the ratio of the medians.

    check_bench.py --kestrune PROGRAM --python PYTHON --home HOME [--runs N]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

FILES = ["contextlib.py", "collections.py", "json/__init__.py", "json/decoder.py",
         "json/encoder.py", "argparse.py", "fractions.py", "io.py", "abc.py", "numbers.py",
         "functools.py", "_weakrefset.py", "heapq.py", "ast.py", "textwrap.py"]
PEER = ("import os, sys\n"
        "from lib2to3 import pygram, pytree\n"
        "from lib2to3.pgen2 import driver\n"
        "reader = driver.Driver(pygram.python_grammar, convert=pytree.convert)\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    reader.parse_string(open(os.path.join(sys.argv[1], name)).read())\n")
GOAL_SECONDS = 1.0
GOAL_RATIO = 1.0


def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    if default is None:
        sys.exit("check_bench.py: %s is required" % name)
    return default


def median(times):
    times = sorted(times)
    middle = len(times) // 2
    return times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2.0


def timed(command, env, statuses=(0,)):
    start = time.time()
    status = subprocess.call(command, env=env, stdout=open(os.devnull, "w"))
    spent = time.time() - start
    if status not in statuses:
        sys.exit("check_bench.py: %r ended with status %d" % (command, status))
    return spent


def main():
    kestrune = option("--kestrune")
    python = option("--python")
    home = option("--home")
    runs = int(option("--runs", "11"))
    library = os.path.join(home, "lib", "python2.7")
    folder = tempfile.mkdtemp(prefix="kestrune-check-")
    try:
        # Each file as a script alone: copied flat into a folder of its own.
        scripts = os.path.join(folder, "scripts")
        os.mkdir(scripts)
        for name in FILES:
            shutil.copy(os.path.join(library, name),
                        os.path.join(scripts, name.replace("/", "_")))
        base = dict((k, v) for k, v in os.environ.items()
                    if not k.startswith("PYTHON") and not k.startswith("KESTRUNE_"))
        base.update({"HOME": folder, "PYTHONDONTWRITEBYTECODE": "1"})
        peer = dict(base, PYTHONHOME=home)
        ours_command = [kestrune, "--check", scripts]
        theirs_command = [python, "-B", "-c", PEER, scripts]
        # One run of each first, so both find the files in the page cache
        # (not for a single run, which only shows that the runs work); the
        # library's files have findings: status 1.
        if runs > 1:
            timed(ours_command, base, (1,))
            timed(theirs_command, peer)
        ours, theirs = [], []
        for _ in range(runs):
            ours.append(timed(ours_command, base, (1,)))
            theirs.append(timed(theirs_command, peer))
    finally:
        shutil.rmtree(folder)
    a, b = median(ours), median(theirs)
    print "device language check of %d library files, median of %d runs in turn:" % (
        len(FILES), runs)
    print "  kestrune --check       %7.0f ms   (goal < %.0f ms)%s" % (
        a * 1000, GOAL_SECONDS * 1000, "" if a < GOAL_SECONDS else "  MISSED")
    print "  lib2to3 parse alone    %7.0f ms" % (b * 1000)
    print "  ratio                  %7.3f   (goal <= %.2f)%s" % (
        a / b, GOAL_RATIO, "" if a / b <= GOAL_RATIO else "  MISSED")


if __name__ == "__main__":
    main()
