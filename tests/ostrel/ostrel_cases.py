"""Shared helpers for the ostrel tests."""
import unittest


def hexbytes(text):
    """'01 02 ff' -> '\\x01\\x02\\xff'"""
    return "".join([chr(int(h, 16)) for h in text.split()])


class OstrelCase(unittest.TestCase):
    def assertFails(self, exc, message, func, *args):
        try:
            func(*args)
        except exc, e:
            if message is not None:
                self.assertEqual(str(e), message)
        else:
            self.fail("%s%r did not raise %s" % (func.__name__, args, exc.__name__))
