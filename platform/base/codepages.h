// The host layer's single-byte code pages and the ANSI code page, as text.cpp's
// conversions use them (codepages.cpp). Internal to kestplatform_base:
// nothing here is exported.
#ifndef KESTRUNE_PLATFORM_CODEPAGES_H
#define KESTRUNE_PLATFORM_CODEPAGES_H

#include "base/wintypes.h"

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

// A page of the C library's converters: each byte's unit, and whether the
// page has a character for it.
struct byte_table {
    WCHAR units[256];
    bool defined[256];
};

// The ANSI code page and the complaint about its setting, read once.
struct code_page_setting {
    UINT page;
    char complaint[200];
};

int cp1252_from_wide(char32_t c);
long table_index(UINT page);
const byte_table &table_of(long index);
int table_from_wide(const byte_table &table, WCHAR unit);
const code_page_setting &code_page(void);
UINT resolve_code_page(UINT code_page_given);
WCHAR byte_to_wide(UINT page, unsigned char b, bool &defined);

#pragma GCC visibility pop

#endif
