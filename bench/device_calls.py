"""A call-heavy script in the device's language, for the device profile's
benchmark: functions, a class, methods of built-in types (some whose
arguments changed after 2.2), int() of text, raising and catching, string
formatting with %x, shifts and colour arithmetic, in a loop of `count` rounds (the
first argument, 200000 by default). It prints the same line with the
profile and without it."""
import sys


def rgb(r, g, b):
    return (r << 16) | (g << 8) | b


def channel(colour, shift):
    return (colour >> shift) & 0xff


class Pixel:
    def __init__(self, colour):
        self.colour = colour

    def darker(self):
        return Pixel(rgb(channel(self.colour, 16) >> 1, channel(self.colour, 8) >> 1,
                         channel(self.colour, 0) >> 1))


def work(count):
    rows = []
    names = {}
    total = 0
    for i in range(count):
        p = Pixel(rgb(i & 0xff, (i >> 3) & 0xff, (i >> 5) & 0xff)).darker()
        rows.insert(0, p.colour)
        names["%06x" % p.colour] = i
        total = (total + len(str(i)) + names.get("%06x" % p.colour, 0) + rows.index(p.colour)
                 + int(str(i & 0xff))) & 0x7fffffff
        if len(rows) > 100:
            rows.pop()
        if i & 63 == 0:
            try:
                raise ValueError(i)
            except ValueError, e:
                total = total ^ e.args[0]
    return total, hex(total), len(names), "%x" % total


count = 200000
if len(sys.argv) > 1:
    count = int(sys.argv[1])
print work(count)
