"""What quorvel and halvern share: registration, the error object and its
(name, code) value, argument errors, the wide-text conversions, and that no
path leaves a converted text or record allocated."""

import os
import sys
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()
# Relative paths given to the modules (the argument cases) name files in the
# temporary folder, also when a conversion wrongly lets one through.
os.chdir(ROOT)

import _kesthost
import halvern
import quorvel

QUORVEL_FUNCTIONS = ["SHCreateShortcut", "SHGetShortcutTarget", "SHLoadDIBitmap",
                     "SHShowOutOfMemory", "SHAddToRecentDocs", "SHGetFileInfo", "ShellExecuteEx"]
HALVERN_FUNCTIONS = ["GetStoreInformation", "GetSystemPowerStatusEx", "GetVersionEx",
                     "MessageBeep", "MessageBox", "Sleep", "HIBYTE", "LOBYTE", "HIWORD",
                     "LOWORD", "RGB", "MAKELANGID"]

CONSTANTS = [
    ("SE_ERR_FNF", 2), ("SE_ERR_PNF", 3), ("SE_ERR_ACCESSDENIED", 5), ("SE_ERR_OOM", 8),
    ("SE_ERR_DLLNOTFOUND", 32), ("SE_ERR_SHARE", 26), ("SE_ERR_ASSOCINCOMPLETE", 27),
    ("SE_ERR_DDETIMEOUT", 28), ("SE_ERR_DDEFAIL", 29), ("SE_ERR_DDEBUSY", 30),
    ("SE_ERR_NOASSOC", 31), ("NIM_ADD", 0), ("NIM_MODIFY", 1), ("NIM_DELETE", 2),
    ("NIF_MESSAGE", 1), ("NIF_ICON", 2), ("NIF_TIP", 4), ("SHGFI_ICON", 0x100),
    ("SHGFI_DISPLAYNAME", 0x200), ("SHGFI_TYPENAME", 0x400), ("SHGFI_ATTRIBUTES", 0x800),
    ("SHGFI_ICONLOCATION", 0x1000), ("SHGFI_EXETYPE", 0x2000), ("SHGFI_SYSICONINDEX", 0x4000),
    ("SHGFI_LINKOVERLAY", 0x8000), ("SHGFI_SELECTED", 0x10000), ("SHGFI_LARGEICON", 0),
    ("SHGFI_SMALLICON", 1), ("SHGFI_OPENICON", 2), ("SHGFI_SHELLICONSIZE", 4),
    ("SHGFI_PIDL", 8), ("SHGFI_USEFILEATTRIBUTES", 0x10), ("SHARD_PIDL", 1), ("SHARD_PATH", 2),
    ("SHORTCUT_OVERWRITE", 1), ("CSIDL_DESKTOP", 0), ("CSIDL_PROGRAMS", 2),
    ("CSIDL_CONTROLS", 3), ("CSIDL_PRINTERS", 4), ("CSIDL_PERSONAL", 5), ("CSIDL_STARTUP", 7),
    ("CSIDL_RECENT", 8), ("CSIDL_SENDTO", 9), ("CSIDL_BITBUCKET", 10), ("CSIDL_STARTMENU", 11),
    ("CSIDL_DESKTOPDIRECTORY", 16), ("CSIDL_DRIVES", 17), ("CSIDL_NETWORK", 18),
    ("CSIDL_NETHOOD", 19), ("CSIDL_FONTS", 20), ("CSIDL_TEMPLATES", 21),
    ("SFGAO_CANRENAME", 0x10), ("SFGAO_CANDELETE", 0x20), ("SFGAO_HASPROPSHEET", 0x40),
    ("SFGAO_DROPTARGET", 0x100), ("SFGAO_CAPABILITYMASK", 0x177), ("SFGAO_LINK", 0x10000),
    ("SFGAO_SHARE", 0x20000), ("SFGAO_READONLY", 0x40000), ("SFGAO_GHOSTED", 0x80000),
    ("SFGAO_DISPLAYATTRMASK", 0xF0000), ("SFGAO_FILESYSANCESTOR", 0x10000000),
    ("SFGAO_FOLDER", 0x20000000), ("SFGAO_FILESYSTEM", 0x40000000),
    ("SFGAO_HASSUBFOLDER", -2147483648), ("SFGAO_CONTENTSMASK", -2147483648),
    ("SFGAO_VALIDATE", 0x1000000), ("SFGAO_REMOVABLE", 0x2000000),
]


class Registration(unittest.TestCase):
    def test_module_documentation_and_attributes(self):
        for module, functions, constants in ((quorvel, QUORVEL_FUNCTIONS, CONSTANTS),
                                             (halvern, HALVERN_FUNCTIONS, [])):
            self.assertEqual(module.__doc__, "")
            public = sorted(k for k in module.__dict__ if not k.startswith("__"))
            self.assertEqual(public, sorted(functions + [n for n, _ in constants] + ["error"]))

    def test_constants(self):
        self.assertEqual(len(CONSTANTS), 68)
        for name, value in CONSTANTS:
            self.assertEqual(getattr(quorvel, name), value, name)
            self.assertTrue(type(getattr(quorvel, name)) is int, name)

    def test_error_objects_are_distinct_strings(self):
        self.assertTrue(type(quorvel.error) is str and type(halvern.error) is str)
        self.assertEqual(quorvel.error, "error")
        self.assertEqual(halvern.error, "error")
        self.assertFalse(quorvel.error is halvern.error)


class ApiError(unittest.TestCase):
    def test_refused_call_raises_error_with_name_and_code(self):
        missing = os.path.join(ROOT, "no-such-folder", "a.lnk")
        try:
            quorvel.SHCreateShortcut(missing, "target")
        except quorvel.error, (name, code):
            self.assertEqual((name, code), ("SHCreateShortcut", 3))
        else:
            self.fail("no error")
        # The other module's error object does not catch it.
        try:
            try:
                quorvel.SHGetShortcutTarget(missing)
            except halvern.error:
                self.fail("caught by halvern.error")
        except quorvel.error, e:
            self.assertEqual(e, ("SHGetShortcutTarget", 3))


def past_c_int(text):
    """The error for a value past the 32-bit range given for a C int: an int
    of a 64-bit runtime, which the argument parser finds beyond a C int
    (`text`); on a 32-bit runtime, as on the device, such a value is a long,
    which does not fit a C long."""
    if sys.maxint > 2 ** 31 - 1:
        return text
    return "Python int too large to convert to C long"


class ArgumentErrors(unittest.TestCase):
    CASES = [
        (quorvel.SHCreateShortcut, ("a",), TypeError,
         "SHCreateShortcut() takes exactly 2 arguments (1 given)"),
        (quorvel.SHCreateShortcut, (1, "b"), TypeError,
         "SHCreateShortcut() argument 1 must be string or unicode, not int"),
        (quorvel.SHCreateShortcut, ("a", None), TypeError,
         "SHCreateShortcut() argument 2 must be string or unicode, not None"),
        (quorvel.SHCreateShortcut, ("a\0b", "c"), TypeError,
         "SHCreateShortcut() argument 1 must be string without null bytes, not str"),
        (quorvel.SHAddToRecentDocs, (3,), TypeError,
         "SHAddToRecentDocs() argument 1 must be string, unicode or None, not int"),
        (quorvel.SHAddToRecentDocs, (), TypeError,
         "SHAddToRecentDocs() takes exactly 1 argument (0 given)"),
        (quorvel.SHShowOutOfMemory, (1, 2, 3), TypeError,
         "SHShowOutOfMemory() takes at most 2 arguments (3 given)"),
        (quorvel.SHGetFileInfo, ("a", "b", 0), TypeError, "an integer is required"),
        (quorvel.SHGetFileInfo, ("a", 1.0, 0), TypeError, "integer argument expected, got float"),
        (quorvel.ShellExecuteEx, (0, 0, "", "f", "", ""), TypeError,
         "function takes exactly 7 arguments (6 given)"),
        (quorvel.ShellExecuteEx, (0, 0, "", "f", 5, "", 1), TypeError,
         "argument 5 must be string or unicode, not int"),
        (halvern.GetSystemPowerStatusEx, (1,), TypeError,
         "SystemPowerStatusEx() takes exactly 0 arguments (1 given)"),
        (halvern.GetVersionEx, (1,), TypeError, "GetVersionEx() takes exactly 0 arguments (1 given)"),
        (halvern.MessageBeep, (1, 2), TypeError, "MessageBeep() takes at most 1 argument (2 given)"),
        (halvern.MessageBox, (0, "t", 5, 0), TypeError,
         "MessageBox() argument 3 must be string or unicode, not int"),
        (halvern.HIWORD, (4294967295,), OverflowError,
         past_c_int("signed integer is greater than maximum")),
        (halvern.HIWORD, (-2147483649,), OverflowError,
         past_c_int("signed integer is less than minimum")),
        (halvern.LOWORD, (2 ** 70,), OverflowError, "Python int too large to convert to C long"),
        (halvern.RGB, (1, 2), TypeError, "RGB() takes exactly 3 arguments (2 given)"),
        (halvern.Sleep, ("10",), TypeError, "an integer is required"),
    ]

    def test_parser_errors_leave_nothing_allocated(self):
        for function, args, kind, message in self.CASES:
            before = _kesthost.live_blocks()
            try:
                function(*args)
            except kind, e:
                self.assertEqual(str(e), message, (function.__name__, args))
            else:
                self.fail("no %s for %s%r" % (kind.__name__, function.__name__, args))
            self.assertEqual(_kesthost.live_blocks(), before, (function.__name__, args))

    def test_long_and_bool_arguments_convert(self):
        self.assertEqual(halvern.LOWORD(65537L), 1)
        self.assertEqual(halvern.LOBYTE(True), 1)

    def test_the_ends_of_the_c_int_range_convert(self):
        self.assertEqual((halvern.HIWORD(2147483647), halvern.HIWORD(-2147483648)), (0x7FFF, 0x8000))


class WideText(unittest.TestCase):
    def test_str_is_utf8_and_unicode_is_lossless(self):
        cases = [
            ("abc", [97, 98, 99]),
            ("caf\xc3\xa9", [99, 97, 102, 0xE9]),
            (u"caf\xe9", [99, 97, 102, 0xE9]),
            (u"\U0001F600", [0xD83D, 0xDE00]),
            ("\xf0\x9f\x98\x80", [0xD83D, 0xDE00]),
            ("bad\xff", [98, 97, 100, 0xFFFD]),
            ("", []),
        ]
        for text, units in cases:
            got, none, absent, back = _kesthost.probe(text)
            self.assertEqual(got, units, repr(text))
            self.assertEqual((none, absent), (None, None))
            self.assertTrue(type(back) is unicode)
            self.assertEqual(back, text if type(text) is unicode else text.decode("utf-8", "replace"))

    def test_n_takes_none_and_t_does_not(self):
        self.assertEqual(_kesthost.probe("a", None)[1], None)
        self.assertEqual(_kesthost.probe("a", u"b", "c")[1:3], ([98], [99]))
        self.assertRaises(TypeError, _kesthost.probe, "a", None, None)

    def test_failed_parse_releases_texts_converted_before(self):
        before = _kesthost.live_blocks()
        self.assertRaises(TypeError, _kesthost.probe, "a", "b", 3)
        self.assertRaises(TypeError, _kesthost.probe, "a", "b", "c", "d")
        self.assertEqual(_kesthost.live_blocks(), before)

    def test_build_is_lossless_and_null_is_none(self):
        self.assertEqual(_kesthost.build([0xD83D, 0xDE00, 0x41]), (u"\U0001F600A", None, 7))
        # A lone surrogate survives as it is.
        text = _kesthost.build([0xDC00, 0x42])[0]
        self.assertEqual([ord(c) for c in text], [0xDC00, 0x42])


class MemoryFailure(unittest.TestCase):
    """Every allocation of a call is made to fail in turn: each raises
    MemoryError (or the call's own outcome) and leaves nothing allocated."""

    def calls(self):
        missing = os.path.join(ROOT, "missing")
        return [
            ("SHCreateShortcut", lambda: quorvel.SHCreateShortcut(os.path.join(missing, "a"), "b")),
            ("SHGetShortcutTarget", lambda: quorvel.SHGetShortcutTarget(missing)),
            ("SHLoadDIBitmap", lambda: quorvel.SHLoadDIBitmap(missing)),
            ("SHAddToRecentDocs", lambda: quorvel.SHAddToRecentDocs(None)),
            ("SHGetFileInfo", lambda: quorvel.SHGetFileInfo(ROOT, 0, 0x600)),
            ("ShellExecuteEx", lambda: quorvel.ShellExecuteEx(0x40, 0, "open", missing, "-x", "", 1)),
            ("GetStoreInformation", halvern.GetStoreInformation),
            ("GetSystemPowerStatusEx", halvern.GetSystemPowerStatusEx),
            ("GetVersionEx", halvern.GetVersionEx),
            ("MessageBox", lambda: halvern.MessageBox(0, "text", "caption", 0)),
        ]

    def test_each_allocation_failing_in_turn(self):
        for name, call in self.calls():
            for successes in range(6):
                before = _kesthost.live_blocks()
                _kesthost.fail(successes, 1)
                try:
                    try:
                        call()
                    except (MemoryError, quorvel.error, halvern.error):
                        pass
                finally:
                    _kesthost.fail(0, 0)
                self.assertEqual(_kesthost.live_blocks(), before, (name, successes))

    def test_memory_error_when_the_record_cannot_be_had(self):
        # Texts first, then the record: the record's failure is the memory
        # error, and the converted text is gone.
        cases = [
            (1, lambda: quorvel.SHGetShortcutTarget("x")),
            (1, lambda: quorvel.SHGetFileInfo("x", 0, 0)),
            (0, lambda: quorvel.ShellExecuteEx(0, 0, "", "x", "", "", 1)),
            (0, halvern.GetStoreInformation),
            (0, halvern.GetSystemPowerStatusEx),
            (0, halvern.GetVersionEx),
        ]
        for successes, call in cases:
            before = _kesthost.live_blocks()
            _kesthost.fail(successes, 1)
            try:
                self.assertRaises(MemoryError, call)
            finally:
                _kesthost.fail(0, 0)
            self.assertEqual(_kesthost.live_blocks(), before)


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
