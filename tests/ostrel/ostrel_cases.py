"""Shared helpers for the ostrel tests."""
import sys
import unittest


def hexbytes(text):
    """'01 02 ff' -> '\\x01\\x02\\xff'"""
    return "".join([chr(int(h, 16)) for h in text.split()])


def host_order(little, big):
    """What a format without a byte-order prefix (or with N) gives: items in
    the host's order, little-endian as on the device, or big-endian on a
    big-endian host."""
    return little if sys.byteorder == "little" else big


def after_prefix(fmt, item):
    """The format with `item` first, after its byte-order prefix."""
    prefix = fmt[:1] in ("B", "L", "N") and fmt[:1] or ""
    return prefix + item + fmt[len(prefix):]


class OstrelCase(unittest.TestCase):
    def assertFails(self, exc, message, func, *args):
        try:
            func(*args)
        except exc, e:
            if message is not None:
                self.assertEqual(str(e), message)
        else:
            self.fail("%s%r did not raise %s" % (func.__name__, args, exc.__name__))
