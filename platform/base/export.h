// The one export macro: what the host layer exports to the modules and the
// launcher, and each module's init function, which the runtime looks up by
// name.
#ifndef KESTRUNE_PLATFORM_EXPORT_H
#define KESTRUNE_PLATFORM_EXPORT_H

#define KESTRUNE_API extern "C" __attribute__((visibility("default")))

#endif
