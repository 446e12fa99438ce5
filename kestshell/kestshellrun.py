"""kestshell's runs: a script file as /shell runs it, a folder's or a zip
file's __main__.py, -c's text, a -m module, the script on standard input;
under the debugger or the device profile when the run options ask, checked
as KESTRUNE_CHECK asks, and a failure reported from the script's first frame
on. Written in the language of the device's Python 2.2, as kestshell is."""
import os
import sys

from kestshell import Options, cannot_run, end_process, exit_status, inspecting, prepare_main, \
    run_path, run_script, warning

def profile_setting():
    """Whether the setting KESTRUNE_PROFILE asks for the device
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
        # literal keeps them. The launcher compiles as compile() does,
        # without setting up the syntax tree's types first.
        launcher = sys.modules.get("_kestrune")
        if launcher is not None and type(text) is str:
            return launcher.compile(text, name)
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

# The shell's own modules, whose frames no user of the script needs to see.
SHELL = ("kestshell", "kestshellline", "kestshellrun")

def own_frame(frame):
    """True for a frame of the shell itself or of the machinery that runs
    the script, which no user of the script needs to see."""
    for name in SHELL:
        module = sys.modules.get(name)
        if module is not None and frame.f_globals is module.__dict__:
            return 1
    return frame.f_globals.get("__name__") in MACHINERY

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
    """The setting KESTRUNE_CHECK: "off" (also unset or empty, and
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
    the setting KESTRUNE_CHECK asks, as a /shell run checks a file:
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
