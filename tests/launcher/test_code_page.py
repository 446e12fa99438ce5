# -*- coding: utf-8 -*-
"""The ANSI code page of a run: narrow text reaches the device functions in
1252 under the device profile, in UTF-8 otherwise, as KESTRUNE_CODEPAGE
sets it either way: a Latin-1 script's text through a message box, a path
that names a file, and the command line."""
import os
import shutil
import tempfile
import unittest

from kestrunerun import run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]

# A Latin-1 script (no coding declaration: its string literals keep their
# bytes, as on the device). It shows a box, makes a shortcut and reads a
# file's name by Latin-1 paths, and writes its arguments' bytes.
SCRIPT = (
    "import sys, halvern, quorvel\n"
    "halvern.MessageBox(0, 'caf\xe9 \x80 \x81', 't\xeate', 0)\n"
    "quorvel.SHCreateShortcut('caf\xe9.lnk', '/bin/true')\n"
    "info = quorvel.SHGetFileInfo('\xe9t\xe9.txt', 0, quorvel.SHGFI_DISPLAYNAME)\n"
    "print repr(info[3]), info[5]\n"
    "print ' '.join([repr(a) for a in sys.argv[1:]])\n"
)

# What each code page makes of it: the box's texts, the name of the shortcut
# made, the file found (display name and result), the arguments.
LATIN_1 = {"box": u"caf\xe9 \u20ac \x81", "caption": u"t\xeate", "shortcut": u"caf\xe9.lnk",
           "found": "u'\\xe9t\\xe9.txt' 1", "argv": "'caf\\xe9' '?' '\\x80'"}
UTF_8 = {"box": u"caf\ufffd \ufffd \ufffd", "caption": u"t\ufffdte", "shortcut": u"caf\ufffd.lnk",
         "found": "u'' 0", "argv": "'caf\\xc3\\xa9' '\\xc4\\x80' '\\xe2\\x82\\xac'"}


class CodePage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-codepage-")
        open(os.path.join(self.folder, "script.py"), "wb").write(SCRIPT)
        # The file the Latin-1 path names, as the desktop names it.
        open(os.path.join(self.folder, u"\xe9t\xe9.txt".encode("utf-8")), "wb").close()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_script(self, settings):
        # The arguments as a desktop passes them: UTF-8; "Ā" has no byte in
        # 1252, "€" has 0x80.
        return run(PROGRAM, ["/shell", "script.py", "caf\xc3\xa9", "\xc4\x80", "\xe2\x82\xac"],
                   cwd=self.folder, env_extra=settings)

    def check(self, result, expected):
        self.assertEqual(result.status, 0, result.stderr)
        boxes = [r for r in result.records if r.get("kind") == "messagebox"]
        self.assertEqual([(b["text"], b["caption"]) for b in boxes], [(expected["box"], expected["caption"])])
        self.assertEqual(result.stdout.splitlines(), [expected["found"], expected["argv"]])
        shortcuts = [name for name in os.listdir(self.folder) if name.endswith(".lnk")]
        self.assertEqual(shortcuts, [expected["shortcut"].encode("utf-8")])
        os.remove(os.path.join(self.folder, shortcuts[0]))

    def test_the_device_profile_reads_narrow_text_as_1252(self):
        self.check(self.run_script({"KESTRUNE_PROFILE": "device"}), LATIN_1)

    def test_the_desktop_reads_narrow_text_as_utf8(self):
        self.check(self.run_script({}), UTF_8)

    def test_the_setting_chooses_the_code_page_either_way(self):
        self.check(self.run_script({"KESTRUNE_CODEPAGE": "1252"}), LATIN_1)
        self.check(self.run_script({"KESTRUNE_CODEPAGE": "utf-8", "KESTRUNE_PROFILE": "device"}), UTF_8)
        self.check(self.run_script({"KESTRUNE_CODEPAGE": "", "KESTRUNE_PROFILE": "device"}), LATIN_1)

    def test_another_code_page_of_the_setting(self):
        # 1251 (Cyrillic): 0xE9 is U+0439; "Ā" has no byte, "€" is 0x88.
        result = self.run_script({"KESTRUNE_CODEPAGE": "1251"})
        self.assertEqual(result.status, 0, result.stderr)
        boxes = [(r["text"], r["caption"]) for r in result.records if r.get("kind") == "messagebox"]
        self.assertEqual(boxes, [(u"caf\u0439 \u0402 \u0403", u"t\u043ate")])
        self.assertEqual(result.stdout.splitlines()[-1], "'caf?' '?' '\\x88'")

    def test_a_value_of_no_code_page_warns_once_and_takes_the_profiles(self):
        for profile, page, expected in (("desktop", "utf-8", UTF_8), ("device", "1252", LATIN_1)):
            result = self.run_script({"KESTRUNE_CODEPAGE": "latin-1", "KESTRUNE_PROFILE": profile})
            self.check(result, expected)
            self.assertEqual(result.stderr.count("kestrune: KESTRUNE_CODEPAGE='latin-1' is not one of "
                                                 "utf-8, 1252, 874, 1250 to 1258; using %s\n" % page), 1,
                             result.stderr)

    def test_a_script_run_by_name_warns_once_too(self):
        # kestrune SCRIPT runs the script in a kestrune of its own.
        result = run(PROGRAM, ["script.py"], cwd=self.folder, env_extra={"KESTRUNE_CODEPAGE": "cp1252"})
        self.assertEqual(result.stderr.count("KESTRUNE_CODEPAGE='cp1252'"), 1, result.stderr)


if __name__ == "__main__":
    unittest.main()
