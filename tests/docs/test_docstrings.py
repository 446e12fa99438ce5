"""The module functions' docstrings, which help() shows in the console: the
call form on the first line, then a few lines about arguments, result and
errors. (Which names each module publishes is fixed by the modules' own
tests: the docstrings add none.)"""
import pydoc
import types
import unittest

import halvern
import ostrel
import quorvel


def functions(module):
    return [(name, value) for name, value in sorted(module.__dict__.items())
            if type(value) is types.BuiltinFunctionType]


class Docstrings(unittest.TestCase):
    def test_every_function_documents_its_call_form_first(self):
        for module, count in ((ostrel, 2), (quorvel, 7), (halvern, 12)):
            found = functions(module)
            self.assertEqual(len(found), count, module.__name__)
            for name, function in found:
                doc = function.__doc__
                self.assertTrue(doc, name)
                lines = doc.split("\n")
                self.assertTrue(lines[0].startswith(name + "("), name)
                self.assertTrue("->" in doc.split("\n\n")[0], name)
                # The call form, a blank line, then the description.
                body = doc.split("\n\n", 1)[1].split("\n")
                self.assertTrue(2 <= len(body) <= 3, name)
                self.assertTrue(max([len(line) for line in lines]) <= 80, name)

    def test_help_shows_the_docstring(self):
        for function in (ostrel.unpack, quorvel.SHGetFileInfo, halvern.MAKELANGID):
            text = pydoc.plain(pydoc.render_doc(function))
            self.assertTrue(function.__doc__.split("\n")[0] in text, function.__name__)


if __name__ == "__main__":
    unittest.main()
