# The typical run: pack and unpack a record, then ask the shell for a
# shortcut in a folder that does not exist, which it refuses. The error is
# not caught, so the run ends in the error report.
import sys
import ostrel
import quorvel

print "count", sys.argv[1]
data = ostrel.pack("B2hl", ((1, 2), 3))
print "packed", " ".join(["%02X" % ord(c) for c in data])
print "unpacked", ostrel.unpack("B2hl", data)
quorvel.SHCreateShortcut("/nonexistent-kestrune-folder/report.lnk", "/nonexistent-kestrune-folder/report.py")
print "not reached"
