"""Box drawing: a message box and the error report written to stderr with a
text of 1 MB and of 2 MB, each the best of several runs. Drawing is one
pass over the text, so twice the text costs about twice the time; the
figure is that ratio (a drawing that went back over the text for each line
would give about 4).

The message box is timed inside a run (halvern.MessageBox alone); the report
as whole runs of `kestrune /shell` on a script that raises an exception with
the text as its message, less a run that raises one with no text.

    box_bench.py --kestrune PROGRAM [--runs N] [--kilobytes K]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

GOAL = 2.5

BOX = """import sys, time, halvern
texts = [("word " * (%d * n * 1024 / 5)) for n in (1, 2)]
best = [None, None]
for _ in range(%d):
    for i, text in enumerate(texts):
        start = time.time()
        halvern.MessageBox(0, text, "Drawn", 0)
        spent = time.time() - start
        best[i] = spent if best[i] is None or spent < best[i] else best[i]
sys.stdout.write("%%r %%r\\n" %% tuple(best))
"""
REPORT = """raise ValueError("word " * (%d * 1024 / 5))\n"""


def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    if default is None:
        sys.exit("box_bench.py: %s is required" % name)
    return default


def run(kestrune, script, env, expected):
    """Runs the script; its output and the time the run took."""
    start = time.time()
    child = subprocess.Popen([kestrune, "/shell", script], env=env, stdout=subprocess.PIPE,
                             stderr=open(os.devnull, "w"))
    out = child.communicate()[0]
    spent = time.time() - start
    if child.returncode != expected:
        sys.exit("box_bench.py: %s ended with status %d" % (script, child.returncode))
    return out, spent


def box_times(kestrune, folder, env, kilobytes, runs):
    """The best times of the message box with each text, sizes in turn."""
    script = os.path.join(folder, "box.py")
    open(script, "w").write(BOX % (kilobytes, runs))
    return [float(t) for t in run(kestrune, script, env, 0)[0].split()]


def report_times(kestrune, folder, env, kilobytes, runs):
    """The best times of the report with each text, less a run without
    text; the three runs in turn, so a change in the machine's load falls
    on all."""
    scripts = []
    for n in (0, 1, 2):
        scripts.append(os.path.join(folder, "report-%d.py" % n))
        open(scripts[-1], "w").write(REPORT % (kilobytes * n))
    best = [None] * 3
    for _ in range(runs):
        for i, script in enumerate(scripts):
            spent = run(kestrune, script, env, 1)[1]
            best[i] = spent if best[i] is None or spent < best[i] else best[i]
    return [best[1] - best[0], best[2] - best[0]]


def main():
    kestrune = option("--kestrune")
    runs = int(option("--runs", "9"))
    size = int(option("--kilobytes", "1024"))
    folder = tempfile.mkdtemp(prefix="kestrune-box-")
    try:
        env = dict((k, v) for k, v in os.environ.items() if not k.startswith("KESTRUNE_"))
        env.update({"HOME": folder, "KESTRUNE_DISPLAY": "none", "PYTHONDONTWRITEBYTECODE": "1"})
        box = box_times(kestrune, folder, env, size, runs)
        report = report_times(kestrune, folder, env, size, runs)
    finally:
        shutil.rmtree(folder)
    print "box drawing on stderr, best of %d:" % runs
    for name, (one, two) in (("message box", box), ("error report", report)):
        ratio = two / one if one > 0 else 0.0
        print "  %-13s %5d KB %8.2f ms, %5d KB %8.2f ms, ratio %5.2f   (goal <= %.2f)%s" % (
            name, size, one * 1000, 2 * size, two * 1000, ratio, GOAL,
            "" if ratio <= GOAL else "  MISSED")


if __name__ == "__main__":
    main()
