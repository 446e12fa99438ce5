"""The shell module of kestrune: its command line and its Python console.

kestrune imports this module and calls main() whenever it is started without
the option /shell; sys.argv then holds an empty entry followed by every
argument of the command line. The command line keeps python's habits:

    kestrune                          a Python console on a terminal; with
                                      standard input not a terminal, the
                                      script read from it runs
    kestrune SCRIPT.py [ARG ...]      runs the script as /shell does
    kestrune FOLDER|ZIPFILE [ARG ...] runs the __main__.py it holds
    kestrune -c COMMAND [ARG ...]     runs the text COMMAND
    kestrune -m MODULE [ARG ...]      runs a module of sys.path as a script
    kestrune - [ARG ...]              runs the script on standard input
    kestrune --debug ...              any of the forms above under pdb
    kestrune --device ...             any of them with the device profile
    kestrune --check PATH ...         the device language check
    kestrune --explain FORMAT         the layout of an ostrel format
    kestrune --help, kestrune --version

The two run options come before what runs, in any order and together,
as python's own options do. python's own options (-u, -O, -W ARG, ...)
stand among them; the launcher takes them from its command line before the
runtime starts, so this module sees only what they leave (and -h or -V for
the help and the version), and -i as sys.flags.inspect. Whatever runs here runs as a /shell script
does: its uncaught exception is printed on stderr and raised again for the
error report (which shows the traceback as printed: sys.last_traceback,
from the script's first frame on), and its SystemExit ends the process
with its status. The console reads lines from the terminal until the
user ends it (Ctrl-D or exit()). This module runs on the device too, so it is
written in the language of the device's Python 2.2; the check, the explainer
and the debugger's extras are the desktop build's alone.
"""
import os
import sys

VERSION = "0.8.0"
# The language level of the device's runtime, which scripts are written for.
DEVICE_PYTHON = "2.2"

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


def exit_status(code):
    """The process status for a SystemExit code, as the runtime takes it: None
    is 0, an integer is itself, anything else is printed to stderr and is 1."""
    if code is None:
        return 0
    if isinstance(code, int):
        return code
    sys.stderr.write(str(code) + "\n")
    return 1


def end_process(status):
    """Ends the process with `status` as the runtime's own exit does: other
    threads joined, exit handlers run, the streams flushed. kestrune shows
    its error report for anything that leaves main() raising, SystemExit
    included, so the shell ends the process itself."""
    threading = sys.modules.get("threading")
    if threading is not None and hasattr(threading, "_shutdown"):
        threading._shutdown()
    exitfunc = getattr(sys, "exitfunc", None)
    if exitfunc is not None:
        del sys.exitfunc
        try:
            exitfunc()
        except SystemExit:
            pass
        except:
            sys.stderr.write("Error in sys.exitfunc:\n")
            import traceback
            traceback.print_exc()
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (IOError, ValueError):
            pass
    os._exit(status)


_unsafe = None


def _caret(match):
    c = match.group()
    if len(c) == 2:
        return "?"  # a C1 control, U+0080 to U+009F in UTF-8
    if c == "\x7f":
        return "^?"
    return "^" + chr(ord(c) + 0x40)


def terminal_safe(text):
    """The text made harmless for a terminal, as kestrune's boxes and
    warnings show it, for one line: tabs stay; every other control character
    (line ends and escape sequences included) is shown in caret form ("^[")
    or, for a C1 control, as "?": U+0080 to U+009F, and a raw byte 0x80 to
    0x9F outside any UTF-8 character (0x9B is CSI to an 8-bit terminal)."""
    global _unsafe
    if _unsafe is None:
        import re
        # A well-formed UTF-8 character of two or more bytes is matched
        # whole, so its continuation bytes are never taken for C1 bytes.
        _unsafe = re.compile("[\x00-\x08\x0a-\x1f\x7f]|\xc2[\x80-\x9f]"
                             "|(?P<utf8>[\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf]"
                             "|[\xe1-\xec\xee\xef][\x80-\xbf]{2}|\xed[\x80-\x9f][\x80-\xbf]"
                             "|\xf0[\x90-\xbf][\x80-\xbf]{2}|[\xf1-\xf3][\x80-\xbf]{3}"
                             "|\xf4[\x80-\x8f][\x80-\xbf]{2})|[\x80-\x9f]")
    if isinstance(text, unicode):
        text = text.encode("utf-8")

    def shown(match):
        if match.group("utf8") is not None:
            return match.group()
        if len(match.group()) == 1 and match.group() >= "\x80":
            return "?"
        return _caret(match)
    return _unsafe.sub(shown, text)


def warning(text, stream=None):
    """Writes "kestrune: TEXT" as one line to `stream` (stderr), through
    terminal_safe: paths and options that come from the user cannot reach the
    terminal as escape sequences."""
    if stream is None:
        stream = sys.stderr
    stream.write("kestrune: %s\n" % terminal_safe(text))


def usage_error(message):
    """An unknown option or a missing argument: two lines on stderr, the
    message and where the usage is, status 2, no dialog."""
    warning(message)
    sys.stderr.write("Try 'kestrune -h' for more information.\n")
    end_process(2)


def program_path():
    """The path of the running kestrune, or None where it cannot be known."""
    try:
        return os.readlink("/proc/self/exe")
    except (AttributeError, OSError):
        return None


def cannot_run(path, reason):
    """A path that names nothing runnable: one line on stderr, status 2."""
    warning("cannot run '%s': %s" % (path, reason))
    end_process(2)


def prepare_main(argv, path0, file_name=None):
    """Sets sys.argv and sys.path[0] as python sets them for a script, and
    gives it a fresh __main__ namespace (with __file__ when it has a file)."""
    import __main__
    sys.argv = list(argv)
    sys.path[0] = path0
    __main__.__dict__.clear()
    __main__.__dict__.update({"__name__": "__main__", "__doc__": None,
                              "__builtins__": __builtins__})
    if file_name is not None:
        __main__.__dict__["__file__"] = file_name
    return __main__.__dict__


class Options:
    """How the script runs, as the options before it ask: `debug` under
    pdb, `device` with the device profile (also asked by the host setting
    KESTRUNE_PROFILE=device). `commands` is the stream pdb reads its
    commands from, None for standard input."""

    def __init__(self):
        self.debug = 0
        self.device = 0
        self.commands = None


# The options that change how the script runs rather than what runs: taken
# before it in any order and any number, as python takes its own.
RUN_OPTIONS = (
    ("--debug", "debug"),
    ("--device", "device"),
)


def profile_setting():
    """Whether the host setting KESTRUNE_PROFILE asks for the device
    profile; a value that is not one of its words warns, as the launcher
    warns."""
    setting = os.environ.get("KESTRUNE_PROFILE", "")
    if setting in ("", "desktop"):
        return 0
    if setting == "device":
        return 1
    warning("KESTRUNE_PROFILE='%s' is not one of desktop, device; using desktop" % setting)
    return 0


def start_profile(options, script=None):
    """Turns the device profile (kestprofile's guards and import hook) on
    for a run in this process when --device or KESTRUNE_PROFILE asks;
    afterwards options.device tells whether it is on."""
    options.device = options.device or profile_setting()
    if options.device:
        import kestprofile
        kestprofile.install(script)


def compile_source(text, name, options):
    """The code of the script's text (a file's, -c's, standard input's),
    compiled under the device profile when the run has it. Text that does
    not compile (a SyntaxError, a NUL byte's TypeError) is the script's
    failure, reported as a script's is, without a frame of ours."""
    try:
        if options.device:
            import kestprofile
            return kestprofile.compile_module(text, name)
        # Compiled from the bytes, as the device reads them: a string
        # literal keeps them.
        return compile(text, name, "exec")
    except (SyntaxError, TypeError, ValueError, MemoryError, OverflowError):
        fail_as_script()


def fail_as_script():
    """Reports the exception being handled as the script's failure: printed
    from the script's first frame on (none when it failed before any of its
    code ran), kept for the error report, and raised again."""
    kind, value, traceback = report_failure()
    raise kind, value, traceback


def new_debugger(options, main_file):
    """A pdb that stops at the first line of `main_file` (a path, or a
    name such as "<string>"), as pdb's own command line does."""
    import pdb
    if options.commands is None:
        debugger = pdb.Pdb()
    else:
        debugger = pdb.Pdb(stdin=options.commands)
        # Else it reads standard input all the same.
        debugger.use_rawinput = 0
    debugger._wait_for_mainpyfile = 1
    debugger.mainpyfile = debugger.canonic(main_file)
    debugger._user_requested_quit = 0
    # "continue" without breakpoints ends the tracing and takes the frames'
    # trace functions away; handing one back would put it on the frame
    # again, whose line number then stays where the debugger stopped, in a
    # failure's traceback too.
    dispatch, go_on, tracing = debugger.trace_dispatch, debugger.set_continue, [1]

    def set_continue():
        go_on()
        if not debugger.breaks:
            tracing[0] = 0

    def trace_dispatch(frame, event, arg):
        result = dispatch(frame, event, arg)
        if not tracing[0]:
            return None
        return result
    debugger.set_continue = set_continue
    debugger.trace_dispatch = trace_dispatch
    return debugger


def remember_source(name, text):
    """Lets the debugger list a script's text that is no file (-c, standard
    input) under its name."""
    import linecache
    linecache.cache[name] = (len(text), None, text.splitlines(1), name)


def terminal_commands():
    """The terminal, for the commands of a debugger whose script comes from
    standard input; none there ends the run with one line, status 2."""
    try:
        return open("/dev/tty", "r")
    except IOError:
        warning("--debug reads its commands from the terminal when the script comes from "
                "standard input, and there is none")
        end_process(2)


def script_folder(path):
    return os.path.dirname(os.path.realpath(path))


# The modules whose frames lead to the script's own: the module runner and
# its finder, the debugger, the device profile and its import hook.
MACHINERY = ("runpy", "pkgutil", "bdb", "pdb", "kestsource", "kestprofile")


def own_frame(frame):
    """True for a frame of the shell itself or of the machinery that runs
    the script, which no user of the script needs to see."""
    return frame.f_globals is globals() or frame.f_globals.get("__name__") in MACHINERY


def script_frames(traceback, path=None):
    """The traceback from the script's first frame on: the shell's, the
    module runner's and the debugger's own frames are left out of what the
    user is shown, and so are the device profile's and its import hook's
    after it (where the launcher can take them out). With `path`, the
    script's first frame is the first of that file; without it, the first
    that is not the machinery's."""
    if path is not None:
        canonical = os.path.realpath(path)
    while traceback is not None:
        frame = traceback.tb_frame
        if path is None:
            if not own_frame(frame):
                break
        else:
            name = frame.f_code.co_filename
            if name == path or os.path.realpath(name) == canonical:
                break
        traceback = traceback.tb_next
    launcher = sys.modules.get("_kestrune")
    if traceback is not None and launcher is not None:
        traceback = launcher.trim_traceback(traceback)
    return traceback


def report_on_terminal():
    """Whether the error report is drawn on the terminal that stderr is,
    which then shows the traceback without its printed copy above it."""
    launcher = sys.modules.get("_kestrune")
    return launcher is not None and launcher.report_on_terminal()


def report_failure(path=None, shown=0):
    """Prints the exception being handled as the runtime prints an uncaught
    one, from the script's first frame on, and keeps what was printed in
    sys.last_type, sys.last_value and sys.last_traceback, as the runtime
    does: the error report shows that same traceback. It is not printed
    where the report on stderr's terminal shows it, unless `shown` (the
    debugger or the console follows). Returns the triple."""
    kind, value, traceback = sys.exc_info()
    traceback = script_frames(traceback, path)
    sys.last_type, sys.last_value, sys.last_traceback = kind, value, traceback
    # A write to a pipe whose reader went ends the run quietly.
    if not broken_pipe(value) and (shown or not report_on_terminal()):
        sys.excepthook(kind, value, traceback)
    return kind, value, traceback


def run_code(code, namespace, options, main_file):
    """Runs the script's code object in its namespace, under pdb when the
    run asks (stopping at the first line of `main_file`). Its SystemExit
    ends the process with its status; any other exception is printed as the
    runtime prints it (and recorded as printed, in sys.last_value) and
    raised again for the report, but for a closed pipe, which is not
    printed. Under pdb the user looks at the failure where it happened
    before the report, as pdb's own command line does; Ctrl-C's
    KeyboardInterrupt ends the run at once."""
    debugger = None
    try:
        if options.debug:
            debugger = new_debugger(options, main_file)
            debugger.run(code, namespace, namespace)
        else:
            exec code in namespace
    except SystemExit:
        if not inspecting():
            end_process(exit_status(sys.exc_info()[1].code))
        report_failure(shown=1)
        raise
    except:
        kind, value, traceback = report_failure(shown=debugger is not None)
        if debugger is not None and not isinstance(value, KeyboardInterrupt):
            print "Uncaught exception. Entering post mortem debugging"
            debugger.reset()
            debugger.interaction(None, traceback or sys.exc_info()[2])
        raise kind, value, traceback


def run_text(text, name, namespace, options):
    """Compiles and runs a script's text that is no file (-c, standard
    input), checked as KESTRUNE_CHECK asks."""
    check_text(text, name)
    start_profile(options)
    if options.debug:
        remember_source(name, text)
    run_code(compile_source(text, name, options), namespace, options, name)


def check_setting():
    """The host setting KESTRUNE_CHECK: "off" (also unset or empty, and
    under the device profile alike: the profile refuses nothing before a
    run), "warn" or "error"; another value warns and is "off"."""
    setting = os.environ.get("KESTRUNE_CHECK", "")
    if setting in ("", "off"):
        return "off"
    if setting not in ("warn", "error"):
        warning("KESTRUNE_CHECK='%s' is not one of off, warn, error; using off" % setting)
        return "off"
    return setting


def check_text(text, name, path=None):
    """The device language check of a script's text before it runs here, as
    the host setting KESTRUNE_CHECK asks, as a /shell run checks a file:
    "warn" prints the findings, "error" also refuses to run (status 1).
    `path` is the script's file, whose folder holds its own modules."""
    setting = check_setting()
    if setting == "off":
        return
    import kestcheck
    try:
        findings = kestcheck.check_source(text, path)
    except kestcheck.Refused, e:  # nested too deeply: the run says how
        warning("cannot check '%s': %s" % (name, e))
        return
    for finding in findings:
        sys.stderr.write(kestcheck.format_finding(name, finding) + "\n")
    if findings and setting == "error":
        warning("'%s' not run: it uses what the device's Python 2.2 cannot run (KESTRUNE_CHECK=error)"
                % name)
        end_process(1)


def run_command(command, args, options):
    """-c COMMAND: sys.argv ['-c', ARG ...], sys.path[0] '', as python."""
    run_text(command, "<string>", prepare_main(["-c"] + args, ""), options)


# The most script text taken from standard input: far more than any device
# script, and bounded, so an endless input (/dev/zero) is refused instead of
# filling memory.
STDIN_LIMIT = 64 * 1024 * 1024


def read_standard_input():
    """The script text on standard input, read to its end. Input that
    cannot be read (closed, open only for writing, a folder), that holds
    more than STDIN_LIMIT bytes, or that memory cannot hold, ends the run
    with one line, status 2."""
    chunks, size = [], 0
    try:
        while size <= STDIN_LIMIT:
            chunk = sys.stdin.read(1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
            size = size + len(chunk)
        if size > STDIN_LIMIT:
            warning("cannot run the script on standard input: it holds more than %d MiB"
                    % (STDIN_LIMIT >> 20))
            end_process(2)
        return "".join(chunks)
    except IOError:
        warning("cannot read standard input: %s" % sys.exc_info()[1].strerror)
    except MemoryError:
        del chunks[:]
        warning("cannot read standard input: not enough memory")
    end_process(2)


def run_standard_input(argv, options):
    """The script on standard input, read to its end, then run. Under
    --debug, pdb's commands then come from the terminal."""
    if options.debug:
        options.commands = terminal_commands()
    namespace = prepare_main(argv, "")
    run_text(read_standard_input(), "<stdin>", namespace, options)


def module_source(loader, name):
    """The source of a module the runner found, or None where its loader
    has none (a compiled file) or cannot read it."""
    try:
        return loader.get_source(name)
    except (AttributeError, ImportError, EnvironmentError):
        return None


def runner_file_name(file_name):
    """A module's file as the runtime's module runner names it, under the
    real path of its folder (the device profile's import hook names it
    under the folder as sys.path gives it); a zip file's member as it is."""
    if not os.path.isfile(file_name):
        return file_name
    folder, name = os.path.split(file_name)
    return os.path.join(os.path.realpath(folder or os.curdir), name)


def run_main_module(name, argv, path0, refusal, argv0_is_file, options):
    """Runs the module `name` found on sys.path as the script, as python's
    -m and its runs of folders and zip files do (through the runtime's
    module runner; sys.argv[0] becomes the module's file when
    `argv0_is_file`); a module that cannot be found ends with the line that
    `refusal` makes of the runner's reason. A module that cannot be read or
    compiled is the script's failure."""
    try:
        import runpy
    except ImportError:
        # The device's runtime has no module runner.
        refusal("the runtime has no module runner")
    namespace = prepare_main(argv, path0)
    # A package's __init__ runs while the module is found: it is the
    # script's own code too.
    start_profile(options)
    try:
        name, loader, code, file_name = runpy._get_module_details(name, runpy._Error)
    except runpy._Error:
        refusal(str(sys.exc_info()[1]))
    except SystemExit:
        end_process(exit_status(sys.exc_info()[1].code))
    except:
        fail_as_script()
    file_name = runner_file_name(file_name)
    source = module_source(loader, name)
    if source is not None:
        check_text(source, file_name, file_name)
        if options.device:
            code = compile_source(source, file_name, options)
    if argv0_is_file:
        sys.argv[0] = file_name
    namespace.update({"__name__": "__main__", "__file__": file_name, "__loader__": loader,
                      "__package__": name[:max(name.rfind("."), 0)]})
    if options.debug and source is not None:
        remember_source(file_name, source)
    run_code(code, namespace, options, file_name)


def run_module(name, args, options):
    """-m MODULE: sys.argv [its file, ARG ...], sys.path[0] ''."""
    def refusal(reason):
        warning(reason)
        end_process(1)
    run_main_module(name, ["-m"] + args, "", refusal, 1, options)


def run_folder(path, kind, args, options):
    """A folder or zip file holding __main__.py: sys.argv [PATH, ARG ...],
    sys.path[0] PATH, as python runs them."""
    def refusal(reason):
        cannot_run(path, "it is a %s without __main__.py" % kind)
    run_main_module("__main__", [path] + args, path, refusal, 0, options)


def unreadable(path):
    """Why the file at `path` cannot be read, or None. A path that does not
    exist is left to the run, which reports it as the device does."""
    import errno
    try:
        os.close(os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0)))
    except OSError:
        error = sys.exc_info()[1]
        if error.errno != errno.ENOENT:
            return error.strerror
    return None


def is_zip_file(path):
    """Whether the file is a zip archive, as the runtime's own zip importer
    (which runs it) reads one; cheap, where the zipfile module's import is
    not."""
    # Not opened unless it is a file: opening a FIFO would wait for a writer.
    if not os.path.isfile(path):
        return 0
    try:
        import zipimport
    except ImportError:
        return 0
    try:
        zipimport.zipimporter(path)
    except zipimport.ZipImportError:
        return 0
    return 1


def run_path(path, args, options):
    """A path on the command line: a folder or a zip file runs the
    __main__.py it holds, any other file runs as a /shell script."""
    if os.path.isdir(path):
        run_folder(path, "folder", args, options)
        return
    reason = unreadable(path)
    if reason is not None:
        cannot_run(path, reason)
    if is_zip_file(path):
        run_folder(path, "zip file", args, options)
    else:
        run_script(path, args, options)


def run_script(path, args, options=None):
    """Runs a script as /shell runs it (with the device profile when the
    options ask): in this process through the launcher, so the run, its
    exit status and its report are exactly those of a /shell run. Where the
    launcher's functions are missing, kestrune starts itself again with
    /shell if it can; under the debugger, or where neither can be, the
    script runs here."""
    if options is None:
        options = Options()
    if not options.debug:
        if options.device:
            os.environ["KESTRUNE_PROFILE"] = "device"
        launcher = sys.modules.get("_kestrune")
        if launcher is not None:
            if launcher.run_script(path, list(args)):
                # The check refused it, as it refuses a /shell run.
                end_process(1)
            return
        program = program_path()
        if program is not None and hasattr(os, "execv"):
            try:
                os.execv(program, [program, "/shell", path] + list(args))
            except OSError:
                pass
    run_file(path, args, options)


def broken_pipe(value):
    """Whether an exception is a write to a pipe whose reader went, which
    kestrune ends quietly."""
    import errno
    return isinstance(value, EnvironmentError) and value.errno == errno.EPIPE


def cannot_open(path):
    """A script path that names no file: the ValueError that a /shell run
    reports, without a frame of ours."""
    launcher = sys.modules.get("_kestrune")
    if launcher is not None:
        launcher.cannot_open(path)
    value = ValueError("Can not open the file '%s'" % path)
    sys.last_type, sys.last_value, sys.last_traceback = ValueError, value, None
    raise value


def run_file(path, args, options):
    """Runs the script file in this process as a /shell run does: checked
    as KESTRUNE_CHECK asks, read as the device reads it, with the device
    profile when the run has it, under pdb when it asks."""
    if not os.path.isfile(path):
        cannot_open(path)
    import kestsource
    try:
        text = kestsource.read(path)
    except EnvironmentError:
        fail_as_script()
    check_text(text, path, path)
    namespace = prepare_main([path] + list(args), script_folder(path), path)
    start_profile(options, path)
    if not options.device:
        # The script's own modules read as the device reads them.
        kestsource.install()
    run_code(compile_source(text, path, options), namespace, options, path)


def run_here(path, args, debug):
    """Runs the script in this process, under pdb when `debug` is true (see
    run_file)."""
    options = Options()
    options.debug = debug
    run_file(path, args, options)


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


def shell(argv, options=None):
    """No script named: the console on a terminal, else the script that
    standard input holds, as python does."""
    if sys.stdin.isatty():
        console()
    else:
        run_standard_input(argv, options or Options())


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
    ("-c", 1, "-c needs a command", 1, lambda args, options: run_command(args[0], args[1:], options)),
    ("-m", 1, "-m needs a module", 1, lambda args, options: run_module(args[0], args[1:], options)),
    ("-", 0, None, 1, lambda args, options: run_standard_input(["-"] + args, options)),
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


def main():
    """Reads the command line in sys.argv and does what it asks; returns when
    the work has ended."""
    try:
        dispatch(sys.argv[1:])
    except KeyboardInterrupt:
        # Ctrl-C before the script's code ran (while its text is read,
        # checked or compiled) ends the run as in the script, without a
        # frame of ours.
        if sys.exc_info()[1] is not getattr(sys, "last_value", None):
            fail_as_script()
        raise
    return None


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


def inspecting():
    """Whether -i asks for the console after the run."""
    flags = getattr(sys, "flags", None)
    return flags is not None and flags.inspect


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
