"""The interactive shell of kestrune: a Python console on the terminal.

kestrune imports this module and calls main() when it is started without
the option /shell. The console reads lines from standard input until the
user ends it (end of input, Ctrl-D on a terminal, or exit()); sys.argv holds
the launcher's arguments, with the empty entry first.
"""
import code
import sys

BANNER = ("Kestrune %s shell (Python %s)\n"
          "sys.argv is %r; end with Ctrl-D or exit()."
          % ("2.2+", sys.version.split()[0], sys.argv))


def main():
    """Runs the console; returns when the user ends it."""
    try:
        import readline  # line editing and history, where the runtime has it
    except ImportError:
        pass
    console = code.InteractiveConsole({"__name__": "__console__", "__doc__": None, "sys": sys})
    try:
        console.interact(BANNER)
    except SystemExit:
        # exit() and quit() end the console, not the launcher with an error.
        pass
    return None
