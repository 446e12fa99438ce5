"""quorvel on the host: shortcuts, bitmaps, recent documents, file
information and ShellExecuteEx, in a private desktop."""

import json
import os
import unittest
import xml.dom.minidom

import hostfixture

ROOT = hostfixture.private_desktop()
TRANSCRIPT = os.path.join(ROOT, "transcript")
os.environ["KESTRUNE_TRANSCRIPT"] = TRANSCRIPT

import _kesthost
import quorvel

HOST_HANDLE_BITMAP, HOST_HANDLE_ICON, HOST_HANDLE_PROCESS = 1, 2, 3


def work(*parts):
    path = os.path.join(ROOT, "work", *parts)
    if not os.path.isdir(os.path.dirname(path)):
        os.makedirs(os.path.dirname(path))
    return path


def missing(*parts):
    return os.path.join(ROOT, "work", "missing-folder", *parts)


def api_error(call):
    return hostfixture.api_error(quorvel.error, call)


class Shortcuts(unittest.TestCase):
    def test_round_trip_in_the_device_format(self):
        for name, target in [("plain.lnk", "\\Windows\\calc.exe"),
                             ("wide.lnk", u"\"\\My Documents\\caf\xe9 \U0001F600.txt\""),
                             ("empty.lnk", ""), ("line-end.lnk", "notes\r\n")]:
            path = work("shortcuts", name)
            self.assertEqual(quorvel.SHCreateShortcut(path, target), None)
            wide = target if type(target) is unicode else target.decode("utf-8")
            units = len(wide.encode("utf-16-le")) // 2
            self.assertEqual(hostfixture.read(path), "%d#%s" % (units, wide.encode("utf-8")))
            got = quorvel.SHGetShortcutTarget(path)
            self.assertTrue(type(got) is unicode)
            self.assertEqual(got, wide)

    def test_create_refuses_existing_file_and_missing_folder(self):
        path = work("shortcuts", "taken.lnk")
        hostfixture.write(path, "keep")
        self.assertEqual(api_error(lambda: quorvel.SHCreateShortcut(path, "x")),
                         ("SHCreateShortcut", 183))
        self.assertEqual(hostfixture.read(path), "keep")
        self.assertEqual(api_error(lambda: quorvel.SHCreateShortcut(missing("x", "a.lnk"), "x")),
                         ("SHCreateShortcut", 3))

    def test_reading_hand_written_and_malformed_files(self):
        cases = [
            ("4#abcd\r\n", u"abcd"),
            ("2#abcd", u"ab"),
            ("#abc", 13), ("abc", 13), ("x4#abcd", 13), ("9#abc", 13), ("4#abc", 13), ("3#a\0c", 13), ("", 13),
        ]
        for index, (content, expected) in enumerate(cases):
            path = hostfixture.write(work("read", "case%d.lnk" % index), content)
            if isinstance(expected, int):
                self.assertEqual(api_error(lambda: quorvel.SHGetShortcutTarget(path)),
                                 ("SHGetShortcutTarget", expected), repr(content))
            else:
                self.assertEqual(quorvel.SHGetShortcutTarget(path), expected)
        self.assertEqual(api_error(lambda: quorvel.SHGetShortcutTarget(work("read", "none.lnk"))),
                         ("SHGetShortcutTarget", 2))

    def test_target_of_at_most_511_characters(self):
        longest = work("long", "511.lnk")
        quorvel.SHCreateShortcut(longest, "a" * 511)
        self.assertEqual(quorvel.SHGetShortcutTarget(longest), u"a" * 511)
        too_long = work("long", "512.lnk")
        quorvel.SHCreateShortcut(too_long, "a" * 512)
        self.assertEqual(api_error(lambda: quorvel.SHGetShortcutTarget(too_long)),
                         ("SHGetShortcutTarget", 122))


class Bitmaps(unittest.TestCase):
    def test_loads_a_bmp_into_a_bitmap_handle(self):
        path = hostfixture.write(work("image.bmp"), hostfixture.bmp_bytes(3, 2))
        handle = quorvel.SHLoadDIBitmap(path)
        self.assertNotEqual(handle, 0)
        self.assertEqual(_kesthost.handle_kind(handle), HOST_HANDLE_BITMAP)
        self.assertNotEqual(quorvel.SHLoadDIBitmap(path), handle)

    def test_refuses_what_is_not_a_bmp(self):
        png = "\x89PNG\r\n\x1a\n" + "\0" * 40
        cases = [(work("missing.bmp"), 2), (missing("a.bmp"), 3),
                 (hostfixture.write(work("png.bmp"), png), 11),
                 (hostfixture.write(work("empty.bmp"), ""), 11),
                 (hostfixture.write(work("ba.bmp"), "BA" + hostfixture.bmp_bytes(3, 2)[2:]), 11),
                 (hostfixture.write(work("cut.bmp"), hostfixture.bmp_bytes(8, 8)[:60]), 11)]
        for path, code in cases:
            self.assertEqual(api_error(lambda: quorvel.SHLoadDIBitmap(path)),
                             ("SHLoadDIBitmap", code), path)


class OutOfMemoryBox(unittest.TestCase):
    def test_shows_the_system_box_and_returns_none(self):
        if os.path.exists(TRANSCRIPT):
            os.unlink(TRANSCRIPT)
        self.assertEqual(quorvel.SHShowOutOfMemory(), None)
        self.assertEqual(quorvel.SHShowOutOfMemory(7, 1), None)
        records = [json.loads(line) for line in open(TRANSCRIPT)]
        self.assertEqual([r["owner"] for r in records], [0, 7])
        for r in records:
            self.assertEqual((r["kind"], r["caption"], r["buttons"], r["style"], r["shown"]),
                             ("messagebox", "Out of Memory", ["OK"], 16, "stderr"))
            self.assertTrue("not enough memory" in r["text"])


class RecentDocuments(unittest.TestCase):
    OTHER = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///other/app.txt" added="2020-01-01T00:00:00Z" modified="2020-01-01T00:00:00Z" visited="2020-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/>
      <bookmark:applications><bookmark:application name="Editor" exec="editor %u" modified="2020-01-01T00:00:00Z" count="1"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
"""

    def setUp(self):
        self.data = os.path.join(ROOT, "recent-%s" % self.id().split(".")[-1])
        os.environ["XDG_DATA_HOME"] = self.data
        self.store = os.path.join(self.data, "recently-used.xbel")

    def tearDown(self):
        os.environ["XDG_DATA_HOME"] = os.path.join(ROOT, "data")

    def entries(self):
        document = xml.dom.minidom.parse(self.store)
        result = {}
        for bookmark in document.getElementsByTagName("bookmark"):
            apps = [a.getAttribute("name")
                    for a in bookmark.getElementsByTagName("bookmark:application")]
            mimes = [m.getAttribute("type") for m in bookmark.getElementsByTagName("mime:mime-type")]
            result[bookmark.getAttribute("href")] = (sorted(apps), mimes)
        return result

    def test_adds_by_path_with_mime_type_and_application(self):
        document = hostfixture.write(work("notes.txt"), "hello\n")
        self.assertEqual(quorvel.SHAddToRecentDocs(document), None)
        self.assertEqual(self.entries(), {"file://" + document: ([u"Kestrune"], [u"text/plain"])})
        # A relative path is taken from the current folder.
        saved = os.getcwd()
        os.chdir(os.path.dirname(document))
        try:
            quorvel.SHAddToRecentDocs("notes.txt")
        finally:
            os.chdir(saved)
        self.assertEqual(len(self.entries()), 1)

    def test_none_clears_only_this_applications_entries(self):
        os.makedirs(self.data)
        hostfixture.write(self.store, self.OTHER)
        mine = hostfixture.write(work("mine.txt"), "x")
        quorvel.SHAddToRecentDocs(mine)
        quorvel.SHAddToRecentDocs("/other/app.txt")
        self.assertEqual(self.entries()["file:///other/app.txt"][0], [u"Editor", u"Kestrune"])
        quorvel.SHAddToRecentDocs(None)
        self.assertEqual(self.entries(), {"file:///other/app.txt": ([u"Editor"], [u"text/plain"])})

    def test_unreadable_list_is_left_alone(self):
        os.makedirs(self.data)
        hostfixture.write(self.store, "not a bookmark file")
        quorvel.SHAddToRecentDocs(work("notes.txt"))
        quorvel.SHAddToRecentDocs(None)
        self.assertEqual(hostfixture.read(self.store), "not a bookmark file")


class FileInfo(unittest.TestCase):
    ALL = (quorvel.SHGFI_DISPLAYNAME | quorvel.SHGFI_TYPENAME | quorvel.SHGFI_ATTRIBUTES)

    def test_file(self):
        path = hostfixture.write(work("info", "report.txt"), "some text\n")
        icon, index, attributes, name, kind, result = quorvel.SHGetFileInfo(path, 0, self.ALL)
        self.assertEqual((icon, name), (0, u"report.txt"))
        self.assertNotEqual(result, 0)
        self.assertTrue(kind and kind != u"Folder", kind)
        self.assertTrue(attributes & quorvel.SFGAO_FILESYSTEM)
        self.assertFalse(attributes & (quorvel.SFGAO_FOLDER | quorvel.SFGAO_READONLY |
                                       quorvel.SFGAO_LINK))
        os.chmod(path, 0o444)
        self.assertTrue(quorvel.SHGetFileInfo(path, 0, self.ALL)[2] & quorvel.SFGAO_READONLY)

    def test_type_names_come_from_the_name_alone(self):
        # Content is never read: text in a file of an unknown extension, or
        # of none, is typed as the device types it; a known extension keeps
        # the desktop's description whatever the file holds.
        text = "plain words\n" * 10
        cases = [
            ("report.txt", "\x89PNG\r\n\x1a\n" + "\0" * 32, u"plain text document"),
            ("picture.png", text, u"PNG image"),
            ("notes.xyz", text, u"XYZ File"),
            ("notes.Tar_Old", text, u"TAR_OLD File"),
            ("notes", text, u"File"),
            ("notes.", text, u"File"),
            ("empty.xyz", "", u"XYZ File"),
        ]
        for name, contents, kind in cases:
            path = hostfixture.write(work("types", name), contents)
            self.assertEqual(quorvel.SHGetFileInfo(path, 0, self.ALL)[4:], (kind, 1), name)
            described = quorvel.SHGetFileInfo(work("absent", name), 0x80,
                                              self.ALL | quorvel.SHGFI_USEFILEATTRIBUTES)
            self.assertEqual(described[4:], (kind, 1), name)
        unknown = work("types", "notes.xyz")
        icon_of = lambda path: quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_ICONLOCATION)[3]
        self.assertEqual(icon_of(unknown), icon_of(work("types", "notes")))

    def test_folder_link_and_hidden_file(self):
        folder = work("info", "album")
        os.makedirs(os.path.join(folder, "inner"))
        info = quorvel.SHGetFileInfo(folder, 0, self.ALL)
        self.assertEqual(info[3:5], (u"album", u"Folder"))
        for bit in (quorvel.SFGAO_FOLDER, quorvel.SFGAO_HASSUBFOLDER, quorvel.SFGAO_FILESYSTEM):
            self.assertTrue(info[2] & bit)
        self.assertTrue(info[2] < 0)  # SFGAO_HASSUBFOLDER is the top bit
        link = work("info", "link")
        os.symlink(folder, link)
        self.assertTrue(quorvel.SHGetFileInfo(link, 0, self.ALL)[2] & quorvel.SFGAO_LINK)
        hidden = hostfixture.write(work("info", ".hidden"), "")
        self.assertTrue(quorvel.SHGetFileInfo(hidden, 0, self.ALL)[2] & quorvel.SFGAO_GHOSTED)

    def test_missing_path_returns_zero_result(self):
        self.assertEqual(quorvel.SHGetFileInfo(work("info", "gone.txt"), 0, self.ALL | 0x100),
                         (0, 0, 0, u"", u"", 0))

    def test_file_attributes_without_touching_the_file(self):
        flags = self.ALL | quorvel.SHGFI_USEFILEATTRIBUTES
        info = quorvel.SHGetFileInfo(work("info", "absent.txt"), 0x80, flags)
        self.assertEqual(info[3], u"absent.txt")
        self.assertNotEqual(info[5], 0)
        self.assertFalse(info[2] & quorvel.SFGAO_FOLDER)
        info = quorvel.SHGetFileInfo(work("info", "absent"), 0x10 | 0x1, flags)
        self.assertEqual(info[4], u"Folder")
        self.assertTrue(info[2] & quorvel.SFGAO_FOLDER and info[2] & quorvel.SFGAO_READONLY)

    def test_icon_is_destroyed_before_return(self):
        path = hostfixture.write(work("info", "icon.txt"), "x")
        info = quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_ICON)
        self.assertNotEqual(info[0], 0)
        self.assertEqual(_kesthost.handle_kind(info[0]), 0)
        self.assertEqual(info[1], quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_SYSICONINDEX)[1])

    def test_long_names_are_cut_to_the_fields(self):
        info = quorvel.SHGetFileInfo(u"/x/" + u"\U0001F600" * 200, 0,
                                     quorvel.SHGFI_DISPLAYNAME | quorvel.SHGFI_USEFILEATTRIBUTES)
        self.assertEqual(info[3], u"\U0001F600" * 129)  # 258 units: a pair is never split


FIXTURE = """#!/bin/sh
# Test fixture: records its arguments and working folder, never runs them.
out="$KESTRUNE_TEST_MARKER"
{ for a in "$@"; do printf '%s\\n' "$a"; done; printf 'cwd=%s\\n' "$(pwd)"; } > "$out"
: > "$out.done"
"""


# The desktop's default application for text, the fixture, in place before
# GIO first reads the desktop's applications (it keeps what it read).
OPENER = hostfixture.write(os.path.join(ROOT, "opener.sh"), FIXTURE, 0o755)
os.makedirs(os.path.join(os.environ["XDG_DATA_HOME"], "applications"))
hostfixture.write(os.path.join(os.environ["XDG_DATA_HOME"], "applications",
                               "kestrune-fixture.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Fixture\n"
                  "Exec=%s %%f\nMimeType=text/plain;\n" % OPENER)
hostfixture.write(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"),
                  "[Default Applications]\ntext/plain=kestrune-fixture.desktop\n")


class ShellExecute(unittest.TestCase):
    def setUp(self):
        self.folder = work("exec-%s" % self.id().split(".")[-1], "x")[:-2]
        self.marker = os.path.join(self.folder, "marker")
        os.environ["KESTRUNE_TEST_MARKER"] = self.marker
        self.program = hostfixture.write(os.path.join(self.folder, "fixture.sh"), FIXTURE, 0o755)

    def test_starts_a_program_with_split_arguments_in_its_folder(self):
        parameters = r'one "two words" $(touch pwned);rm "a\"b" c\\d ""'
        result = quorvel.ShellExecuteEx(0, 0, "open", self.program, parameters, self.folder, 1)
        self.assertTrue(result[0] > 32)
        self.assertEqual(result[1:], (0, 0))
        lines = hostfixture.wait_for(self.marker).splitlines()
        self.assertEqual(lines, ["one", "two words", "$(touch", "pwned);rm", 'a"b', "c\\\\d", "",
                                 "cwd=" + self.folder])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "pwned")))

    def test_shell_metacharacters_quotes_and_blanks_reach_the_program_as_split(self):
        # A folder and a program whose names a shell would take apart, and
        # parameter texts split only as host_split_parameters documents:
        # white space separates, double quotes group, backslashes escape only
        # before a double quote; single quotes and every other character are
        # ordinary. Nothing is ever run, expanded or redirected.
        folder = os.path.join(self.folder, "dir $(touch pwned); `touch pwned` | & > < * ? ~ 'q' \"d\" \\ end")
        os.makedirs(folder)
        name = "run me; $(touch pwned) 'a' \"b\" &.sh"
        hostfixture.write(os.path.join(folder, name), FIXTURE, 0o755)
        cases = [
            ("$(touch pwned) `touch pwned` ; | & && || > out < in 2>&1 $HOME",
             ["$(touch", "pwned)", "`touch", "pwned`", ";", "|", "&", "&&", "||", ">", "out", "<",
              "in", "2>&1", "$HOME"]),
            ("'single quoted words' \"double 'inner' quoted\" it's",
             ["'single", "quoted", "words'", "double 'inner' quoted", "it's"]),
            ('"a ; b" "c | d" "$HOME" \'$HOME\' ~ * ? [a-z] {x,y}',
             ["a ; b", "c | d", "$HOME", "'$HOME'", "~", "*", "?", "[a-z]", "{x,y}"]),
            ('a\tb\nc\rd  "e\tf"', ["a", "b", "c", "d", "e\tf"]),
            (r'\"x\" \\"y z\\" back\slash trailing\\', ['"x"', "\\y z\\", "back\\slash", "trailing\\\\"]),
            ('"never closed ; rm -rf x', ["never closed ; rm -rf x"]),
            ('"" \'\'', ["", "''"]),
            ("  \t ", []),
        ]
        for i, (parameters, expected) in enumerate(cases):
            marker = os.path.join(self.folder, "marker-%d" % i)
            os.environ["KESTRUNE_TEST_MARKER"] = marker
            # The file relative to the folder, and the same file by its path.
            file = name if i % 2 else os.path.join(folder, name)
            result = quorvel.ShellExecuteEx(0, 0, "open", file, parameters, folder, 1)
            self.assertTrue(result[0] > 32, parameters)
            self.assertEqual(hostfixture.wait_for(marker).splitlines(), expected + ["cwd=" + folder],
                             parameters)
        for place in (folder, self.folder, os.getcwd()):
            self.assertFalse(os.path.exists(os.path.join(place, "pwned")), place)
        self.assertFalse(os.path.exists(os.path.join(folder, "out")))

    def test_document_named_with_shell_metacharacters(self):
        folder = os.path.join(self.folder, "docs $(touch pwned) 'q' \"d\"")
        os.makedirs(folder)
        document = hostfixture.write(
            os.path.join(folder, "letter; $(touch pwned) `touch pwned` 'x' \"y\" | & %f %u.txt"), "Dear\n")
        result = quorvel.ShellExecuteEx(0, 0, "open", document, "", folder, 1)
        self.assertTrue(result[0] > 32)
        self.assertEqual(hostfixture.wait_for(self.marker).splitlines(), [document, "cwd=" + folder])
        self.assertFalse(os.path.exists(os.path.join(folder, "pwned")))

    def test_process_handle_and_relative_file(self):
        hinst, icon, process = quorvel.ShellExecuteEx(0x40, 0, "", "fixture.sh", "", self.folder, 1)
        self.assertTrue(hinst > 32)
        self.assertEqual(_kesthost.handle_kind(process), HOST_HANDLE_PROCESS)
        self.assertTrue(hostfixture.wait_for(self.marker) is not None)

    def test_opens_a_document_with_the_default_application(self):
        document = hostfixture.write(os.path.join(self.folder, "letter.txt"), "Dear reader\n")
        result = quorvel.ShellExecuteEx(0, 0, "open", document, "ignored", "", 1)
        self.assertTrue(result[0] > 32)
        lines = hostfixture.wait_for(self.marker).splitlines()
        self.assertEqual(lines[0], document)

    def test_failures_raise_error_with_the_code(self):
        unknown = hostfixture.write(os.path.join(self.folder, "data.kestrune-unknown"), "\0\1\2")
        cases = [
            ((0, 0, "", os.path.join(self.folder, "missing"), "", "", 1), 2),
            ((0, 0, "", os.path.join(self.folder, "no", "missing"), "", "", 1), 3),
            ((0, 0, "", self.program, "", os.path.join(self.folder, "nodir"), 1), 3),
            ((0, 0, "", "", "", "", 1), 2),
            ((0, 0, "print", self.program, "", "", 1), 1155),
            ((0, 0, "", unknown, "", "", 1), 1155),
        ]
        for args, code in cases:
            self.assertEqual(api_error(lambda: quorvel.ShellExecuteEx(*args)),
                             ("ShellExecuteEx", code), args)
        self.assertFalse(os.path.exists(self.marker))


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
