"""The shell module of kestrune: its command line and its Python console.

kestrune imports this module and calls main() whenever it is started without
the option /shell; sys.argv then holds an empty entry followed by every
argument of the command line. The command line keeps python's habits (a
script, a folder or zip file, -c, -m, -, the console, with the run options
--debug and --device, and --check and --explain): docs/kestrune.md, "The
command line", says what each form does. The launcher takes python's own
options before the runtime starts, so this module sees only what they leave.
Whatever runs here runs as a /shell script does: its uncaught exception is
printed and raised again for the error report, its SystemExit ends the
process with its status. This module runs on the device too, so it is
written in the language of the device's Python 2.2; the check, the explainer
and the debugger's extras are the desktop build's alone.

This module holds what the others share: the versions, the process's end,
the warnings and the script's namespace, and the run of a path (a script
file, a folder or a zip file), which a command line of a path alone needs
and nothing else. kestshellline reads the command line and holds the
console; kestshellrun runs what it names.
"""
import os
import sys

VERSION = "0.8.0"
# The language level of the device's runtime, which scripts are written for.
DEVICE_PYTHON = "2.2"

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
    pdb, `device` with the device profile (also asked by the setting
    KESTRUNE_PROFILE=device). `commands` is the stream pdb reads its
    commands from, None for standard input."""

    def __init__(self):
        self.debug = 0
        self.device = 0
        self.commands = None

def inspecting():
    """Whether -i asks for the console after the run."""
    flags = getattr(sys, "flags", None)
    return flags is not None and flags.inspect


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
        from kestshellrun import run_folder
        run_folder(path, "folder", args, options)
        return
    reason = unreadable(path)
    if reason is not None:
        cannot_run(path, reason)
    if is_zip_file(path):
        from kestshellrun import run_folder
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
    from kestshellrun import run_file
    run_file(path, args, options)


def run_named_path(args):
    """The command line of a script, a folder or a zip file alone, without
    options before it: run as kestshellline's dispatch runs it."""
    run_path(args[0], args[1:], Options())


def main():
    """Reads the command line in sys.argv and does what it asks; returns when
    the work has ended. A script (or a folder, or a zip file) named without
    options, the commonest command line, runs without the command line's
    module and the module of the other runs, which it needs neither of."""
    args = sys.argv[1:]
    if args and args[0][:1] != "-" and args != ["/shell"] and not inspecting():
        dispatch = run_named_path
    else:
        import kestshellline
        dispatch = kestshellline.dispatch
    try:
        dispatch(args)
    except KeyboardInterrupt:
        # Ctrl-C before the script's code ran (while its text is read,
        # checked or compiled) ends the run as in the script, without a
        # frame of ours.
        if sys.exc_info()[1] is not getattr(sys, "last_value", None):
            from kestshellrun import fail_as_script
            fail_as_script()
        raise
    return None
