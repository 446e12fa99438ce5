"""The shell module of kestrune: its command line and its Python console.

kestrune imports this module and calls main() whenever it is started without
the option /shell; sys.argv then holds an empty entry followed by every
argument of the command line:

    kestrune                          a Python console on the terminal
    kestrune SCRIPT.py [ARG ...]      runs the script as /shell does
    kestrune --debug SCRIPT.py [ARG ...]
                                      runs the script under pdb
    kestrune --check FILE ...         the device language check
    kestrune --help, kestrune --version

The console reads lines from standard input until the user ends it (end of
input, Ctrl-D on a terminal, or exit()). This module runs on the device too,
so it is written in the language of the device's Python 2.2; the check and the
debugger's extras are the desktop build's alone.
"""
import os
import sys

VERSION = "0.8.0"
# The language level of the device's runtime, which scripts are written for.
DEVICE_PYTHON = "2.2"

USAGE = """\
usage: kestrune [/shell] SCRIPT.py [ARG ...]
       kestrune --debug SCRIPT.py [ARG ...]
       kestrune --check FILE ...
       kestrune [--help | --version]

  SCRIPT.py [ARG ...]    run the script with sys.argv [SCRIPT.py, ARG ...];
                         an uncaught exception shows the error report
  --debug SCRIPT.py      run the script under the runtime's debugger, pdb
  --check FILE ...       report every construct of the files that the
                         device's Python %s cannot run (status 0: none,
                         1: findings, 2: a file could not be read)
  --help                 show this text
  --version              show the versions of Kestrune and of its runtime
  --                     the next argument is the script, even if it
                         starts with '-'
With no argument, a Python console starts (Ctrl-D or exit() ends it).
Host settings (KESTRUNE_DISPLAY, KESTRUNE_ANSWERS, KESTRUNE_TRANSCRIPT,
KESTRUNE_CHECK, ...) are described in kestrune's reference, docs/kestrune.md.
""" % DEVICE_PYTHON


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
    or, for a C1 control, as "?"."""
    global _unsafe
    if _unsafe is None:
        import re
        _unsafe = re.compile("[\x00-\x08\x0a-\x1f\x7f]|\xc2[\x80-\x9f]")
    if isinstance(text, unicode):
        text = text.encode("utf-8")
    return _unsafe.sub(_caret, text)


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


def prepare_main(path, args):
    """Sets sys.argv and sys.path[0] for a script as the launcher sets them
    for /shell, and gives it a fresh __main__ namespace."""
    import __main__
    sys.argv = [path] + list(args)
    sys.path[0] = os.path.dirname(os.path.realpath(path))
    __main__.__dict__.clear()
    __main__.__dict__.update({"__name__": "__main__", "__file__": path,
                              "__doc__": None, "__builtins__": __builtins__})
    return __main__.__dict__


def script_frames(traceback, path):
    """The traceback from the script's first frame on: the shell's and the
    debugger's own frames are left out of what the user is shown."""
    canonical = os.path.realpath(path)
    while traceback is not None:
        name = traceback.tb_frame.f_code.co_filename
        if name == path or os.path.realpath(name) == canonical:
            return traceback
        traceback = traceback.tb_next
    return None


def run_script(path, args):
    """Runs a script as /shell runs it. Where the runtime can replace the
    process, kestrune itself starts again with /shell, so the run, its exit
    status and its report are exactly those of a /shell run; otherwise the
    script runs here."""
    program = program_path()
    if program is not None and hasattr(os, "execv"):
        try:
            os.execv(program, [program, "/shell", path] + list(args))
        except OSError:
            pass
    run_here(path, args, 0)


def run_here(path, args, debug):
    """Runs the script in this process, under pdb when `debug` is true. Its
    SystemExit ends the process with its status; any other exception is
    printed as the runtime prints it and raised again for the report."""
    if not os.path.isfile(path):
        raise ValueError("Can not open the file '%s'" % path)
    namespace = prepare_main(path, args)
    try:
        if debug:
            import pdb
            debugger = pdb.Pdb()
            debugger._runscript(path)
        else:
            execfile(path, namespace)
    except SystemExit:
        end_process(exit_status(sys.exc_info()[1].code))
    except:
        kind, value, traceback = sys.exc_info()
        traceback = script_frames(traceback, path) or traceback
        sys.excepthook(kind, value, traceback)
        if debug:
            # As pdb's own command line does: the user looks at the failure
            # where it happened before the report.
            import pdb
            print "Uncaught exception. Entering post mortem debugging"
            pdb.post_mortem(traceback)
        raise kind, value, traceback


def check_files(paths):
    if not paths:
        usage_error("--check needs at least one file")
    import kestcheck
    status = kestcheck.main(paths)
    if status != 0:
        end_process(status)


def tab_completer(namespace):
    """Tab completes names and attributes; on a line that holds only blanks
    it indents, as a console user expects."""
    import readline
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
        readline.set_completer(tab_completer(namespace))
        readline.parse_and_bind("tab: complete")
    except ImportError:
        pass
    import code
    console = code.InteractiveConsole(namespace)
    try:
        console.interact(banner())
    except SystemExit:
        # exit() and quit() end the console, not the launcher with an error.
        pass


def main():
    """Reads the command line in sys.argv and does what it asks; returns when
    the work has ended."""
    args = sys.argv[1:]
    if not args or args == ["/shell"]:
        # "/shell" without a script also reaches the shell: the console.
        console()
        return None
    first = args[0]
    if first in ("--help", "-h"):
        sys.stdout.write(USAGE)
    elif first == "--version":
        sys.stdout.write(version_text())
    elif first == "--check":
        check_files(args[1:])
    elif first == "--debug":
        if len(args) < 2:
            usage_error("--debug needs a script")
        run_here(args[1], args[2:], 1)
    elif first == "--":
        if len(args) < 2:
            usage_error("-- needs a script")
        run_script(args[1], args[2:])
    elif first[:1] == "-":
        usage_error("unknown option '%s'" % first)
    else:
        run_script(first, args[1:])
    return None
