"""Fixtures for tests of the platform modules: a private desktop (home, XDG
folders, MIME database, no session bus), small files, and child interpreters
with their own settings."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time


def private_desktop():
    """Points HOME and every XDG folder at a new temporary folder and returns
    it. The system's MIME database stays visible (read only); no system
    application is: only .desktop files that a test writes can be chosen."""
    root = tempfile.mkdtemp(prefix="kestrune-desktop-")
    share = os.path.join(root, "share")
    os.makedirs(share)
    if os.path.isdir("/usr/share/mime"):
        os.symlink("/usr/share/mime", os.path.join(share, "mime"))
    for name in ("home", "data", "config", "cache", "etc", "runtime"):
        os.makedirs(os.path.join(root, name))
    os.chmod(os.path.join(root, "runtime"), 0o700)
    os.environ.update({
        "HOME": os.path.join(root, "home"),
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "XDG_DATA_DIRS": share,
        "XDG_CONFIG_DIRS": os.path.join(root, "etc"),
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(root, "no-bus"),
        "KESTRUNE_DISPLAY": "none",
    })
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "KESTRUNE_ANSWERS", "KESTRUNE_TRANSCRIPT"):
        os.environ.pop(name, None)
    return root


def remove(root):
    shutil.rmtree(root, ignore_errors=True)


def write(path, data, mode=None):
    f = open(path, "wb")
    try:
        f.write(data)
    finally:
        f.close()
    if mode is not None:
        os.chmod(path, mode)
    return path


def read(path):
    f = open(path, "rb")
    try:
        return f.read()
    finally:
        f.close()


def api_error(error, call):
    """The value that `call` raises `error` (a module's error object) with,
    or None when it raises nothing."""
    try:
        call()
    except error, e:
        return e
    return None


def bmp_bytes(width=2, height=2):
    """A 24-bit BMP of the given size, all red."""
    row = ("\x00\x00\xff" * width) + "\x00" * ((4 - (3 * width) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", "BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def wait_for(path, seconds=10.0):
    """Waits until `path` exists and is complete (see the fixtures' ".done"
    convention) and returns its content, or None."""
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path + ".done"):
            return read(path)
        time.sleep(0.02)
    return None


def detached():
    """In a child before it runs: a session of its own, without a controlling
    terminal, and SIGINT's default action (which the runtime turns into
    KeyboardInterrupt), whatever the test run inherited."""
    os.setsid()
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def run_python(code, env):
    """Runs `code` in a detached child of the project's interpreter with extra
    settings, its input empty; returns (exit status, stdout, stderr)."""
    child_env = dict(os.environ)
    child_env.update(env)
    nothing = open(os.devnull)
    try:
        child = subprocess.Popen([sys.executable, "-B", "-c", code], env=child_env,
                                 stdin=nothing, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=detached)
        out, err = child.communicate()
    finally:
        nothing.close()
    return child.returncode, out, err
