// What GTK's settings files say about the recent-documents list, which
// SHAddToRecentDocs honours as GTK does (recentsettings.cpp). Internal to
// kestplatform_shell: nothing here is exported.
#ifndef KESTRUNE_PLATFORM_RECENTSETTINGS_H
#define KESTRUNE_PLATFORM_RECENTSETTINGS_H

struct recent_options {
    bool enabled;      // gtk-recent-files-enabled
    int max_age_days;  // gtk-recent-files-max-age; -1: no limit
};

// Reads GTK's settings files in GTK's own order: the data prefix's file,
// the system's, the XDG config folders (the first named wins), then the
// user's; a later file overrides. Without a file that sets it there is no
// age limit: GNOME's settings daemon hands GTK "no limit" unless the user
// chose one, and a limit GTK would not apply must not drop entries.
__attribute__((visibility("hidden"))) recent_options recent_settings();

#endif
