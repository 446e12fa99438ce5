"""Runs the shell sessions of a Markdown page: every block fenced as
```console holds "$ command" lines, each followed by the output it prints
(stdout and stderr as one stream; "..." stands for text that varies, as
doctest's ELLIPSIS). The commands of a page run in page order in one bash,
so a variable or a folder change carries over to the next block; a block
that shows "$ echo $?" checks the status of the command before it, and a
command that fails with no "$ echo $?" after it fails the page. Blocks
fenced otherwise (```sh) are shown, not run.

    run_console.py PAGE.md ...

The commands run as a newcomer's would after a build, in a temporary
folder that is also the home and XDG folders, holding a copy of the
repository's scripts/examples/: kestrune first on PATH (the folder of
KESTRUNE_PROGRAM, when it is set), standard input empty, message boxes
written to stderr (KESTRUNE_DISPLAY=none), no other setting."""
import doctest
import os
import shutil
import subprocess
import sys
import tempfile

FENCE = "```"
SESSION = "```console"
PROMPT = "$ "
STATUS = "echo $?"
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "examples")

# After each command, its status between two NULs, then the status given
# back to the shell, so that a following "echo $?" sees the command's own.
AFTER = "__kestrune_status=$?; printf '\\0%d\\0' \"$__kestrune_status\"; (exit \"$__kestrune_status\")\n"


class PageError(Exception):
    pass


def sessions(text, name):
    """The page's commands in order, as [line number, command, expected
    output lines] lists."""
    commands = []
    inside = False
    current = None
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        if not inside:
            inside = stripped == SESSION
            current = None
        elif stripped == FENCE:
            inside = False
        elif line.startswith(PROMPT):
            current = [number, line[len(PROMPT):], []]
            commands.append(current)
        elif current is None:
            raise PageError("%s:%d: a console block must start with a '$ ' command" % (name, number))
        else:
            current[2].append(line)
    if inside:
        raise PageError("%s: a console block is not closed" % name)
    if not commands:
        raise PageError("%s holds no console block" % name)
    return commands


def settings(folder):
    env = dict(os.environ)
    for name in ("PYTHONHOME", "PYTHONPATH", "BASH_ENV", "ENV", "CDPATH", "DISPLAY",
                 "WAYLAND_DISPLAY", "KESTRUNE_ANSWERS", "KESTRUNE_TRANSCRIPT", "KESTRUNE_CHECK",
                 "KESTRUNE_SCALE"):
        env.pop(name, None)
    env["HOME"] = folder
    for name, below in (("XDG_DATA_HOME", ".local/share"), ("XDG_CONFIG_HOME", ".config"),
                        ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        env[name] = os.path.join(folder, below)
    env["KESTRUNE_DISPLAY"] = "none"
    env["LC_ALL"] = "C"
    program = os.environ.get("KESTRUNE_PROGRAM")
    if program:
        env["PATH"] = os.path.dirname(os.path.abspath(program)) + os.pathsep + env.get("PATH", "")
    return env


def normalized(text):
    """Output as the page writes it: no blanks at line ends, no blank lines
    at the end, one newline after the last line."""
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return "".join(line + "\n" for line in lines)


def run(commands, folder):
    """Each command's (output, status), run in one bash in the folder."""
    script = "".join(command + "\n" + AFTER for number, command, expected in commands)
    devnull = open(os.devnull, "rb")
    try:
        child = subprocess.Popen(["bash", "-c", script], cwd=folder, env=settings(folder),
                                 stdin=devnull, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = child.communicate()[0]
    finally:
        devnull.close()
    pieces = out.split("\0")
    results = []
    for index in range(0, len(pieces) - 1, 2):
        results.append((pieces[index], int(pieces[index + 1])))
    return results, pieces[-1]


def failures(page):
    """The page's failures, as texts that name its lines; none when every
    command printed what the page shows."""
    commands = sessions(open(page).read(), page)
    folder = tempfile.mkdtemp()
    try:
        shutil.copytree(EXAMPLES, os.path.join(folder, "scripts", "examples"))
        results, rest = run(commands, folder)
    finally:
        shutil.rmtree(folder)
    checker = doctest.OutputChecker()
    found = []
    for index, (number, command, expected) in enumerate(commands):
        where = "%s:%d: $ %s\n" % (page, number, command)
        if index >= len(results):
            found.append(where + "never ran: the shell ended before it, saying:\n" + rest)
            break
        got, status = results[index]
        example = doctest.Example(command, normalized("\n".join(expected)))
        if not checker.check_output(example.want, normalized(got), doctest.ELLIPSIS):
            found.append(where + checker.output_difference(example, normalized(got), doctest.ELLIPSIS))
        shows_status = index + 1 < len(commands) and commands[index + 1][1].strip() == STATUS
        if status and not shows_status:
            found.append(where + "ended with status %d, and no '$ %s' follows it\n" % (status, STATUS))
    return found


def main(pages):
    found = []
    for page in pages:
        try:
            found.extend(failures(page))
        except PageError as error:
            found.append(str(error) + "\n")
    for failure in found:
        sys.stdout.write(failure + "\n")
    sys.stdout.write("%d page(s): %s\n" % (len(pages), "%d failure(s)" % len(found) if found else "ok"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
