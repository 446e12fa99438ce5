"""quorvel and halvern under the debug interpreter: every function's success
and error paths (memory failures included), run many times, leave the total
reference count and the live local blocks where they started."""
import os
import unittest

import hostfixture
from leakcheck import leaks

ROOT = hostfixture.private_desktop()
# Every box is answered, so none is drawn on stderr.
os.environ["KESTRUNE_ANSWERS"] = ",".join(["1"] * 1000)

import _kesthost
import halvern
import quorvel

TEXT = hostfixture.write(os.path.join(ROOT, "notes.txt"), "some text\n")
BITMAP = hostfixture.write(os.path.join(ROOT, "image.bmp"), hostfixture.bmp_bytes())
SHORTCUT = os.path.join(ROOT, "notes.lnk")
quorvel.SHCreateShortcut(SHORTCUT, TEXT)
MISSING = os.path.join(ROOT, "missing", "file")
ALL_INFO = 0x100 | 0x200 | 0x400 | 0x800 | 0x4000


def failing(successes, call):
    def run():
        _kesthost.fail(successes, 1)
        try:
            call()
        finally:
            _kesthost.fail(0, 0)
    return run


CASES = [
    ("SHCreateShortcut refused", lambda: quorvel.SHCreateShortcut(SHORTCUT, "x")),
    ("SHCreateShortcut argument error", lambda: quorvel.SHCreateShortcut("a", 1)),
    ("SHGetShortcutTarget", lambda: quorvel.SHGetShortcutTarget(SHORTCUT)),
    ("SHGetShortcutTarget refused", lambda: quorvel.SHGetShortcutTarget(MISSING)),
    ("SHGetShortcutTarget no record", failing(1, lambda: quorvel.SHGetShortcutTarget(SHORTCUT))),
    ("SHLoadDIBitmap refused", lambda: quorvel.SHLoadDIBitmap(TEXT)),
    ("SHShowOutOfMemory", lambda: quorvel.SHShowOutOfMemory(0, 0)),
    ("SHAddToRecentDocs", lambda: quorvel.SHAddToRecentDocs(TEXT)),
    ("SHAddToRecentDocs None", lambda: quorvel.SHAddToRecentDocs(None)),
    ("SHGetFileInfo", lambda: quorvel.SHGetFileInfo(TEXT, 0, ALL_INFO)),
    ("SHGetFileInfo folder", lambda: quorvel.SHGetFileInfo(ROOT, 0, ALL_INFO)),
    ("SHGetFileInfo missing", lambda: quorvel.SHGetFileInfo(MISSING, 0, ALL_INFO)),
    ("SHGetFileInfo no record", failing(1, lambda: quorvel.SHGetFileInfo(TEXT, 0, ALL_INFO))),
    ("SHGetFileInfo no text", failing(0, lambda: quorvel.SHGetFileInfo(TEXT, 0, ALL_INFO))),
    ("ShellExecuteEx", lambda: quorvel.ShellExecuteEx(0, 0, "", "/bin/true", "a b", ROOT, 1)),
    ("ShellExecuteEx refused", lambda: quorvel.ShellExecuteEx(0, 0, "", MISSING, "", "", 1)),
    ("ShellExecuteEx argument error", lambda: quorvel.ShellExecuteEx(0, 0, "", "f", "", 1, 1)),
    ("ShellExecuteEx no record", failing(0, lambda: quorvel.ShellExecuteEx(0, 0, "", "f", "", "", 1))),
    ("ShellExecuteEx third text", failing(3, lambda: quorvel.ShellExecuteEx(0, 0, "", "f", "", "", 1))),
    ("GetStoreInformation", halvern.GetStoreInformation),
    ("GetStoreInformation no record", failing(0, halvern.GetStoreInformation)),
    ("GetSystemPowerStatusEx", halvern.GetSystemPowerStatusEx),
    ("GetSystemPowerStatusEx argument error", lambda: halvern.GetSystemPowerStatusEx(1)),
    ("GetVersionEx", halvern.GetVersionEx),
    ("GetVersionEx no record", failing(0, halvern.GetVersionEx)),
    ("MessageBeep", halvern.MessageBeep),
    ("MessageBox", lambda: halvern.MessageBox(0, u"text \xe9", "caption", 1)),
    ("MessageBox argument error", lambda: halvern.MessageBox(0, "text", None, 1)),
    ("MessageBox no text", failing(1, lambda: halvern.MessageBox(0, "text", "caption", 1))),
    ("Sleep", lambda: halvern.Sleep(0)),
    ("helpers", lambda: (halvern.HIBYTE(1), halvern.LOBYTE(1), halvern.HIWORD(1),
                         halvern.LOWORD(1), halvern.RGB(1, 2, 3), halvern.MAKELANGID(1, 2))),
    ("helper overflow", lambda: halvern.HIWORD(2 ** 32)),
    ("wide text build", lambda: _kesthost.build([0xD83D, 0xDE00, 0xDC00])),
]


class NothingLeaks(unittest.TestCase):
    def test_every_case(self):
        self.assertEqual(leaks(CASES), [])


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
