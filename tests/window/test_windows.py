"""Message boxes and dialogs as windows, on a private X server: real runs of
kestrune answered with keys, mouse clicks and the window manager's close,
screenshots checked against the layout in the transcript, the settings that
choose windows, and GTK loaded only for a window."""
import os
import shutil
import tempfile
import unittest

import screenshot
import xwindows
from kestrunerun import run
from xwindows import BORDER, PROGRAM, SCALE, SCREEN, caption_close, shown_area, to_window

VISIBLE = 0x10000000

BOXES = """import halvern
for style in %r:
    print halvern.MessageBox(0, 'Save the changes to notes.txt before closing?', 'Editor', style)
"""


def dark(p):
    return max(p) < 80


def light(p):
    return min(p) > 180


def blue(p):
    return p[2] > p[0] + 60


class Windows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = xwindows.Server()
        cls.folder = tempfile.mkdtemp(prefix="kestrune-windows-")
        cls.failing = os.path.join(cls.folder, "fails.py")
        open(cls.failing, "w").write(
            "def f():\n    g()\ndef g():\n    raise KeyError('the key that is not there')\nf()\n")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder)

    def session(self, env=None):
        s = xwindows.Session(self.server, env)
        self.addCleanup(s.remove)
        return s

    def boxes(self, styles, env=None):
        s = self.session(env)
        return s.start(["/shell", s.script("boxes.py", BOXES % (styles,))])

    def test_message_boxes_answered_with_keys(self):
        # (style, keys, result): a button's letter, Enter on the default
        # button, Alt and the mnemonic, Escape (OK on an OK box), Escape on a
        # box without Cancel (ignored) and then a letter, Tab to the next
        # button and Enter on it.
        cases = [(0x23, ["n"], 7), (0x101, ["Return"], 2), (0x35, ["alt+r"], 4),
                 (0x10, ["Escape"], 1), (0x24, ["Escape", "y"], 6), (0x2, ["Tab", "Return"], 4)]
        s = self.boxes([style for style, _, _ in cases])
        for style, keys, _ in cases:
            window = s.window()
            self.assertEqual(s.xdotool("getwindowname", window).strip(), "Editor")
            s.key(window, *keys)
        self.assertEqual(s.finish(), 0, s.stderr())
        self.assertEqual(s.stdout().split(), [str(r) for _, _, r in cases])
        records = s.records()
        self.assertEqual([(r["shown"], r["result"], r["style"]) for r in records],
                         [("window", result, style) for style, _, result in cases])
        self.assertEqual(s.stderr(), "")

    def test_message_box_answered_with_a_click(self):
        # Yes, No, Cancel at the bottom right of the box, Cancel last; a
        # click beside the buttons does nothing.
        s = self.boxes([0x23])
        window = s.window()
        width, height = s.size(window)
        s.click(window, 10, 10)
        s.click(window, width - 18 - 10, height - 18 - 8)
        self.assertEqual(s.finish(), 0, s.stderr())
        self.assertEqual(s.stdout().split(), ["2"])
        self.assertEqual(s.records()[0]["shown"], "window")

    def test_each_icon_style_shows_its_icon(self):
        # Each box's icon, found at its place by the pixels that are not the
        # box's background, is nearest to the theme's picture of that icon;
        # a box without an icon style shows none.
        names = ["dialog-error", "dialog-question", "dialog-warning", "dialog-information"]
        folder = "/usr/share/icons/Adwaita/48x48/legacy"
        if not all(os.path.exists(os.path.join(folder, n + ".png")) for n in names):
            self.skipTest("the Adwaita icon theme's 48 x 48 dialog icons are not installed")
        pictures = dict((n, screenshot.read_png(os.path.join(folder, n + ".png"))) for n in names)
        cases = [(0x10, "dialog-error"), (0x20, "dialog-question"), (0x30, "dialog-warning"),
                 (0x40, "dialog-information"), (0x0, None)]
        s = self.boxes([style for style, _ in cases])
        for style, expected in cases:
            window = s.window()
            # The OK button, blue as the default button, shows the box is drawn.
            image = s.capture(window, lambda image: any(
                blue(p) for p in image.region(image.width // 2, image.height // 2, image.width, image.height)))
            shown = self.icon_shown(image, pictures)
            self.assertEqual(shown, expected, "style %#x shows %s" % (style, shown))
            s.key(window, "Return")
        self.assertEqual(s.finish(), 0, s.stderr())

    def icon_shown(self, image, pictures):
        """The name of the picture the box's left part shows, or None. With an
        icon, the text starts to its right, past the part looked at."""
        background = image.pixel(2, 2)
        spots = [(x, y) for y in range(image.height) for x in range(min(70, image.width))
                 if max(abs(a - b) for a, b in zip(image.pixel(x, y), background)) > 24]
        # The icons are coloured, the text is not.
        if not any(max(image.pixel(x, y)) - min(image.pixel(x, y)) > 60 for x, y in spots):
            return None
        left, top = min(x for x, _ in spots), min(y for _, y in spots)
        errors = []
        for name, picture in sorted(pictures.items()):
            seen = [(x, y) for y in range(picture.height) for x in range(picture.width)
                    if picture.pixel(x, y)[3] > 24]
            dx = left - min(x for x, _ in seen)
            dy = top - min(y for _, y in seen)
            error = 0
            for y in range(picture.height):
                for x in range(picture.width):
                    r, g, b, a = picture.pixel(x, y)
                    drawn = image.pixel(x + dx, y + dy) if (0 <= x + dx < image.width
                                                           and 0 <= y + dy < image.height) else background
                    blended = [(c * a + d * (255 - a)) // 255 for c, d in zip((r, g, b), background)]
                    error += sum((p - q) ** 2 for p, q in zip(blended, drawn))
            errors.append((error, name))
        return min(errors)[1]

    def test_window_managers_close_counts_as_escape(self):
        s = self.boxes([0x1])
        s.close(s.window())
        self.assertEqual(s.finish(), 0, s.stderr())
        self.assertEqual(s.stdout().split(), ["2"])
        r = self.report(lambda s, window, shown: s.close(window))
        self.assertEqual(r.records()[0]["input"], ["escape"])

    def report(self, answer, env=None):
        """Runs the failing script with a window and answers its report with
        answer(session, window, shown), `shown` being the layout the dialog
        manager gives it (as a run without windows records it). Checks the
        result and the transcript; returns the session."""
        headless = run(PROGRAM, ["/shell", self.failing])
        shown = headless.records[0]["shown"]
        s = self.session(env).start(["/shell", self.failing])
        window = s.window()
        self.assertEqual(s.xdotool("getwindowname", window).strip(), "Python Error")
        answer(s, window, shown)
        self.assertEqual(s.finish(), 1, s.stderr())
        records = s.records()
        self.assertEqual(len(records), 1, records)
        self.assertEqual(records[0]["kind"], "dialog")
        self.assertEqual(records[0]["shown"], shown)
        self.assertEqual(records[0]["result"], 2)
        return s

    def test_report_closed_by_its_caption_close_button(self):
        # The report's Close button lies off the device's screen, clipped
        # away as the device clips it; the caption bar's close button ends
        # the report as the dialog manager's close does (Cancel), and a click
        # where the Close button would be, were it drawn, does nothing.
        def click_close(s, window, shown):
            area = shown_area(shown)
            button = [c for c in shown["controls"] if c["id"] == 2][0]["rect"]
            self.assertGreater(button[2], SCREEN[2])
            s.click(window, *to_window(area, SCREEN[2] - 1, (button[1] + button[3]) // 2))
            close = caption_close(shown)
            s.click(window, *to_window(area, (close[0] + close[2]) // 2, (close[1] + close[3]) // 2))
        s = self.report(click_close)
        self.assertEqual(s.records()[0]["input"], ["close"])

    def test_report_closed_by_keys(self):
        # Escape; Enter, which presses the default button as the edit
        # control has the focus; Alt and the Close button's mnemonic.
        for key, given in [("Escape", "escape"), ("Return", "enter"), ("alt+c", "2")]:
            s = self.report(lambda s, window, shown: s.key(window, key))
            self.assertEqual(s.records()[0]["input"], [given], key)

    def test_failing_script_opened_from_a_file_manager_shows_the_report(self):
        # The desktop entry's command, its %f given the script's path; the
        # report is a window sized as the device shows it.
        with open(os.environ["KESTRUNE_DESKTOP_ENTRY"]) as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        command = [self.failing if word == "%f" else word for word in fields["Exec"].split()]
        headless = run(PROGRAM, ["/shell", self.failing])
        area = shown_area(headless.records[0]["shown"])
        s = self.session().launch(command)
        window = s.window()
        self.assertEqual(s.xdotool("getwindowname", window).strip(), "Python Error")
        self.assertEqual(s.size(window), ((area[2] - area[0] + 2 * BORDER) * SCALE,
                                          (area[3] - area[1] + 2 * BORDER) * SCALE))
        s.key(window, "Escape")
        self.assertEqual(s.finish(), 1, s.stderr())
        self.assertEqual([(r["kind"], r["input"], r["result"]) for r in s.records()],
                         [("dialog", ["escape"], 2)])
        self.assertIn("KeyError: 'the key that is not there'", s.stderr())

    def test_report_window_shows_the_layout(self):
        def check(s, window, shown):
            area = shown_area(shown)
            width = (area[2] - area[0] + 2 * BORDER) * SCALE
            height = (area[3] - area[1] + 2 * BORDER) * SCALE
            self.assertEqual(s.size(window), (width, height))
            bar = to_window(area, 230, 13)
            image = s.capture(window, lambda image: blue(image.pixel(*bar)))
            self.check_layout(image, shown, area)
            s.key(window, "Escape")
        self.report(check)

    def check_layout(self, image, shown, area):
        def device(x, y):
            wx, wy = to_window(area, x, y)
            return image.pixel(wx + SCALE // 2, wy + SCALE // 2)
        # The device's screen sits in its dark bezel, at the place the
        # transcript's coordinates give: dark just outside each edge, the
        # screen just inside it.
        for outside, inside in [((-1, 300), (0, 300)), ((240, 300), (239, 300)),
                                ((2, 320), (2, 319)), ((120, -1), (120, 0))]:
            self.assertTrue(dark(device(*outside)), (outside, device(*outside)))
            self.assertFalse(dark(device(*inside)), (inside, device(*inside)))
        # The bar: blue over the screen's top 26 rows, the work area below it.
        for y in (0, 13, 25):
            self.assertTrue(blue(device(230, y)), (y, device(230, y)))
        self.assertFalse(blue(device(230, 26)), device(230, 26))
        self.assertTrue(light(device(2, 300)), device(2, 300))
        # Clipped as the device clips windows: the dialog to the screen, each
        # control to the client area, so the edit control that runs past the
        # client's bottom stops there (the frame's dark grey below it) and
        # the Close button off the screen is not drawn.
        client = shown["client"]
        edit = [c for c in shown["controls"] if c["class"] == "edit"][0]["rect"]
        self.assertGreater(edit[3], client[3])
        middle = (edit[0] + edit[2]) // 2
        self.assertTrue(light(device(middle, client[3] - 2)), device(middle, client[3] - 2))
        self.assertTrue(dark(device(middle, client[3] + 1)), device(middle, client[3] + 1))
        self.assertEqual(image.width, (SCREEN[2] + 2 * BORDER) * SCALE)
        button = [c for c in shown["controls"] if c["id"] == 2][0]["rect"]
        row = (button[1] + button[3]) // 2
        self.assertTrue(dark(device(SCREEN[2], row)), device(SCREEN[2], row))
        self.assertTrue(dark(device(SCREEN[2] + BORDER - 1, row)), device(SCREEN[2] + BORDER - 1, row))
        # The caption's close button: its edge and its cross drawn on it.
        close = caption_close(shown)
        left, top = to_window(area, close[0], close[1])
        right, bottom = to_window(area, close[2], close[3])
        self.assertTrue(dark(image.pixel(left, (top + bottom) // 2)))
        self.assertFalse(blue(image.pixel((left + right) // 2, top + 2 * SCALE)))
        self.assertGreater(sum(1 for p in image.region(left + 2 * SCALE, top + 2 * SCALE,
                                                       right - 2 * SCALE, bottom - 2 * SCALE)
                               if dark(p)), 10)
        for control in shown["controls"]:
            if not control["style"] & VISIBLE:
                continue
            rect = [max(control["rect"][0], client[0]), max(control["rect"][1], client[1]),
                    min(control["rect"][2], client[2]), min(control["rect"][3], client[3])]
            if rect[0] >= rect[2] or rect[1] >= rect[3]:
                continue
            left, top = to_window(area, rect[0], rect[1])
            right, bottom = to_window(area, rect[2], rect[3])
            pixels = image.region(left, top, right, bottom)
            inner = image.region(left + 3 * SCALE, top + 3 * SCALE, right - 3 * SCALE,
                                 bottom - 3 * SCALE)
            if control["class"] == "button":
                # The button's own pixels fill its rectangle, its edge is
                # drawn, and its label is in it.
                background = image.pixel(left - 2 * SCALE, (top + bottom) // 2)
                same = sum(1 for p in pixels if p == background)
                self.assertLess(same, len(pixels) // 20, (control, background))
                self.assertTrue(dark(image.pixel(left, (top + bottom) // 2)), control)
                self.assertTrue(dark(image.pixel(right - 1, (top + bottom) // 2)), control)
                self.assertGreater(sum(1 for p in inner if dark(p)), 20, control)
            elif control["class"] == "edit":
                # Text on white: dark glyph pixels among many white ones.
                white = sum(1 for p in inner if min(p) > 245)
                glyphs = sum(1 for p in inner if dark(p))
                self.assertGreater(white, len(inner) // 2, control)
                self.assertGreater(glyphs, 400, control)

    def test_scale_setting(self):
        # 1 draws device pixels as they are; a value that is no factor is
        # reported once and the desktop's scale (2 on this 1024-row screen)
        # is used.
        for scale, factor, warning in [("1", 1, ""), ("0x", 2, "kestrune: KESTRUNE_SCALE='0x' is "
                                                               "not a whole number from 1 to 8; "
                                                               "using the desktop's scale\n")]:
            seen = {}

            def measure(s, window, shown):
                area = shown_area(shown)
                seen["size"] = s.size(window)
                seen["expected"] = ((area[2] - area[0] + 2 * BORDER) * factor,
                                    (area[3] - area[1] + 2 * BORDER) * factor)
                s.key(window, "Escape")
            s = self.report(measure, {"KESTRUNE_SCALE": scale})
            self.assertEqual(seen["size"], seen["expected"], scale)
            self.assertEqual([line for line in s.stderr().splitlines(True)
                              if line.startswith("kestrune:")], [warning] if warning else [])

    def test_display_settings_with_a_desktop(self):
        # Where the box goes with a desktop there, and whether GTK was
        # loaded: only for a window.
        code = ("import halvern\n"
                "def gtk():\n"
                "    return 'libgtk-3' in open('/proc/self/maps').read()\n"
                "before = gtk()\n"
                "print before, halvern.MessageBox(0, 'text', 'caption', 1), gtk()\n")
        cases = [({"KESTRUNE_DISPLAY": "none"}, "False 0 False", "stderr"),
                 ({"KESTRUNE_DISPLAY": "terminal"}, "False 0 False", "stderr"),
                 ({"KESTRUNE_ANSWERS": "2"}, "False 2 False", "script"),
                 ({}, "False 1 True", "window"),
                 ({"KESTRUNE_DISPLAY": "window"}, "False 1 True", "window")]
        for env, out, where in cases:
            s = self.session(env)
            s.start(["/shell", s.script("box.py", code)])
            if where == "window":
                s.key(s.window(), "Return")
            self.assertEqual(s.finish(), 0, s.stderr())
            self.assertEqual(s.stdout().strip(), out, env)
            self.assertEqual(s.records()[0]["shown"], where, env)

    def test_window_setting_without_a_desktop(self):
        code = "import halvern\nprint halvern.MessageBox(0, 'text', 'caption', 1)\n"
        reasons = [("", "no desktop session (DISPLAY and WAYLAND_DISPLAY are not set)"),
                   (":%d" % (int(self.server.display[1:]) + 100),
                    "GTK cannot open the desktop's display")]
        for display, reason in reasons:
            s = self.session({"KESTRUNE_DISPLAY": "window", "DISPLAY": display})
            s.start(["/shell", s.script("box.py", code)])
            self.assertEqual(s.finish(), 0, s.stderr())
            self.assertEqual(s.stdout().split(), ["0"])
            self.assertEqual(s.records()[0]["shown"], "stderr")
            warnings = [line for line in s.stderr().splitlines() if line.startswith("kestrune:")]
            self.assertEqual(warnings, ["kestrune: KESTRUNE_DISPLAY='window' cannot open a window: "
                                        "%s; boxes go to the terminal or to stderr" % reason])


if __name__ == "__main__":
    xwindows.require_tools()
    unittest.main()
