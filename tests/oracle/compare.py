#!/usr/bin/env python3
"""The oracle's comparison: runs one case on the host layer and the same
case built for Windows under Wine, and holds their outputs line by line.

    compare.py --prepare
        makes the Wine prefix (once; later runs find it made)
    compare.py --missing
        says that the build found no Wine or no cross compiler
    compare.py CASE --windows EXE [--x11] -- LINUX_COMMAND...
        runs both sides with one seed (the first argument of each) and
        compares. A line is "KEY: VALUE"; every key must be on both sides
        with the same value, unless known-differences.txt lists the key
        with its reason. Exit status 0 when they agree, 1 otherwise.

The environment names the tools: ORACLE_WINE (the wine64 loader),
ORACLE_PREFIX (the prefix's folder, in the build tree), ORACLE_XVFB (the
private X server, for cases whose windows need one), and ORACLE_SEED, a
seed to run with instead of a random one.
"""

import argparse
import fcntl
import filecmp
import fnmatch
import glob
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KNOWN = os.path.join(HERE, "known-differences.txt")


def wine_environment(prefix):
    """Wine's environment: the prefix and everything Wine writes (its home,
    XDG folders and server socket) inside the prefix's folder, no desktop
    integration, no debug output, an English locale (ANSI code page 1252),
    and no display unless a case asks."""
    home = os.path.join(prefix, "home")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "WINEPREFIX": os.path.join(prefix, "wine"),
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        # The server's socket folder too.
        "TMPDIR": os.path.join(home, "tmp"),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "LANG": "en_US.UTF-8",
        "DISPLAY": "",
        "WAYLAND_DISPLAY": "",
    }
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return env


def link_builtin_copies(windows):
    """Wine copies its own DLLs and programs into the prefix (some 600 MB);
    each copy that is byte for byte the installed file becomes a link to
    it, so that a prefix takes a few megabytes."""
    builtin = {}
    for folder in glob.glob("/usr/lib/*/wine/x86_64-windows") + glob.glob("/usr/lib/wine/x86_64-windows"):
        for name in os.listdir(folder):
            builtin.setdefault(name.lower(), os.path.join(folder, name))
    for top, _, names in os.walk(windows):
        for name in names:
            path = os.path.join(top, name)
            original = builtin.get(name.lower())
            if (original and not os.path.islink(path) and os.path.getsize(path) == os.path.getsize(original)
                    and filecmp.cmp(path, original, shallow=False)):
                os.remove(path)
                os.symlink(original, path)


def prepare(wine, prefix):
    """Makes the prefix once, under a lock so that cases started together
    wait for the one that makes it. The drive Wine maps to / is removed:
    a case reaches nothing outside its prefix (its program is copied to
    C:)."""
    os.makedirs(prefix, exist_ok=True)
    ready = os.path.join(prefix, "ready")
    with open(os.path.join(prefix, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            return 0
        env = wine_environment(prefix)
        shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)
        started = time.time()
        done = subprocess.run([wine, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        server = os.path.join(os.path.dirname(wine), "wineserver")
        subprocess.run([server, "-w"], env=env)
        if done.returncode != 0:
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            sys.stderr.write("oracle: wineboot failed with status %d\n" % done.returncode)
            return 1
        link_builtin_copies(os.path.join(env["WINEPREFIX"], "drive_c", "windows"))
        devices = os.path.join(env["WINEPREFIX"], "dosdevices")
        for name in os.listdir(devices):
            if name != "c:":
                os.remove(os.path.join(devices, name))
        with open(ready, "w") as out:
            out.write("%.1f seconds\n" % (time.time() - started))
        print("oracle: Wine prefix made in %.1f seconds" % (time.time() - started))
    return 0


def parse(text, side):
    """The lines of one side as an ordered dictionary of key to value."""
    lines = {}
    for number, line in enumerate(text.splitlines(), 1):
        line = line.rstrip("\r")
        key, colon, value = line.partition(": ")
        if not colon or not key:
            raise ValueError("%s line %d is not 'KEY: VALUE': %r" % (side, number, line))
        if key in lines:
            raise ValueError("%s line %d repeats the key %s" % (side, number, key))
        lines[key] = value
    return lines


def read_known(case):
    """The known differences of a case: (key pattern, reason) pairs."""
    known = []
    block = {}

    def close():
        if block:
            if set(block) != {"case", "keys", "reason"}:
                raise ValueError("%s: a block needs case, keys and reason: %r" % (KNOWN, block))
            if block["case"] == case:
                known.append((block["keys"], block["reason"]))
            block.clear()

    with open(KNOWN) as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                close()
                continue
            name, _, value = line.partition(": ")
            block[name] = value
    close()
    return known


def run_side(command, env, cwd=None, timeout=120):
    done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode("utf-8", "replace")[-4000:])
        raise RuntimeError("%s ended with status %d" % (command[0], done.returncode))
    return done.stdout.decode("utf-8", "replace")


class private_display:
    """A private X server for a case whose windows need one."""

    def __init__(self, xvfb):
        self.xvfb = xvfb
        self.process = None
        self.name = ""

    def __enter__(self):
        if not self.xvfb:
            return self
        read, write = os.pipe()
        self.process = subprocess.Popen([self.xvfb, "-displayfd", str(write), "-nolisten", "tcp",
                                         "-screen", "0", "1024x768x24"], pass_fds=[write],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as answer:
            number = answer.readline().strip()
        self.name = ":" + number.decode()
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()


def compare(case, exe, linux, x11):
    wine = os.environ["ORACLE_WINE"]
    prefix = os.environ["ORACLE_PREFIX"]
    if x11 and not os.environ.get("ORACLE_XVFB"):
        # A skip, but in CI, as the window tests skip.
        print("oracle %s: its windows need Xvfb, which the build did not find" % case)
        return 1 if os.environ.get("CI") else 77
    if prepare(wine, prefix) != 0:
        return 1
    seed = os.environ.get("ORACLE_SEED") or str(random.SystemRandom().randint(1, 2 ** 31 - 1))
    env = wine_environment(prefix)
    # The program goes to C:, the prefix's only drive.
    folder = os.path.join(env["WINEPREFIX"], "drive_c", "oracle")
    os.makedirs(folder, exist_ok=True)
    name = os.path.basename(exe)
    shutil.copyfile(exe, os.path.join(folder, name + ".new"))
    os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))
    with private_display(os.environ.get("ORACLE_XVFB", "") if x11 else "") as display:
        env["DISPLAY"] = display.name
        windows_text = run_side([wine, "C:\\oracle\\" + name, seed], env, cwd=folder)
    linux_env = dict(os.environ)
    linux_env["KESTRUNE_CODEPAGE"] = "1252"
    # The heap case asks for more than any memory holds: under ASan the
    # allocator then gives null, as the C library's does.
    if "ASAN_OPTIONS" in linux_env:
        linux_env["ASAN_OPTIONS"] += ":allocator_may_return_null=1"
    linux_text = run_side(linux + [seed], linux_env)
    ours = parse(linux_text, "the host layer's")
    theirs = parse(windows_text, "Wine's")
    known = read_known(case)
    used = [0] * len(known)
    failures = []
    for key in list(ours) + [k for k in theirs if k not in ours]:
        mine, other = ours.get(key), theirs.get(key)
        if mine == other:
            continue
        for index, (patterns, _) in enumerate(known):
            if any(fnmatch.fnmatchcase(key, pattern) for pattern in patterns.split()):
                used[index] += 1
                break
        else:
            failures.append("%s\n    host layer: %s\n    Wine:       %s"
                            % (key, "(missing)" if mine is None else mine,
                               "(missing)" if other is None else other))
    same = sum(1 for key in ours if theirs.get(key) == ours[key])
    print("oracle %s: %d observations, %d the same, %d known differences, %d differences"
          % (case, len(set(ours) | set(theirs)), same, sum(used), len(failures)))
    for (pattern, reason), count in zip(known, used):
        print("  known: %s (%d lines): %s" % (pattern, count, reason))
    stale = [pattern for (pattern, _), count in zip(known, used) if count == 0]
    for pattern in stale:
        failures.append("%s: listed as a known difference, but the two sides agree" % pattern)
    if failures:
        for failure in failures[:40]:
            print("DIFFERS " + failure)
        if len(failures) > 40:
            print("... and %d more" % (len(failures) - 40))
        print("oracle %s: seed %s (ORACLE_SEED=%s runs it again)" % (case, seed, seed))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prepare", action="store_true")
    parser.add_argument("--missing", action="store_true")
    parser.add_argument("case", nargs="?")
    parser.add_argument("--windows")
    parser.add_argument("--x11", action="store_true")
    argv = sys.argv[1:]
    linux = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:len(argv) - len(linux) - 1] if "--" in argv else argv)
    if args.missing:
        # The build found no Wine or no cross compiler: a skip, but in CI.
        print("oracle: Wine (wine64) or the MinGW-w64 compiler (g++-mingw-w64-x86-64) is missing; "
              "scripts/setup installs them")
        return 1 if os.environ.get("CI") else 77
    if args.prepare:
        return prepare(os.environ["ORACLE_WINE"], os.environ["ORACLE_PREFIX"])
    if not args.case or not args.windows or not linux:
        parser.error("a case, --windows EXE and -- LINUX_COMMAND are needed")
    try:
        return compare(args.case, args.windows, linux, args.x11)
    except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
        print("oracle %s: %s" % (args.case, error))
        return 1


if __name__ == "__main__":
    sys.exit(main())
