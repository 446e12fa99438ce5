# Prints what the launcher gave the script.
import sys
print repr(sys.argv)
print sys.hinst
