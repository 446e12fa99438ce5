// The content type of a file, as GIO reads it from the desktop's MIME
// database: shared by file information, opening documents and recent
// documents.
#ifndef KESTRUNE_PLATFORM_CONTENTTYPE_H
#define KESTRUNE_PLATFORM_CONTENTTYPE_H

#include <string>

// "inode/directory" for a folder; otherwise, when `read_file`, the content
// type GIO reads from the file at `path` (its name and its first bytes);
// else, or when the file cannot be read, a guess from `name` alone.
std::string host_content_type(const std::string &path, const std::string &name, bool folder,
                              bool read_file);

#endif
