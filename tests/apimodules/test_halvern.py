"""halvern on the host: store, power status from sysfs fixture trees,
version, beep, Sleep, and the integer helpers."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()
TRANSCRIPT = os.path.join(ROOT, "transcript")
os.environ["KESTRUNE_TRANSCRIPT"] = TRANSCRIPT

import halvern


def transcript():
    if not os.path.exists(TRANSCRIPT):
        return []
    return [json.loads(line) for line in open(TRANSCRIPT)]


class Helpers(unittest.TestCase):
    CASES = [
        (halvern.HIBYTE, (564,), 2), (halvern.HIBYTE, (-1,), 255), (halvern.HIBYTE, (0x12345678,), 0x56),
        (halvern.LOBYTE, (-1,), 255), (halvern.LOBYTE, (0x1234,), 0x34),
        (halvern.HIWORD, (-1,), 65535), (halvern.HIWORD, (0,), 0), (halvern.HIWORD, (65535,), 0),
        (halvern.HIWORD, (-2147483648,), 0x8000), (halvern.HIWORD, (0x12345678,), 0x1234),
        (halvern.LOWORD, (-1,), 65535), (halvern.LOWORD, (0x12345678,), 0x5678),
        (halvern.RGB, (256, -1, 1), 0x01FF00), (halvern.RGB, (1, 2, 3), 0x030201),
        (halvern.MAKELANGID, (9, 1), 0x409), (halvern.MAKELANGID, (0, 64), 0),
        (halvern.MAKELANGID, (0x400, 0), 0x400), (halvern.MAKELANGID, (-1, -1), 0xFFFF),
    ]

    def test_values(self):
        for function, args, expected in self.CASES:
            got = function(*args)
            self.assertEqual(got, expected, (function.__name__, args, got))
            self.assertTrue(type(got) is int)


class Store(unittest.TestCase):
    def test_sizes_fit_and_make_sense(self):
        store, free = halvern.GetStoreInformation()
        self.assertTrue(0 < store <= 2147483647 and 0 <= free <= store)

    def test_free_size_leaves_out_the_blocks_reserved_for_root(self):
        # HOME on a small ext4 file system with 10 % of its blocks reserved:
        # the free size is what a user may write (f_bavail), to the byte.
        mke2fs = [d for d in ("/sbin", "/usr/sbin", "/bin", "/usr/bin")
                  if os.path.exists(os.path.join(d, "mke2fs"))]
        if os.geteuid() != 0 or not mke2fs:
            self.skipTest("loop-mounting an ext4 image needs root and mke2fs")
        folder = tempfile.mkdtemp(prefix="store-", dir=ROOT)
        image, mounted = os.path.join(folder, "store.img"), os.path.join(folder, "home")
        os.mkdir(mounted)
        open(image, "wb").truncate(8 << 20)
        subprocess.check_call([os.path.join(mke2fs[0], "mke2fs"), "-q", "-F", "-t", "ext4", "-m", "10", image])
        mount = subprocess.Popen(["mount", "-o", "loop", image, mounted], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        output = mount.communicate()[0]
        if mount.returncode != 0:
            self.skipTest("this machine cannot loop-mount an image: " + output.strip())
        self.addCleanup(subprocess.call, ["umount", mounted])
        saved = os.environ["HOME"]
        os.environ["HOME"] = mounted
        try:
            store, free = halvern.GetStoreInformation()
        finally:
            os.environ["HOME"] = saved
        st = os.statvfs(mounted)
        self.assertTrue(st.f_bfree > st.f_bavail > 0, (st.f_bfree, st.f_bavail))
        self.assertEqual((store, free), (st.f_blocks * st.f_frsize, st.f_bavail * st.f_frsize))

    def test_missing_home_raises_error(self):
        saved = os.environ["HOME"]
        os.environ["HOME"] = os.path.join(ROOT, "gone", "home")
        try:
            halvern.GetStoreInformation()
        except halvern.error, e:
            self.assertEqual(e, ("GetStoreInformation", 3))
        else:
            self.fail("no error")
        finally:
            os.environ["HOME"] = saved


class Power(unittest.TestCase):
    def tree(self, supplies, odd=None):
        """The power status read from a tree of `supplies`; `odd` puts a
        "fifo" or a "folder" at some (supply, attribute) places."""
        root = os.path.join(ROOT, "sys-%d" % len(os.listdir(ROOT)))
        for name, attributes in supplies.items():
            folder = os.path.join(root, "class", "power_supply", name)
            os.makedirs(folder)
            for key, value in attributes.items():
                hostfixture.write(os.path.join(folder, key), "%s\n" % value)
        for (name, key), kind in (odd or {}).items():
            (os.mkfifo if kind == "fifo" else os.mkdir)(
                os.path.join(root, "class", "power_supply", name, key))
        if not supplies:
            os.makedirs(root)
        os.environ["KESTRUNE_SYSFS_ROOT"] = root
        return halvern.GetSystemPowerStatusEx()

    def tearDown(self):
        os.environ.pop("KESTRUNE_SYSFS_ROOT", None)

    NO_BACKUP = (128, 255, -1, -1)

    def test_fixture_trees(self):
        cases = [
            ("no supplies", {}, (1, 128, 255, -1, -1)),
            ("mains only, offline", {"AC": {"type": "Mains", "online": 0}}, (0, 128, 255, -1, -1)),
            ("discharging with energy and power",
             {"AC": {"type": "Mains", "online": 0},
              "BAT0": {"type": "Battery", "status": "Discharging", "capacity": 50,
                       "energy_now": 20000000, "energy_full": 40000000, "power_now": 10000000}},
             (0, 0, 50, 7200, 14400)),
            ("charging, high",
             {"AC": {"type": "Mains", "online": 1},
              "BAT0": {"type": "Battery", "status": "Charging", "capacity": 80,
                       "energy_now": 32000000, "energy_full": 40000000, "power_now": 5000000}},
             (1, 1 | 8, 80, -1, -1)),
            ("low by charge and current, no mains entry",
             {"BAT1": {"type": "Battery", "status": "Discharging", "capacity": 20,
                       "charge_now": 1000000, "charge_full": 5000000, "current_now": 2000000}},
             (0, 2, 20, 1800, 9000)),
            ("critical", {"BAT0": {"type": "Battery", "status": "Discharging", "capacity": 3}},
             (0, 2 | 4, 3, -1, -1)),
            ("battery without readings", {"BAT0": {"type": "Battery"}}, (255, 255, 255, -1, -1)),
            ("66 % is not high yet", {"BAT0": {"type": "Battery", "status": "Discharging",
                                               "capacity": 66}}, (0, 0, 66, -1, -1)),
            ("67 % is high", {"BAT0": {"type": "Battery", "status": "Discharging",
                                       "capacity": 67}}, (0, 1, 67, -1, -1)),
            ("33 % is not low", {"BAT0": {"type": "Battery", "status": "Discharging",
                                          "capacity": 33}}, (0, 0, 33, -1, -1)),
            ("5 % is low, not critical", {"BAT0": {"type": "Battery", "status": "Discharging",
                                                   "capacity": 5}}, (0, 2, 5, -1, -1)),
            ("a capacity over 100 reads 100",
             {"BAT0": {"type": "Battery", "status": "Discharging", "capacity": 101}},
             (0, 1, 100, -1, -1)),
            ("full by its energy figures, no capacity",
             {"BAT0": {"type": "Battery", "status": "Full",
                       "energy_now": 40000000, "energy_full": 40000000}},
             (1, 1, 100, -1, -1)),
            ("over full by its energy figures, no capacity",
             {"BAT0": {"type": "Battery", "status": "Full",
                       "energy_now": 41000000, "energy_full": 40000000}},
             (1, 1, 100, -1, -1)),
            ("device battery is not the system's",
             {"hid-mouse": {"type": "Battery", "scope": "Device", "capacity": 10}},
             (1, 128, 255, -1, -1)),
        ]
        for label, supplies, expected in cases:
            self.assertEqual(self.tree(supplies), expected + self.NO_BACKUP, label)

    def test_only_regular_files_are_read(self):
        # A FIFO (which no writer opens) or a folder in an attribute's place
        # reads as no attribute, at once; an alarm would end a read that
        # waits.
        fired = []
        saved = signal.signal(signal.SIGALRM, lambda *a: fired.append(1))
        try:
            # (supply, attribute, what is read without it)
            rows = [("AC", "type", (0, 0, 50, -1, -1)), ("AC", "online", (0, 0, 50, -1, -1)),
                    ("BAT0", "scope", (1, 0, 50, -1, -1)),
                    ("BAT0", "capacity", (1, 255, 255, -1, -1)),
                    ("BAT0", "status", (1, 0, 50, -1, -1))]
            for kind in ("fifo", "folder"):
                for owner, name, expected in rows:
                    supplies = {"AC": {"type": "Mains", "online": 1},
                                "BAT0": {"type": "Battery", "status": "Discharging",
                                         "capacity": 50, "scope": "System"}}
                    del supplies[owner][name]
                    signal.setitimer(signal.ITIMER_REAL, 3)
                    got = self.tree(supplies, {(owner, name): kind})
                    signal.setitimer(signal.ITIMER_REAL, 0)
                    self.assertEqual((fired, got), ([], expected + self.NO_BACKUP), (kind, name))
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, saved)


class Version(unittest.TestCase):
    def test_kernel_version_platform_and_service_text(self):
        major, minor, build, platform, service = halvern.GetVersionEx()
        system, _, release, _, machine = os.uname()
        numbers = [int(p) for p in release.split("-")[0].split(".")[:3]]
        self.assertEqual([major, minor, build][:len(numbers)], numbers)
        self.assertEqual(platform, 3)
        self.assertEqual(service, u"%s %s %s" % (system, release, machine))


class BeepAndSleep(unittest.TestCase):
    def test_beep_passes_all_ones_by_default(self):
        if os.path.exists(TRANSCRIPT):
            os.unlink(TRANSCRIPT)
        self.assertEqual(halvern.MessageBeep(), None)
        self.assertEqual(halvern.MessageBeep(0x30), None)
        self.assertEqual(transcript(), [{"kind": "beep", "type": 4294967295},
                                        {"kind": "beep", "type": 48}])

    def test_sleep_lasts_the_whole_time_across_signals(self):
        fired = []
        saved = signal.signal(signal.SIGALRM, lambda *a: fired.append(1))
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.02)
            start = time.time()
            self.assertEqual(halvern.Sleep(150), None)
            elapsed = time.time() - start
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, saved)
        self.assertEqual(fired, [1])
        self.assertTrue(elapsed >= 0.149, elapsed)
        start = time.time()
        halvern.Sleep(0)
        self.assertTrue(time.time() - start < 0.1)

    def test_a_handler_that_raises_ends_the_sleep(self):
        def handler(*args):
            raise ValueError("alarm")
        saved = signal.signal(signal.SIGALRM, handler)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.05)
            start = time.time()
            self.assertRaises(ValueError, halvern.Sleep, 60000)
            elapsed = time.time() - start
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, saved)
        self.assertTrue(elapsed < 30, elapsed)

    def test_ctrl_c_ends_the_sleep_with_keyboard_interrupt(self):
        # 100 s, and INFINITE; the child must end well before either.
        for milliseconds in (100000, -1):
            code = ("import sys, halvern\n"
                    "sys.stdout.write('sleeping\\n'); sys.stdout.flush()\n"
                    "try:\n"
                    "    halvern.Sleep(%d)\n"
                    "except KeyboardInterrupt:\n"
                    "    print 'KeyboardInterrupt'\n" % milliseconds)
            child = subprocess.Popen([sys.executable, "-B", "-c", code], stdout=subprocess.PIPE,
                                     preexec_fn=hostfixture.detached)
            self.assertEqual(child.stdout.readline(), "sleeping\n")
            time.sleep(0.5)
            os.kill(child.pid, signal.SIGINT)
            end = time.time() + 50
            while child.poll() is None and time.time() < end:
                time.sleep(0.05)
            if child.poll() is None:
                child.kill()
                child.wait()
                self.fail("Sleep(%d) went on after SIGINT" % milliseconds)
            self.assertEqual((child.returncode, child.stdout.read()), (0, "KeyboardInterrupt\n"))


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
