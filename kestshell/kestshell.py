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
    kestrune --debug SCRIPT.py [ARG ...]
                                      runs the script under pdb
    kestrune --device SCRIPT.py [ARG ...]
                                      runs it with the device profile
    kestrune --check PATH ...         the device language check
    kestrune --explain FORMAT         the layout of an ostrel format
    kestrune --help, kestrune --version

Whatever runs here runs as a /shell script does: its uncaught exception is
printed on stderr and raised again for the error report (which shows the
traceback as printed: sys.last_traceback), and its SystemExit ends the
process with its status. The console reads lines from the terminal until the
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
       kestrune FOLDER | ZIPFILE [ARG ...]
       kestrune -c COMMAND [ARG ...]
       kestrune -m MODULE [ARG ...]
       kestrune - [ARG ...]
       kestrune --debug SCRIPT.py [ARG ...]
       kestrune --device SCRIPT.py [ARG ...]
       kestrune --check PATH ...
       kestrune --explain FORMAT
       kestrune [-h | --help | --version]

  SCRIPT.py [ARG ...]    run the script with sys.argv [SCRIPT.py, ARG ...];
                         an uncaught exception shows the error report
  FOLDER, ZIPFILE        run the __main__.py that the folder or zip file
                         holds, with sys.argv [FOLDER, ARG ...]
  -c COMMAND             run the text COMMAND, with sys.argv ['-c', ARG ...]
  -m MODULE              run the module MODULE of sys.path as the script
  -                      run the script read from standard input
  --debug SCRIPT.py      run the script under the runtime's debugger, pdb
  --device SCRIPT.py     run the script as the device's Python %s runs it
                         (KESTRUNE_PROFILE=device: nothing refused first;
                         what the device lacks fails as it fails there)
  --check PATH ...       report every construct of the files (of a folder:
                         the .py files below it) that the device's Python
                         %s cannot run (status 0: none, 1: findings, 2: a
                         file could not be read)
  --explain FORMAT       show the layout of an ostrel format: offsets,
                         sizes, values, and what a struct user would misread
  -h, --help             show this text
  --version              show the versions of Kestrune and of its runtime
  --                     the next argument is the script, even if it
                         starts with '-'
With no argument, a Python console starts on a terminal (Ctrl-D or exit()
ends it); when standard input is no terminal, the script read from it runs.
Host settings (KESTRUNE_DISPLAY, KESTRUNE_ANSWERS, KESTRUNE_TRANSCRIPT,
KESTRUNE_CHECK, ...) are described in kestrune's reference, docs/kestrune.md.
""" % (DEVICE_PYTHON, DEVICE_PYTHON)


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
    """An unknown option or a missing argument: the usage on stderr, status 2,
    no dialog."""
    if message:
        warning(message)
    sys.stderr.write(USAGE)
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


def debug_script(path, namespace):
    """Runs the script under pdb, stopping at its first line as pdb's own
    command line does, its source and its own modules read as the device
    reads them (bytes without a coding line: strings keep them, unicode
    reads them as Latin-1). The debugger is the desktop build's alone."""
    import pdb
    import kestsource
    kestsource.install()
    code = kestsource.compile_bytes(kestsource.read(path), path)
    debugger = pdb.Pdb()
    debugger._wait_for_mainpyfile = 1
    debugger.mainpyfile = debugger.canonic(path)
    debugger._user_requested_quit = 0
    debugger.run(code, namespace, namespace)


def script_folder(path):
    return os.path.dirname(os.path.realpath(path))


def own_frame(frame):
    """True for a frame of the shell itself or of the runtime's module
    runner, which no user of the script needs to see."""
    return frame.f_globals is globals() or frame.f_globals.get("__name__") == "runpy"


def script_frames(traceback, path=None):
    """The traceback from the script's first frame on: the shell's, the
    module runner's and the debugger's own frames are left out of what the
    user is shown. With `path`, the script's first frame is the first of
    that file; without it, the first that is not the shell's own."""
    if path is not None:
        canonical = os.path.realpath(path)
    while traceback is not None:
        frame = traceback.tb_frame
        if path is None:
            if not own_frame(frame):
                return traceback
        else:
            name = frame.f_code.co_filename
            if name == path or os.path.realpath(name) == canonical:
                return traceback
        traceback = traceback.tb_next
    return None


def report_failure(path=None):
    """Prints the exception being handled as the runtime prints an uncaught
    one, from the script's first frame on, and keeps what was printed in
    sys.last_type, sys.last_value and sys.last_traceback, as the runtime
    does: the error report shows that same traceback. Returns the triple."""
    kind, value, traceback = sys.exc_info()
    traceback = script_frames(traceback, path)
    sys.last_type, sys.last_value, sys.last_traceback = kind, value, traceback
    # A write to a pipe whose reader went ends the run quietly.
    if not broken_pipe(value):
        sys.excepthook(kind, value, traceback)
    return kind, value, traceback


def run_code(code, namespace):
    """Runs the script's code object in its namespace. Its SystemExit ends
    the process with its status; any other exception is printed and raised
    again for the report."""
    try:
        exec code in namespace
    except SystemExit:
        end_process(exit_status(sys.exc_info()[1].code))
    except:
        kind, value, traceback = report_failure()
        raise kind, value, traceback


def run_text(text, name, namespace):
    """Compiles and runs a script's text (-c, standard input); text that
    does not compile (a SyntaxError, a NUL byte's TypeError) is the script's
    failure, reported as a script's is."""
    check_text(text, name)
    try:
        code = compile(text, name, "exec")
    except (SyntaxError, TypeError, ValueError):
        kind, value, traceback = report_failure()
        raise kind, value, traceback
    run_code(code, namespace)


def check_text(text, name):
    """The device language check of a script's text that is no file of its
    own, as the host setting KESTRUNE_CHECK asks, as a /shell run checks a
    file: "warn" prints the findings, "error" also refuses to run."""
    setting = os.environ.get("KESTRUNE_CHECK", "")
    # The device profile checks as "error" does.
    device = os.environ.get("KESTRUNE_PROFILE", "") == "device"
    if device:
        setting = "error"
    if setting in ("", "off"):
        return
    if setting not in ("warn", "error"):
        warning("KESTRUNE_CHECK='%s' is not one of off, warn, error; using off" % setting)
        return
    import kestcheck
    try:
        findings = kestcheck.check_source(text)
    except kestcheck.Refused, e:  # nested too deeply: the run says how
        warning("cannot check '%s': %s" % (name, e))
        return
    for finding in findings:
        sys.stderr.write(kestcheck.format_finding(name, finding) + "\n")
    if findings and setting == "error":
        if device:
            why = "KESTRUNE_PROFILE=device"
        else:
            why = "KESTRUNE_CHECK=error"
        warning("'%s' not run: it uses what the device's Python 2.2 cannot run (%s)" % (name, why))
        end_process(1)


def run_command(command, args):
    """-c COMMAND: sys.argv ['-c', ARG ...], sys.path[0] '', as python."""
    run_text(command, "<string>", prepare_main(["-c"] + args, ""))


def run_standard_input(argv):
    """The script on standard input, read to its end, then run; input that
    cannot be read (closed, open only for writing) is refused as a file that
    cannot be read is."""
    namespace = prepare_main(argv, "")
    try:
        text = sys.stdin.read()
    except IOError:
        warning("cannot read standard input: %s" % sys.exc_info()[1].strerror)
        end_process(2)
    run_text(text, "<stdin>", namespace)


def run_main_module(name, argv, path0, refusal, argv0_is_file):
    """Runs the module `name` found on sys.path as the script, as python's
    -m and its runs of folders and zip files do (through the runtime's
    module runner; sys.argv[0] becomes the module's file when
    `argv0_is_file`); a module that cannot be found ends with the line that
    `refusal` makes of the runner's reason."""
    try:
        import runpy
    except ImportError:
        # The device's runtime has no module runner.
        refusal("the runtime has no module runner")
    namespace = prepare_main(argv, path0)
    try:
        name, loader, code, file_name = runpy._get_module_details(name, runpy._Error)
    except runpy._Error:
        refusal(str(sys.exc_info()[1]))
    source = None
    try:
        source = loader.get_source(name)
    except (AttributeError, ImportError, IOError):
        pass
    if source is not None:
        check_text(source, file_name)
    if argv0_is_file:
        sys.argv[0] = file_name
    namespace.update({"__name__": "__main__", "__file__": file_name, "__loader__": loader,
                      "__package__": name[:max(name.rfind("."), 0)]})
    run_code(code, namespace)


def run_module(name, args):
    """-m MODULE: sys.argv [its file, ARG ...], sys.path[0] ''."""
    def refusal(reason):
        warning(reason)
        end_process(1)
    run_main_module(name, ["-m"] + args, "", refusal, 1)


def run_folder(path, kind, args):
    """A folder or zip file holding __main__.py: sys.argv [PATH, ARG ...],
    sys.path[0] PATH, as python runs them."""
    def refusal(reason):
        cannot_run(path, "it is a %s without __main__.py" % kind)
    run_main_module("__main__", [path] + args, path, refusal, 0)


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
    import zipfile
    return os.path.isfile(path) and zipfile.is_zipfile(path)


def run_path(path, args):
    """A path on the command line: a folder or a zip file runs the
    __main__.py it holds, any other file runs as a /shell script."""
    if os.path.isdir(path):
        run_folder(path, "folder", args)
        return
    reason = unreadable(path)
    if reason is not None:
        cannot_run(path, reason)
    if is_zip_file(path):
        run_folder(path, "zip file", args)
    else:
        run_script(path, args)


def run_script(path, args, device=0):
    """Runs a script as /shell runs it (with the device profile when `device`
    is true). Where the runtime can replace the process, kestrune itself
    starts again with /shell, so the run, its exit status and its report are
    exactly those of a /shell run; otherwise the script runs here."""
    program = program_path()
    if device:
        os.environ["KESTRUNE_PROFILE"] = "device"
    if program is not None and hasattr(os, "execv"):
        try:
            os.execv(program, [program, "/shell", path] + list(args))
        except OSError:
            pass
    if device:
        usage_error("--device needs kestrune to start itself again")
    run_here(path, args, 0)


def broken_pipe(value):
    """Whether an exception is a write to a pipe whose reader went, which
    kestrune ends quietly."""
    import errno
    return isinstance(value, EnvironmentError) and value.errno == errno.EPIPE


def run_here(path, args, debug):
    """Runs the script in this process, under pdb when `debug` is true. Its
    SystemExit ends the process with its status; any other exception is
    printed as the runtime prints it (and recorded as printed, in
    sys.last_value) and raised again for the report, but for a closed pipe,
    which is not printed. Ctrl-C's KeyboardInterrupt ends the run at once,
    with no post-mortem debugging."""
    if not os.path.isfile(path):
        raise ValueError("Can not open the file '%s'" % path)
    namespace = prepare_main([path] + list(args), script_folder(path), path)
    try:
        if debug:
            debug_script(path, namespace)
        else:
            execfile(path, namespace)
    except SystemExit:
        end_process(exit_status(sys.exc_info()[1].code))
    except:
        kind, value, traceback = report_failure(path)
        traceback = traceback or sys.exc_info()[2]
        if debug and not isinstance(value, KeyboardInterrupt):
            # As pdb's own command line does: the user looks at the failure
            # where it happened before the report.
            import pdb
            print "Uncaught exception. Entering post mortem debugging"
            pdb.post_mortem(traceback)
        raise kind, value, traceback


def check_files(paths):
    import kestcheck
    status = kestcheck.main(paths)
    if status != 0:
        end_process(status)


def explain_format(format):
    import kestexplain
    end_process(kestexplain.main(format, sys.stdout, sys.stderr))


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


def console():
    namespace = {"__name__": "__console__", "__doc__": None, "sys": sys}
    try:
        import readline  # line editing and history, where the runtime has it
        readline.set_completer(tab_completer(namespace, readline))
        readline.parse_and_bind("tab: complete")
    except ImportError:
        pass
    import code
    console = code.InteractiveConsole(namespace)
    try:
        console.interact(banner())
    except SystemExit:
        # exit(), quit() and sys.exit(n) end the console, and the run with
        # their status, not with the error report.
        end_process(exit_status(sys.exc_info()[1].code))


def shell(argv):
    """No script named: the console on a terminal, else the script that
    standard input holds, as python does."""
    if sys.stdin.isatty():
        console()
    else:
        run_standard_input(argv)


def show_usage(args):
    sys.stdout.write(USAGE)


def show_version(args):
    sys.stdout.write(version_text())


# The options: the word, how many arguments it needs at least, the usage
# error without them, and what it runs with the arguments after it.
OPTIONS = (
    ("-h", 0, None, show_usage),
    ("--help", 0, None, show_usage),
    ("--version", 0, None, show_version),
    ("--check", 1, "--check needs at least one file or folder", check_files),
    ("--debug", 1, "--debug needs a script", lambda args: run_here(args[0], args[1:], 1)),
    ("--device", 1, "--device needs a script", lambda args: run_script(args[0], args[1:], 1)),
    ("--explain", 1, "--explain needs a format", lambda args: explain_format(args[0])),
    ("-c", 1, "-c needs a command", lambda args: run_command(args[0], args[1:])),
    ("-m", 1, "-m needs a module", lambda args: run_module(args[0], args[1:])),
    ("-", 0, None, lambda args: run_standard_input(["-"] + args)),
    ("--", 1, "-- needs a script", lambda args: run_path(args[0], args[1:])),
)


def main():
    """Reads the command line in sys.argv and does what it asks; returns when
    the work has ended."""
    args = sys.argv[1:]
    if not args or args == ["/shell"]:
        # "/shell" without a script also reaches the shell.
        shell(sys.argv)
        return None
    first = args[0]
    for option, needed, missing, action in OPTIONS:
        if first == option:
            if len(args) - 1 < needed:
                usage_error(missing)
            action(args[1:])
            return None
    if first[:1] == "-":
        usage_error("unknown option '%s'" % first)
    run_path(first, args[1:])
    return None
