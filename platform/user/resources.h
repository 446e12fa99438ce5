// Resources: a program's resource directory, found by type, id and language
// through its instance handle, and the readers of the resource formats that
// the host layer understands.
//
// On the host a program's resources are the compiled image of its resource
// script (the .res format: a sequence of entries, each a header naming type,
// id and language, then the data, all DWORD-aligned). The program's start-up
// registers that image under the program's instance handle; FindResourceW
// and its companions then read it in place. The readers below take a byte
// range and check every offset against it, so they accept any input.
#ifndef KESTRUNE_PLATFORM_RESOURCES_H
#define KESTRUNE_PLATFORM_RESOURCES_H

#include "wintypes.h"
#include "winstyles.h"

#include <string>
#include <vector>

typedef HANDLE HMODULE;

// An integer resource id in a name or type argument.
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define MAKELANGID(primary, sub) (static_cast<WORD>(((sub) << 10) | (primary)))

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400

// FindResourceW takes the language neutral entry, else the host's user
// language (English, United States), else the first entry of that type and
// id. FindResourceExW takes exactly the language given (0: as FindResourceW).
// A null module handle names the program. Failures return 0 with the
// last-error code ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND
// or ERROR_RESOURCE_LANG_NOT_FOUND, or ERROR_INVALID_HANDLE for a module
// without resources.
KESTRUNE_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
KESTRUNE_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
KESTRUNE_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's data, in place in the image (DWORD-aligned when the image
// is), or null.
KESTRUNE_API LPVOID LockResource(HGLOBAL loaded);
KESTRUNE_API DWORD SizeofResource(HMODULE module, HRSRC resource);

// Menus loaded from a menu template. Every pop-up menu has its own handle,
// which GetSubMenu gives; DestroyMenu on the bar releases them all.
KESTRUNE_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
KESTRUNE_API HMENU LoadMenuIndirectW(const void *menu_template);
KESTRUNE_API int GetMenuItemCount(HMENU menu);
KESTRUNE_API HMENU GetSubMenu(HMENU menu, int position);
// The command id of the item at `position`; (UINT)-1 for a pop-up item.
KESTRUNE_API UINT GetMenuItemID(HMENU menu, int position);
KESTRUNE_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags);
KESTRUNE_API BOOL DestroyMenu(HMENU menu);

// Host: the start-up's registration of a module's resource image, which
// must stay in place while the module runs. Returns FALSE (ERROR_BAD_FORMAT)
// when the image cannot be read.
KESTRUNE_API BOOL host_register_resources(HINSTANCE instance, const void *image, size_t size);

// When `data` lies inside the data of a registered resource, the bytes from
// it to that resource's end; readers of in-memory templates bound themselves
// by it.
bool host_resource_room(const void *data, size_t &room);

// A type or name of a resource: an ordinal, or a text.
struct HostResourceId {
    bool is_ordinal;
    WORD ordinal;
    std::u16string text;
};

struct HostResourceEntry {
    HostResourceId type;
    HostResourceId name;
    WORD language;
    size_t offset;  // of the data, from the start of the image
    size_t size;
};

// Reads a .res image: every entry but the leading empty one that marks the
// 32-bit format. False when any entry runs past the end or is malformed.
bool host_read_resource_image(const BYTE *image, size_t size, std::vector<HostResourceEntry> &entries);

struct HostMenuItem {
    WORD flags;  // MF_POPUP, MF_END, MF_GRAYED, ...
    WORD id;     // 0 for a pop-up
    std::u16string text;
    std::vector<HostMenuItem> items;  // a pop-up's items
};

// Reads a standard menu template (header, then items, pop-ups followed by
// their own items, MF_END on the last of each level). False when it is
// malformed or runs past `size`.
bool host_read_menu_template(const BYTE *data, size_t size, std::vector<HostMenuItem> &items);

// Little-endian reads within a byte range, shared by the readers.
struct HostReader {
    const BYTE *data;
    size_t size;
    size_t at;
    bool ok;
};
bool host_read_word(HostReader &r, WORD &value);
bool host_read_dword(HostReader &r, DWORD &value);
// A NUL-terminated UTF-16 text.
bool host_read_text(HostReader &r, std::u16string &text);
// A name or ordinal: 0xFFFF and a WORD, or a text (empty for a single 0).
bool host_read_id(HostReader &r, HostResourceId &id);
// Moves to the next multiple of 4 from the start of the range.
bool host_read_align(HostReader &r);

#endif
