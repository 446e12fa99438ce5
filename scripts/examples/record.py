# Packs a small sensor record with ostrel, unpacks it again and prints both.
#
# The record: a big-endian header with a version byte, two 16-bit readings
# (a repeated item, given as one tuple), a 32-bit timestamp, then a status
# octet made of three bit fields.
import ostrel

FORMAT = "Bb2hl(1 3 4)"
values = (2, (1013, -40), 1166371200, (1, 5, 9))

record = ostrel.pack(FORMAT, values[:3] + values[3])
print "packed   %d bytes: %s" % (len(record), " ".join(["%02X" % ord(c) for c in record]))

decoded, consumed = ostrel.unpack(FORMAT, record)
print "unpacked %r, %d bytes consumed" % (decoded, consumed)
print "host byte order:", ostrel.endian
