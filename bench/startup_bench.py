"""Start-up: whole-process runs of every form of kestrune's command line that
runs a script, each against the same runtime's python2.7 (its home and the
module folder set as kestrune sets them) running the same script the same
way:

    kestrune /shell record.py      python2.7 record.py
    kestrune record.py             python2.7 record.py
    kestrune -- record.py          python2.7 -- record.py
    kestrune -c TEXT               python2.7 -c TEXT
    kestrune -m record             python2.7 -m record
    kestrune - <record.py          python2.7 - <record.py
    kestrune <record.py            python2.7 <record.py
    kestrune app                   python2.7 app        (a folder's __main__.py)
    kestrune app.zip               python2.7 app.zip    (a zip file's)
    kestrune --debug record.py     python2.7 -m pdb record.py
                                   (pdb's commands on standard input:
                                   continue; pdb's own command line then
                                   starts the script again, stopped at its
                                   first line, until its input ends)
    kestrune --device empty.py     kestrune empty.py    (the device profile's
                                                         cost on a plain run)

The script imports ostrel and packs one record. The forms run in turn, each
beside its peer (each of the two first in every other round, the forms in
another order each round), so a change in the machine's load falls on
both; each figure is the ratio of the medians of the wall time. The first
round is untimed: it puts the files in the page cache, and checks that each run
ends with status 0 and prints what its peer prints (pdb's command line
prints its restart after it).

    startup_bench.py --kestrune PROGRAM --python PYTHON --home HOME
                     --modules FOLDER [--runs N]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

RECORD = "print repr(ostrel.pack('Bb2hl(1 3 4)', (2, (1013, -40), 1166371200, 1, 5, 9)))"
SCRIPT = "import ostrel\n" + RECORD + "\n"
GOAL = 1.05
# What the device profile may add to a run that does nothing.
DEVICE_GOAL = 1.15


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


def timed(command, env, folder, input, output):
    """The wall time of one run of command in folder, its standard input
    the file `input` (or /dev/null) and its output the file `output`."""
    source = open(input and os.path.join(folder, input) or os.devnull)
    try:
        start = time.time()
        status = subprocess.call(command, env=env, cwd=folder, stdin=source, stdout=output)
        spent = time.time() - start
    finally:
        source.close()
    if status != 0:
        sys.exit("startup_bench.py: %r ended with status %d" % (command, status))
    return spent


def printed(command, env, folder, input):
    """What one run of command prints."""
    output = tempfile.TemporaryFile()
    timed(command, env, folder, input, output)
    output.seek(0)
    return output.read()


def make_files(folder):
    """The scripts: record.py (also the module of -m), app/__main__.py,
    app.zip holding __main__.py, and empty.py; and the debugger's
    commands."""
    import zipfile
    open(os.path.join(folder, "record.py"), "w").write(SCRIPT)
    open(os.path.join(folder, "empty.py"), "w").write("")
    os.mkdir(os.path.join(folder, "app"))
    open(os.path.join(folder, "app", "__main__.py"), "w").write(SCRIPT)
    archive = zipfile.ZipFile(os.path.join(folder, "app.zip"), "w")
    archive.writestr("__main__.py", SCRIPT)
    archive.close()
    # The debugger's commands: on to the end.
    open(os.path.join(folder, "commands"), "w").write("continue\n")


def shown(arguments, stdin):
    """A command line as the table shows it."""
    words = [""] + arguments
    if stdin is not None:
        words.append("<" + stdin)
    return " ".join(words)


# Each form: kestrune's arguments, python2.7's, the file on standard input.
FORMS = (
    (["/shell", "record.py"], ["record.py"], None),
    (["record.py"], ["record.py"], None),
    (["--", "record.py"], ["--", "record.py"], None),
    (["-c", "TEXT"], ["-c", "TEXT"], None),
    (["-m", "record"], ["-m", "record"], None),
    (["-"], ["-"], "record.py"),
    ([], [], "record.py"),
    (["app"], ["app"], None),
    (["app.zip"], ["app.zip"], None),
    (["--debug", "record.py"], ["-m", "pdb", "record.py"], "commands"),
)


def forms(kestrune, python, base, peer):
    """The rows: (name, command, env, peer's name, peer's command, peer's env,
    standard input, goal, whether the peer prints more after what ours
    prints)."""
    record = "import ostrel; " + RECORD
    rows = []
    for ours, theirs, stdin in FORMS:
        ours_run = [a == "TEXT" and record or a for a in ours]
        theirs_run = [a == "TEXT" and record or a for a in theirs]
        rows.append(("kestrune" + shown(ours, stdin), [kestrune] + ours_run, base,
                     "python2.7" + shown(theirs, stdin), [python] + theirs_run, peer, stdin,
                     GOAL, "pdb" in theirs))
    rows.append(("kestrune --device empty.py", [kestrune, "--device", "empty.py"], base,
                 "kestrune empty.py", [kestrune, "empty.py"], base, None, DEVICE_GOAL, 0))
    return rows


def main():
    # The runs start in the scripts' folder.
    kestrune = os.path.abspath(option("--kestrune"))
    python = os.path.abspath(option("--python"))
    runs = int(option("--runs", "21"))
    folder = tempfile.mkdtemp(prefix="kestrune-startup-")
    try:
        make_files(folder)
        base = dict((k, v) for k, v in os.environ.items()
                    if not k.startswith("PYTHON") and not k.startswith("KESTRUNE_"))
        base.update({"HOME": folder, "KESTRUNE_DISPLAY": "none", "PYTHONDONTWRITEBYTECODE": "1",
                     "XDG_CACHE_HOME": os.path.join(folder, "cache")})
        peer = dict(base, PYTHONHOME=option("--home"), PYTHONPATH=option("--modules"))
        rows = forms(kestrune, python, base, peer)
        # One run of each first, so each finds its files in the page cache,
        # and each prints what its peer prints.
        for name, command, env, peer_name, peer_command, peer_env, stdin, goal, more in rows:
            ours = printed(command, env, folder, stdin)
            theirs = printed(peer_command, peer_env, folder, stdin)
            if not (ours == theirs or more and theirs.startswith(ours)):
                sys.exit("startup_bench.py: %s printed %r, %s %r" % (name, ours, peer_name, theirs))
        times = [([], []) for row in rows]
        devnull = open(os.devnull, "w")
        # The forms in another order each round, so none always follows the
        # heavy one.
        order = random.Random(31)
        pairs = zip(rows, times)
        for round in range(runs):
            order.shuffle(pairs)
            for row, (ours, theirs) in pairs:
                name, command, env, peer_name, peer_command, peer_env, stdin, goal, more = row
                # Each of a pair runs first in every other round: what the
                # first leaves warm falls on both.
                if round % 2:
                    theirs.append(timed(peer_command, peer_env, folder, stdin, devnull))
                ours.append(timed(command, env, folder, stdin, devnull))
                if not round % 2:
                    theirs.append(timed(peer_command, peer_env, folder, stdin, devnull))
        devnull.close()
    finally:
        shutil.rmtree(folder)
    print "start-up, median of %d runs in turn, each form beside its peer:" % runs
    width = max([len(row[0]) for row in rows] + [len(row[3]) for row in rows])
    for row, (ours, theirs) in zip(rows, times):
        name, peer_name, goal = row[0], row[3], row[7]
        a, b = median(ours), median(theirs)
        print "  %-*s %7.2f ms   %-*s %7.2f ms   ratio %5.3f (goal <= %.2f)%s" % (
            width, name, a * 1000, width, peer_name, b * 1000, a / b, goal,
            "" if a / b <= goal else "  MISSED")


if __name__ == "__main__":
    main()
