// Where a program of the system finds the Python runtime and the system's
// modules: from the program's own place, so a tree works wherever it lies.
//
// An installed program (<prefix>/bin/<program>) uses the runtime home
// <prefix>/lib/kestrune/python and the module folder
// <prefix>/lib/kestrune/modules; a program of the build tree uses the
// runtime and the module folder the build was configured with. The place is
// the program file's own (/proc/self/exe), so a program started through a
// symbolic link finds its tree too.
#ifndef KESTRUNE_LAUNCHER_ENTRY_RUNTIME_H
#define KESTRUNE_LAUNCHER_ENTRY_RUNTIME_H

#include <string>

void kestrune_runtime_places(std::string &home, std::string &modules);

#endif
