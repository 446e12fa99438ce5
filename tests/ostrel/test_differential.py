"""ostrel agrees with its literal model (ostrel_model.py) on 40,000 random
cases: results, exceptions and their texts, the user-function calls and what
the functions left behind. scripts/ostrel-differential runs any number of
cases with any seed, a fresh one by default."""
import os
import unittest

import ostrel
import differential

SEED = 11
# Enough for the rarer shapes to come up (a slip in a run of two or more pad
# bytes before a value is first seen past case 4,000); under qemu, where a
# case costs ten times as much, fewer.
CASES = "QEMU_LD_PREFIX" in os.environ and 4000 or 40000


class ModuleAgreesWithModel(unittest.TestCase):
    def test_random_cases_agree(self):
        failures = differential.run_cases(ostrel, SEED, 0, CASES)
        self.assertEqual(failures, [], "\n\n".join(failures[:5]))

    def test_a_disagreement_is_seen(self):
        # The model with one rule changed stands in for a faulty module.
        class Faulty(object):
            unpack = staticmethod(differential.ostrel_model.unpack)

            @staticmethod
            def pack(*args):
                result = differential.ostrel_model.pack(*args)
                return result[::-1]
        failures = differential.run_cases(Faulty, SEED, 0, 200)
        self.assertTrue(failures)


if __name__ == "__main__":
    unittest.main()
