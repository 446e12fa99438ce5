"""The findings of the device language check and how it reports them: the
rules' codes (CODES), a finding as the walk makes it (finding, new_in,
missing, lacks), the certainty that each finding states, the line comments
that silence a code (flake8's "# noqa", "# kestrune: ignore[CODE]"), the
sorted findings that a check returns (reported) and the line printed for
each (format_finding).
"""

from lib2to3.pgen2 import token

from kestshell import terminal_safe

from kestversions import NEW_IN

# The rules, by the code that each finding starts with and that a line
# comment names to silence it (# noqa: K301, # kestrune: ignore[K301]).
CODES = {
    "K101": "syntax that the device's Python 2.2 cannot parse",
    "K102": "syntax that came after 2.2",
    "K103": "a generator as 2.2 forbids it",
    "K104": "a __future__ feature that 2.2 lacks",
    "K201": "a literal whose value differs on the device",
    "K202": "a left shift whose value differs on the device",
    "K301": "a built-in name that came after 2.2",
    "K302": "a module that the device lacks",
    "K303": "an attribute of a module that the device lacks, or a name that its star "
            "import binds here only",
    "K401": "a method or attribute of a built-in type that came after 2.2",
    "K402": "a keyword argument that came after 2.2",
    "K403": "an argument form that came after 2.2",
    "K404": "a substring test",
    "K501": "a string exception: the device runs it, this desktop's 2.7 cannot",
    "K502": "'with' or 'as' as a name: the device runs it, this desktop's 2.7 cannot",
}
# How a finding says whether it holds whatever the values are (syntax, a
# name, a literal's method) or rests on the type it takes a value to have.
CERTAINTY = {True: "certain", False: "rests on a type the check cannot be sure of"}
# Said of what the device runs and no run without the profile can.
DEVICE_ONLY = "runs on the device; this desktop's 2.7 cannot run it: use --device"


def format_finding(path, finding):
    """The finding as the line to print: path:line:column: message, made
    safe for a terminal (a control character in the path or in quoted source
    text shows in caret form)."""
    return terminal_safe("%s:%d:%d: %s" % ((path,) + tuple(finding)))


def finding(start, code, text, end=None, certain=True):
    """A finding as the walk makes it: (start, end, code, text, certain),
    end being where the construct's tokens end when the 2.2 parser may
    stop there; certain tells a finding of what 2.2 cannot run whatever the
    types (syntax, a name, a literal) from one that rests on the type the
    check takes a value to have."""
    return (start, end or start, code, text, certain)


def new_in(start, construct, version, end=None, code="K102", certain=True):
    """A finding of a construct that came with a later version."""
    return missing(start, construct, "new in %s" % version, end, code, certain)


def missing(start, construct, reason, end=None, code="K102", certain=True):
    """A finding of what the device lacks, with device_reason's text."""
    return finding(start, code, "%s: the device's Python 2.2 has none (%s)" % (construct, reason),
                    end, certain)


def lacks(start, construct, end=None, code="K102", certain=True):
    return new_in(start, construct, NEW_IN["syntax"][construct], end, code, certain)


def unparsable(start, what):
    return finding(start, "K101", "syntax error at %s: the device's Python 2.2 cannot parse it"
                    % what)


def describe(type, value):
    """A token as a finding names it."""
    if type == token.NEWLINE:
        return "the end of the line"
    if type == token.ENDMARKER:
        return "the end of the file"
    if type in (token.INDENT, token.DEDENT):
        return "the indentation"
    value = value.split("\n")[0]
    if len(value) > 20:
        value = value[:20] + "..."
    return repr(value)


# The line comments that silence findings: flake8's "# noqa" (every code)
# and "# noqa: K301, K404", and "# kestrune: ignore[K301, K404]".
_SILENCERS = None


def silenced(comment, code):
    """Whether a line's comment silences the finding of that code."""
    global _SILENCERS
    if comment is None:
        return False
    if _SILENCERS is None:
        import re
        codes = r"[A-Za-z][0-9]+(?:[,\s]+[A-Za-z][0-9]+)*"
        _SILENCERS = (re.compile(r"#\s*noqa(?::\s?(%s))?" % codes, re.I),
                      re.compile(r"#\s*kestrune:\s*ignore(?:\[\s*(%s)\s*\])?" % codes, re.I))
    for pattern in _SILENCERS:
        match = pattern.search(comment)
        if match is not None:
            if match.group(1) is None:
                return True
            named = match.group(1).replace(",", " ").upper().split()
            if code in named:
                return True
    return False


def coding_problem(text):
    """A finding where a coding declaration names an encoding that the
    desktop's runtime cannot read the file in (an unknown codec, a codec
    that does not give text, one in which the declaration itself does not
    read back as written): every run here refuses the file with a
    SyntaxError, though 2.2 reads the line as a comment."""
    import codecs
    import re
    lines = text.split("\n", 2)[:2]
    for number in range(len(lines)):
        line = lines[number]
        match = re.match(r"[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)", line)
        if match is None:
            if line.strip() and not line.lstrip().startswith("#"):
                return None  # only the first two lines may declare it
            continue
        name = match.group(1)
        problem = None
        try:
            codecs.lookup(name)
        except LookupError:
            problem = "encoding problem: %s" % name
        else:
            try:
                decoded = line.decode(name)
            except Exception, e:  # any codec's own failure
                problem = "encoding problem: %s (%s)" % (name, e)
            else:
                if not isinstance(decoded, unicode) or decoded != line.decode("latin-1"):
                    problem = "encoding problem: %s (the declaration does not read as written)" \
                        % name
        if problem is None:
            return None
        return finding((number + 1, 0), "K101", "syntax error: %s: every run on this desktop "
                        "refuses the file (the device reads the line as a comment)" % problem)
    return None


def reported(found, comments):
    """The findings of a check as it returns them: each (line, column,
    message) with columns from 1 and the message starting with the code and
    ending with the certainty, sorted by position, once each, a finding whose
    line has a comment (comments, by line) that silences its code left out."""
    findings = []
    for start, end, code, message, certain in set(found):
        if not silenced(comments.get(start[0]), code):
            findings.append((start[0], start[1] + 1, code, message, certain))
    findings.sort()
    return [(line, column, "%s %s [%s]" % (code, message, CERTAINTY[certain]))
            for line, column, code, message, certain in findings]
