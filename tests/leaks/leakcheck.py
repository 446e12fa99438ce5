"""Runs a callable many times and reports how far the interpreter's total
reference count (and the host layer's count of live local blocks, when the
test support module is there) moved."""
import gc
import sys

try:
    import _kesthost
    live_blocks = _kesthost.live_blocks
except ImportError:
    live_blocks = lambda: 0

RUNS = 64
# Caches inside the interpreter (interned strings, free lists of frames and
# method caches) can move the total by a few references once; a leak moves
# it by at least RUNS.
SLACK = 8


def call_quietly(func):
    # Whatever the call raises is dropped: classes and instances, and also
    # the platform modules' error objects, which are strings and so escape
    # "except Exception". Only an interrupt from the user goes on.
    try:
        func()
    except KeyboardInterrupt:
        raise
    except:
        pass
    sys.exc_clear()


def drift(func):
    for _ in range(4):
        call_quietly(func)
    gc.collect()
    refs, blocks = sys.gettotalrefcount(), live_blocks()
    for _ in range(RUNS):
        call_quietly(func)
    gc.collect()
    return sys.gettotalrefcount() - refs, live_blocks() - blocks


def leaks(cases):
    """The cases (name, callable) that moved the reference count beyond the
    slack or left local blocks behind, one line each."""
    found = []
    for name, func in cases:
        refs, blocks = drift(func)
        if abs(refs) > SLACK or blocks != 0:
            found.append("%s: %+d references, %+d blocks" % (name, refs, blocks))
    return found
