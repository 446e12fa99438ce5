# A run that uses all three modules, each function on a success path and
# the common error paths, in the run's working folder.
import os
import sys

import halvern
import ostrel
import quorvel

print "argv", len(sys.argv)
# Packing and unpacking with repeat counts, bit fields, user functions that
# call back into the module, and the usual format and data errors.
data = ostrel.pack("B2hl[f]", ((1, 2), 3, 4), {"f": lambda v: ostrel.pack("l", (v,))})
print "ostrel", ostrel.unpack("B2hl[g]", data, 0,
                              {"g": lambda values, d, p: ((ostrel.unpack("l", d, p)[0][0],), p + 4)})
print "bits", repr(ostrel.pack("2(4 4)b", ((1, 2, 3, 4), 5)))
for call in (lambda: ostrel.unpack("l", "ab"), lambda: ostrel.pack("q", (1,)),
             lambda: ostrel.pack("[f]", (1,), {"f": lambda v: 1 / 0})):
    try:
        call()
    except ValueError, e:
        print "raised", e

# The shell functions: a shortcut and its target, file information with an
# icon, a recent document, a refused bitmap, a program started directly.
here = os.getcwd()
text = os.path.join(here, "notes.txt")
open(text, "w").write("some notes\n")
link = os.path.join(here, "notes.lnk")
quorvel.SHCreateShortcut(link, text)
print "target", quorvel.SHGetShortcutTarget(link) == text
print "info", quorvel.SHGetFileInfo(text, 0, 0x100 | 0x200 | 0x400 | 0x800)[3:]
quorvel.SHAddToRecentDocs(text)
try:
    quorvel.SHLoadDIBitmap(text)
except quorvel.error, e:
    print "error", e[0]
print "started", quorvel.ShellExecuteEx(0, 0, "", "/bin/true", "a 'b c' \"d e\"", here, 1)[0] > 32

# The system functions, the message box answered by the run's settings.
print "version", len(halvern.GetVersionEx())
print "store", len(halvern.GetStoreInformation()), len(halvern.GetSystemPowerStatusEx())
print "box", halvern.MessageBox(0, u"Save \xe9?", "Editor", 1)
halvern.MessageBeep()
halvern.Sleep(1)
print "words", halvern.RGB(1, 2, 3), halvern.MAKELANGID(9, 1), halvern.HIWORD(0x12345678)
