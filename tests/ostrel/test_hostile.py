"""ostrel under hostile input: huge records, misbehaving user functions,
recursion to the interpreter's limit."""
import sys
import unittest

import ostrel
from ostrel_cases import OstrelCase


class BigRecords(OstrelCase):
    def test_million_item_record(self):
        n = 10 ** 6
        values = tuple([i & 0x7fff for i in xrange(n)])
        fmt = "B%dh" % n
        packed = ostrel.pack(fmt, (values,))
        self.assertEqual(len(packed), 2 * n)
        self.assertEqual(packed[-4:], "\x42\x3e\x42\x3f")  # 999998 and 999999, low 15 bits
        (decoded,), used = ostrel.unpack(fmt, packed)
        self.assertEqual(used, 2 * n)
        self.assertEqual(decoded, values)

    def test_million_flat_items(self):
        n = 10 ** 6
        packed = ostrel.pack("b" * n, tuple([7] * n))
        self.assertEqual(packed, "\x07" * n)
        self.assertEqual(ostrel.unpack("x" * n, packed), ((), n))


class MisbehavingFunctions(OstrelCase):
    def test_functions_that_mutate_the_result_list(self):
        def clear(result, data, position):
            del result[:]
            return ((), 0)
        def stuff(result, data, position):
            result.extend(range(1000))
            result.append(result)  # a cycle through the list itself
            return ((), 1)
        self.assertEqual(ostrel.unpack("bb[c]b", "\x01\x02\x03", 0, {"c": clear}), ((3,), 3))
        values, used = ostrel.unpack("b[s]b", "\x01\x02\x03", 0, {"s": stuff})
        self.assertEqual((len(values), used), (1003, 3))
        self.assertEqual(values[-1], 3)

    def test_functions_that_return_strange_objects(self):
        class Weird(object):
            def __len__(self):
                raise RuntimeError("no length")
        for answer in (Weird(), ((), Weird()), (Weird(), 0)):
            self.assertFails(ValueError, "bad result from user function", ostrel.unpack,
                             "[f]", "", 0, {"f": lambda *a: answer})
        self.assertRaises(ValueError, ostrel.pack, "[f]", (1,), {"f": lambda v: Weird()})

    def test_recursion_to_the_limit(self):
        limit = sys.getrecursionlimit()
        sys.setrecursionlimit(400)
        try:
            def deep_unpack(result, data, position):
                return ostrel.unpack("[f]", data, position, funcs)
            funcs = {"f": deep_unpack}
            self.assertRaises(RuntimeError, ostrel.unpack, "[f]", "abc", 0, funcs)

            def deep_pack(value):
                return ostrel.pack("[f]", (value,), pfuncs)
            pfuncs = {"f": deep_pack}
            # Each level replaces the failure below it with its own message.
            self.assertFails(ValueError, "user function did not return a string",
                             ostrel.pack, "[f]", (1,), pfuncs)
        finally:
            sys.setrecursionlimit(limit)
        # The interpreter is still in order afterwards.
        self.assertEqual(ostrel.unpack("b", "\x01"), ((1,), 1))

    def test_function_raising_keyboard_interrupt_in_unpack_passes_through(self):
        def stop(*a):
            raise KeyboardInterrupt
        self.assertRaises(KeyboardInterrupt, ostrel.unpack, "[f]", "", 0, {"f": stop})


if __name__ == "__main__":
    unittest.main()
