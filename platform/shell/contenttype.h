// The content type of a file, as GIO reads it from the desktop's MIME
// database: shared by file information, opening documents and recent
// documents.
#ifndef KESTRUNE_PLATFORM_CONTENTTYPE_H
#define KESTRUNE_PLATFORM_CONTENTTYPE_H

#include "base/wintypes.h"

#include <string>

// The content type of the file at `path` (named `name` for the MIME
// database), as GIO reads it: "inode/..." for what is no regular file, else
// from its name and, where that leaves doubt, its first bytes; a file that
// cannot be read (or does not exist) by its name alone. Returns 0, or
// ERROR_TOO_MANY_OPEN_FILES or ERROR_NOT_ENOUGH_MEMORY when it could not be
// read for want of them (`type` then holds the guess from the name).
DWORD host_read_content_type(const std::string &path, const std::string &name, std::string &type);

// "inode/directory" for a folder; otherwise, when `read_file`, the content
// type GIO reads from the file at `path` (its name and its first bytes);
// else, or when the file cannot be read, a guess from `name` alone.
std::string host_content_type(const std::string &path, const std::string &name, bool folder,
                              bool read_file);

#endif
