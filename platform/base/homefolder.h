// The user's home folder, read afresh on every call, so a changed
// environment takes effect: the folder the device's object store stands for,
// and the one the desktop's other folders are found from.
#ifndef KESTRUNE_PLATFORM_HOMEFOLDER_H
#define KESTRUNE_PLATFORM_HOMEFOLDER_H

#include <string>

// $HOME, or the password database's home folder when HOME is unset.
std::string host_home_directory();

#endif
