"""Runs the interactive examples of a reference page (a Markdown file) as
doctests: every block fenced as ```pycon is an example, run in page order
with one namespace for the whole page. A ">>>" prompt anywhere else fails
the page, so nothing that looks like an example goes unchecked.

    run_page.py PAGE.md

kestrune is looked for on PATH: the folder of KESTRUNE_PROGRAM, when it is
set, comes first."""
import doctest
import os
import sys
import unittest

FENCE = "```"
EXAMPLES = "```pycon"


class PageError(Exception):
    pass


def examples_only(text, name):
    """The page with everything but its pycon blocks blanked out, line for
    line, so doctest reports the page's own line numbers."""
    kept = []
    inside = False
    for number, line in enumerate(text.split("\n")):
        stripped = line.strip()
        if not inside and stripped == EXAMPLES:
            inside = True
            kept.append("")
        elif inside and stripped == FENCE:
            inside = False
            kept.append("")
        elif inside:
            kept.append(line)
        else:
            if ">>>" in line:
                raise PageError("%s:%d: a '>>>' prompt outside a pycon block" % (name, number + 1))
            kept.append("")
    if inside:
        raise PageError("%s: a pycon block is not closed" % name)
    return "\n".join(kept)


class PageParser(doctest.DocTestParser):
    def parse(self, string, name="<string>"):
        return doctest.DocTestParser.parse(self, examples_only(string, name), name)


def main(page):
    program = os.environ.get("KESTRUNE_PROGRAM")
    if program:
        os.environ["PATH"] = os.path.dirname(program) + os.pathsep + os.environ.get("PATH", "")
    parser = PageParser()
    if not parser.get_examples(open(page).read(), page):
        raise PageError("%s holds no examples" % page)
    suite = doctest.DocFileSuite(os.path.abspath(page), module_relative=False, parser=parser,
                                 optionflags=doctest.ELLIPSIS)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return not result.wasSuccessful()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
