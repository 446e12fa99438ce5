"""The device profile's cost: whole-process runs, in turn, of a call-heavy
script in the device's language (bench/device_calls.py):

- `kestrune /shell` with the profile off against kestrune-python (the
  same runtime library, started without the launcher) running the
  script: the run speed with the profile off;
- `kestrune /shell` with KESTRUNE_PROFILE=device against the same run
  without it.

Each figure is the ratio of the medians of the processor time each process
took; the runs must print the same.

    profile_bench.py --kestrune PROGRAM --runtime KESTRUNE-PYTHON
                     [--runs N] [--count ROUNDS]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

from startup_bench import median, option

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "device_calls.py")
GOALS = {"off": 1.05, "device": 3.0}


def cpu_time():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def timed(command, env):
    """The processor time a run takes (the machine's other load counts less
    there than in the time on the clock), and what it printed."""
    start = cpu_time()
    child = subprocess.Popen(command, env=env, stdout=subprocess.PIPE)
    out = child.communicate()[0]
    spent = cpu_time() - start
    if child.returncode != 0:
        sys.exit("profile_bench.py: %r ended with status %d" % (command, child.returncode))
    return spent, out


def main():
    kestrune = option("--kestrune")
    runtime = option("--runtime")
    runs = int(option("--runs", "5"))
    count = option("--count", "200000")
    # A home and cache folder of the benchmark's own: the profile keeps the
    # script's compiled code in the user's cache folder.
    home = tempfile.mkdtemp(prefix="kestrune-profile-")
    try:
        measure(kestrune, runtime, runs, count, home)
    finally:
        shutil.rmtree(home)


def measure(kestrune, runtime, runs, count, home):
    base = dict((k, v) for k, v in os.environ.items()
                if not k.startswith("PYTHON") and not k.startswith("KESTRUNE_")
                and not k.startswith("XDG_"))
    base.update({"KESTRUNE_DISPLAY": "none", "PYTHONDONTWRITEBYTECODE": "1", "HOME": home,
                 "XDG_CACHE_HOME": os.path.join(home, "cache")})
    device = dict(base, KESTRUNE_PROFILE="device")
    commands = [("kestrune-python", [runtime, SCRIPT, count], base),
                ("kestrune /shell", [kestrune, "/shell", SCRIPT, count], base),
                ("kestrune --device", [kestrune, "/shell", SCRIPT, count], device)]
    times = dict([(name, []) for name, command, env in commands])
    outputs = set()
    for _ in range(runs):
        for name, command, env in commands:
            spent, out = timed(command, env)
            times[name].append(spent)
            outputs.add(out)
    if len(outputs) != 1:
        sys.exit("profile_bench.py: the runs printed different lines: %r" % sorted(outputs))
    medians = dict([(name, median(spent)) for name, spent in times.items()])
    print ("device profile, a call-heavy script (%s rounds), processor time, median of %d runs "
           "in turn:" % (count, runs))
    for name, command, env in commands:
        print "  %-18s %8.1f ms" % (name, medians[name] * 1000)
    for label, ours, theirs, goal in (
            ("profile off / runtime", "kestrune /shell", "kestrune-python", GOALS["off"]),
            ("profile on / off", "kestrune --device", "kestrune /shell", GOALS["device"])):
        ratio = medians[ours] / medians[theirs]
        print "  %-24s %6.3f   (goal <= %.2f)%s" % (label, ratio, goal,
                                                   "" if ratio <= goal else "  MISSED")


if __name__ == "__main__":
    main()
