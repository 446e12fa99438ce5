import ostrel, quorvel, halvern
import os
import sys
print ostrel.pack("Bh", (258,)).encode("hex")
print sys.argv
for module in (ostrel, quorvel, halvern, os):
    print os.path.realpath(module.__file__)
