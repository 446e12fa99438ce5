"""kestshell's command line: the usage, the options that name what runs and
the run options before them, read from sys.argv; and the console, which
runs when nothing is named. kestshellrun runs what the options name. Written
in the language of the device's Python 2.2, as kestshell is."""
import os
import sys

from kestshell import DEVICE_PYTHON, VERSION, Options, end_process, exit_status, inspecting, \
    run_path, warning

USAGE = """\
usage: kestrune [/shell] SCRIPT.py [ARG ...]
       kestrune [OPTION ...] SCRIPT.py | FOLDER | ZIPFILE [ARG ...]
       kestrune [OPTION ...] -c COMMAND [ARG ...]
       kestrune [OPTION ...] -m MODULE [ARG ...]
       kestrune [OPTION ...] - [ARG ...]
       kestrune --check PATH ...
       kestrune --explain FORMAT ...
       kestrune [-h | --help | -V | --version]

  SCRIPT.py [ARG ...]    run the script with sys.argv [SCRIPT.py, ARG ...];
                         an uncaught exception shows the error report
  FOLDER, ZIPFILE        run the __main__.py that the folder or zip file
                         holds, with sys.argv [FOLDER, ARG ...]
  -c COMMAND             run the text COMMAND, with sys.argv ['-c', ARG ...]
  -m MODULE              run the module MODULE of sys.path as the script
  -                      run the script read from standard input
  --check PATH ...       report every construct of the files (of a folder:
                         the .py files below it) that the device's Python
                         %s cannot run (status 0: none, 1: findings, 2: a
                         file could not be read)
  --explain FORMAT ...   show the layout of each ostrel format: offsets,
                         sizes, values, and what a struct user would misread
  -h, --help             show this text
  -V, --version          show the versions of Kestrune and of its runtime
  --                     the next argument is the script, even if it
                         starts with '-'
Options, before what runs, in any order (they combine):
  --debug                run it under the runtime's debugger, pdb (which
                         reads its commands from the terminal when the
                         script comes from standard input)
  --device               run it as the device's Python %s runs it, with
                         the device profile (KESTRUNE_PROFILE=device)
python2.7's own options, before what runs, with python's meaning (they
combine as python's do, a value joined or after a blank):
  -3                     warn about what Python 3 removes
  -b                     warn about str(bytearray) and its kind
  -B                     write no .pyc files of imported modules
  -d                     the parser's debugging output (a debug runtime's)
  -E                     ignore the PYTHON* settings (PYTHONPATH, ...)
  -i                     the console after the run, in the script's namespace
  -O                     optimise: no assertions (twice: no docstrings)
  -Q ARG                 division: old, warn, warnall or new
  -R                     randomise the hashes of str and friends
  -s                     leave the user's site folder off sys.path
  -S                     do not import site
  -t                     warn about inconsistent tabs (twice: refuse them)
  -u                     unbuffered standard streams
  -v                     trace imports (twice: every file tried)
  -V                     as --version
  -W ARG                 a warning filter, as PYTHONWARNINGS
  -x                     taken; the script is read whole, as on the device
With no argument, a Python console starts on a terminal (Ctrl-D or exit()
ends it); when standard input is no terminal, the script read from it runs
(so it does after options alone).
Host settings (KESTRUNE_DISPLAY, KESTRUNE_ANSWERS, KESTRUNE_TRANSCRIPT,
KESTRUNE_CHECK, ...) are described in %%s.
""" % (DEVICE_PYTHON, DEVICE_PYTHON)

def documentation():
    """Where kestrune's reference is: the manual page and the installed
    documentation folder for an installed kestrune (<prefix>/lib/kestrune/
    modules holds this module, <prefix>/share/doc/kestrune the pages),
    docs/ in the source tree otherwise."""
    here = os.path.dirname(os.path.abspath(__file__))
    prefix = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    folder = os.path.join(prefix, "share", "doc", "kestrune")
    if os.path.basename(here) == "modules" and os.path.isfile(os.path.join(folder, "kestrune.md")):
        return "man kestrune and %s" % os.path.join(folder, "kestrune.md")
    return "kestrune's reference, docs/kestrune.md"


def usage_text():
    return USAGE % documentation()


def banner():
    return ("Kestrune %s shell (Python %s; scripts for the device's Python %s)\n"
            "sys.argv is %r; end with Ctrl-D or exit()."
            % (VERSION, sys.version.split()[0], DEVICE_PYTHON, sys.argv))


def version_text():
    return ("Kestrune %s\n"
            "runtime: Python %s\n"
            "device language: Python %s\n"
            % (VERSION, sys.version.split()[0], DEVICE_PYTHON))

def usage_error(message):
    """An unknown option or a missing argument: two lines on stderr, the
    message and where the usage is, status 2, no dialog."""
    warning(message)
    sys.stderr.write("Try 'kestrune -h' for more information.\n")
    end_process(2)

# The options that change how the script runs rather than what runs: taken
# before it in any order and any number, as python takes its own.
RUN_OPTIONS = (
    ("--debug", "debug"),
    ("--device", "device"),
)

def check_files(paths):
    import kestcheck
    status = kestcheck.main(paths)
    if status != 0:
        end_process(status)


def explain_formats(formats):
    """--explain FORMAT ...: each format in turn, a blank line between
    them; the status is 1 when any is refused."""
    import kestexplain
    status = 0
    for index in range(len(formats)):
        if index:
            sys.stdout.write("\n")
        status = max(status, kestexplain.main(formats[index], sys.stdout, sys.stderr))
    end_process(status)

def tab_completer(namespace, readline):
    """Tab completes names and attributes; on a line that holds only blanks
    it indents, as a console user expects. readline is the module, which
    the runtime may lack."""
    import rlcompleter
    try:
        names = rlcompleter.Completer(namespace)
    except TypeError:
        names = rlcompleter.Completer()

    def complete(text, state):
        if not readline.get_line_buffer().strip():
            if state == 0:
                return "\t"
            return None
        return names.complete(text, state)
    return complete


def console(namespace=None, greeting=""):
    """The console on standard input; `namespace` that of -i's script, else
    a fresh one, greeted with the banner."""
    if namespace is None:
        namespace = {"__name__": "__console__", "__doc__": None, "sys": sys}
        greeting = banner()
    try:
        import readline  # line editing and history, where the runtime has it
        readline.set_completer(tab_completer(namespace, readline))
        readline.parse_and_bind("tab: complete")
    except ImportError:
        pass
    import code
    console = code.InteractiveConsole(namespace)
    if not sys.stdin.isatty():
        # As python's own console: the prompts on stderr, the lines read
        # from standard input.
        def read_line(prompt=""):
            sys.stderr.write(prompt)
            line = sys.stdin.readline()
            if not line:
                raise EOFError
            return line.rstrip("\n")
        console.raw_input = read_line
    if not greeting:
        # Greeted with nothing, as python -i greets: the console's empty
        # banner line is left out.
        write = console.write

        def first_write(data):
            console.write = write
            if data != "\n":
                write(data)
        console.write = first_write
    try:
        console.interact(greeting)
    except SystemExit:
        # exit(), quit() and sys.exit(n) end the console, and the run with
        # their status, not with the error report.
        end_process(exit_status(sys.exc_info()[1].code))


def runs():
    """kestshellrun, imported when a run needs it: a script's path, the
    usage and the version do not."""
    import kestshellrun
    return kestshellrun


def shell(argv, options=None):
    """No script named: the console on a terminal, else the script that
    standard input holds, as python does."""
    if sys.stdin.isatty():
        console()
    else:
        runs().run_standard_input(argv, options or Options())


def show_usage(args):
    sys.stdout.write(usage_text())


def show_version(args):
    sys.stdout.write(version_text())

# The options that name what runs: the word, how many arguments it needs at
# least, the usage error without them, whether it takes the run options
# before it, and what it runs with the arguments after it and the options.
OPTIONS = (
    ("-h", 0, None, 1, lambda args, options: show_usage(args)),
    ("--help", 0, None, 1, lambda args, options: show_usage(args)),
    ("--version", 0, None, 1, lambda args, options: show_version(args)),
    ("-V", 0, None, 1, lambda args, options: show_version(args)),
    ("--check", 1, "--check needs at least one file or folder", 0,
     lambda args, options: check_files(args)),
    ("--explain", 1, "--explain needs a format", 0, lambda args, options: explain_formats(args)),
    ("-c", 1, "-c needs a command", 1,
     lambda args, options: runs().run_command(args[0], args[1:], options)),
    ("-m", 1, "-m needs a module", 1,
     lambda args, options: runs().run_module(args[0], args[1:], options)),
    ("-", 0, None, 1, lambda args, options: runs().run_standard_input(["-"] + args, options)),
    ("--", 1, "-- needs a script", 1, lambda args, options: run_path(args[0], args[1:], options)),
)


def take_run_options(args, options):
    """Takes the run options (RUN_OPTIONS) from the front of `args` into
    `options`; returns the words they were and the arguments after them."""
    taken = []
    while args:
        for word, name in RUN_OPTIONS:
            if args[0] == word:
                setattr(options, name, 1)
                break
        else:
            break
        taken.append(args[0])
        args = args[1:]
    return taken, args

def dispatch(args):
    """Does what the command line's arguments (sys.argv[1:]) ask."""
    if not args or args == ["/shell"]:
        # "/shell" without a script also reaches the shell.
        shell(sys.argv)
        return
    options = Options()
    taken, args = take_run_options(args, options)
    if not args:
        # As python: with standard input not a terminal, the script it holds.
        if sys.stdin.isatty():
            usage_error("%s needs a script" % taken[0])
        shell([""], options)
        return
    args = split_long_value(args)
    first = args[0]
    for option, needed, missing, runs, action in OPTIONS:
        if first == option:
            if taken and not runs:
                usage_error("%s does not combine with %s" % (option, taken[0]))
            if len(args) - 1 < needed:
                usage_error(missing)
            run_inspected(action, args[1:], options, runs)
            return
    if first[:1] == "-":
        usage_error("unknown option '%s'" % first)
    run_inspected(lambda args, options: run_path(args[0], args[1:], options), args, options, 1)


def split_long_value(args):
    """--NAME=VALUE, for a long option of ours that takes a value (--check,
    --explain), is --NAME VALUE; a run option or one that takes none
    refuses a value."""
    first = args[0]
    if first[:2] != "--" or "=" not in first:
        return args
    name, value = first.split("=", 1)
    for option, needed, missing, runs, action in OPTIONS:
        if option == name and needed and option != "--":
            return [name, value] + args[1:]
        if option == name:
            break
    else:
        if name not in [word for word, attribute in RUN_OPTIONS]:
            usage_error("unknown option '%s'" % name)
    usage_error("%s takes no value" % name)

def run_inspected(action, args, options, runs):
    """Does what the option asks; under -i, what runs is followed by the
    console in the script's namespace however it ended (its traceback
    printed), and the run ends as the console does, as python -i ends."""
    if not (runs and inspecting()):
        action(args, options)
        return
    try:
        action(args, options)
    except KeyboardInterrupt:
        raise
    except:
        # A failure before any of the script's code ran (a script that
        # cannot be opened) ends the run, as python -i ends it.
        value = sys.exc_info()[1]
        if value is getattr(sys, "last_value", None) and getattr(sys, "last_traceback", 1) is None:
            raise
    import __main__
    console(__main__.__dict__, "")
