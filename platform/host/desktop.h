// Where the Linux desktop keeps the user's things, read afresh on every call
// (the XDG base directory rules), so a changed environment takes effect.
#ifndef KESTRUNE_PLATFORM_DESKTOP_H
#define KESTRUNE_PLATFORM_DESKTOP_H

#include "base/homefolder.h"

#include <string>

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string host_xdg_data_home();
// A host path made absolute against the current folder (not resolved
// further: links stay links).
std::string host_absolute_path(const std::string &path);

#endif
