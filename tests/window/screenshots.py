"""Writes the docs' screenshots of boxes shown as windows: the
error report of a failing script and a message box, each as kestrune shows
it on a private X server at scale 2.
    screenshots.py FOLDER"""
import os
import sys

import screenshot
import xwindows

# Both scripts are the device's Python 2.2 (kestrune --check finds nothing
# in them), as the pages' examples are.
FAILING = """def total(path):
    count = 0
    for line in open(path):
        count = count + int(line)
    return count

print total('notes/prices.txt')
"""
BOX = """import halvern
halvern.MessageBox(0, 'Save the changes to notes.txt before closing?', 'Editor', 0x23)
"""


def shoot(server, name, text, drawn, folder):
    s = xwindows.Session(server)
    try:
        # Named from the run's own folder, so the traceback's paths are short.
        s.script(name + ".py", text)
        s.start(["/shell", name + ".py"])
        window = s.window()
        image = s.capture(window, drawn)
        s.key(window, "Escape")
        s.finish()
    finally:
        s.remove()
    path = os.path.join(folder, name + ".png")
    screenshot.write_png(path, image)
    print("%s: %d x %d" % (path, image.width, image.height))


def main(folder):
    xwindows.require_tools(["xvfb", "xdotool", "xwd"])
    server = xwindows.Server()
    try:
        # Drawn: the report once its bar is blue, the box once its last
        # row is not all the background's.
        shoot(server, "error-report", FAILING,
              lambda image: image.pixel(image.width // 3, 6 * xwindows.SCALE)[2] > 100, folder)
        shoot(server, "message-box", BOX,
              lambda image: len(set(image.rows[image.height - 30])) > 2, folder)
    finally:
        server.stop()


if __name__ == "__main__":
    main(sys.argv[1])
