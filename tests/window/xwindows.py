"""A private X server for the window tests, and runs of kestrune on it: start
the program, wait for its window, type, click, close and capture it.

The tools come from the environment (KESTRUNE_XVFB, KESTRUNE_XDOTOOL,
KESTRUNE_XWD, KESTRUNE_WM_CLOSE). Without them the suite is skipped (exit
status 77) outside CI and fails in CI."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import screenshot

PROGRAM = os.environ["KESTRUNE_PROGRAM"]
TOOLS = dict((name, os.environ.get("KESTRUNE_" + name.upper(), ""))
             for name in ("xvfb", "xdotool", "xwd", "wm_close"))
SKIPPED = 77
SCALE = 2
# The border of device pixels around what a dialog window shows (window.h).
BORDER = 12


def require_tools(names=sorted(TOOLS)):
    missing = [name for name in names if not TOOLS[name] or not os.path.exists(TOOLS[name])]
    if missing:
        message = "window tests: missing %s (scripts/setup installs them)" % ", ".join(missing)
        if os.environ.get("CI"):
            sys.exit(message)
        sys.stderr.write(message + "; skipped\n")
        sys.exit(SKIPPED)


class Server(object):
    """Xvfb on a display number it picks itself, 1280 x 1024 in 24 bits."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [TOOLS["xvfb"], "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            stdout=open(os.devnull, "w"), stderr=open(os.devnull, "w"), close_fds=False)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.strip().decode()

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Session(object):
    """One run of kestrune on the server, in a temporary home: made, given
    its files (script), then started (start)."""

    def __init__(self, server, env_extra=None):
        self.server = server
        self.folder = tempfile.mkdtemp(prefix="kestrune-window-")
        self.transcript = os.path.join(self.folder, "transcript")
        env = dict(os.environ)
        for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_ANSWERS", "KESTRUNE_CHECK",
                     "KESTRUNE_PROFILE", "KESTRUNE_DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update({
            "DISPLAY": server.display, "KESTRUNE_SCALE": str(SCALE),
            "KESTRUNE_TRANSCRIPT": self.transcript, "HOME": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_RUNTIME_DIR": self.folder,
            # No session bus and no accessibility bus to find on a test server.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.folder, "no-bus"),
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
        })
        env.update(env_extra or {})
        self.env = env
        self.out = open(os.path.join(self.folder, "stdout"), "w+")
        self.err = open(os.path.join(self.folder, "stderr"), "w+")
        self.process = None
        self.seen = set()

    def start(self, args, under=()):
        """Starts kestrune with `args`, under the command `under` if any."""
        self.process = subprocess.Popen(list(under) + [PROGRAM] + list(args), stdin=open(os.devnull),
                                        stdout=self.out, stderr=self.err, env=self.env,
                                        cwd=self.folder)
        return self

    def launch(self, command):
        """Starts `command` as a desktop's file manager does: in a session of
        its own, with no terminal, the program found on PATH."""
        env = dict(self.env, PATH=os.path.dirname(PROGRAM) + os.pathsep + self.env.get("PATH", ""))
        self.process = subprocess.Popen(command, stdin=open(os.devnull), stdout=self.out,
                                        stderr=self.err, env=env, cwd=self.folder,
                                        preexec_fn=os.setsid)
        return self

    def script(self, name, text):
        path = os.path.join(self.folder, name)
        open(path, "w").write(text)
        return path

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.server.display)
        return subprocess.check_output([TOOLS["xdotool"]] + list(args), env=env).decode()

    def window(self, timeout=60):
        """The id of the next window of the program that shows."""
        end = time.time() + timeout
        while time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("kestrune ended (%d) with no window; stderr:\n%s"
                                     % (self.process.returncode, self.stderr()))
            try:
                found = self.xdotool("search", "--onlyvisible", "--class", "Kestrune").split()
            except subprocess.CalledProcessError:
                found = []
            fresh = [w for w in found if w not in self.seen]
            if fresh:
                self.seen.add(fresh[-1])
                return fresh[-1]
            time.sleep(0.05)
        raise AssertionError("no window within %d s" % timeout)

    def size(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def close(self, window):
        env = dict(os.environ, DISPLAY=self.server.display)
        subprocess.check_call([TOOLS["wm_close"], window], env=env)

    def capture(self, window, drawn=lambda image: True, timeout=30):
        """The window's pixels, once `drawn` says they are there."""
        path = os.path.join(self.folder, "window.xwd")
        env = dict(os.environ, DISPLAY=self.server.display)
        end = time.time() + timeout
        while True:
            subprocess.check_call([TOOLS["xwd"], "-silent", "-id", window, "-out", path], env=env)
            image = screenshot.read_xwd(path)
            if drawn(image) or time.time() > end:
                return image
            time.sleep(0.1)

    def finish(self, timeout=60):
        """Waits for the program to end; returns its status."""
        end = time.time() + timeout
        while self.process.poll() is None:
            if time.time() > end:
                self.process.kill()
                self.process.wait()
                raise AssertionError("kestrune did not end; stderr:\n" + self.stderr())
            time.sleep(0.05)
        return self.process.returncode

    def stdout(self):
        self.out.seek(0)
        return self.out.read()

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def records(self):
        if not os.path.exists(self.transcript):
            return []
        return [json.loads(line) for line in open(self.transcript) if line.strip()]

    def remove(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.err.close()
        shutil.rmtree(self.folder, ignore_errors=True)


SCREEN = [0, 0, 240, 320]
CAPTION = 20


def shown_area(shown):
    """What a dialog window shows, in device pixels: the device's screen,
    to which the dialog and its controls are clipped."""
    return SCREEN


def caption_close(shown):
    """The caption bar's close button of a dialog with the system menu, in
    device pixels: a square at the right end of the caption bar."""
    client = shown["client"]
    return [client[2] - CAPTION + 2, client[1] - CAPTION + 2, client[2] - 2, client[1] - 2]


def to_window(area, x, y, scale=SCALE):
    """Window pixels of a device pixel's top-left corner."""
    return (x - area[0] + BORDER) * scale, (y - area[1] + BORDER) * scale
