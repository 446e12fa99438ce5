// Menus: handles for the menus of a menu template, and the template reader.
#ifndef KESTRUNE_PLATFORM_MENUS_H
#define KESTRUNE_PLATFORM_MENUS_H

#include "base/wintypes.h"
#include "user/readers.h"
#include "user/winstyles.h"

#include <string>
#include <vector>

#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400

// Menus loaded from a menu template. Every pop-up menu has its own handle,
// which GetSubMenu gives; DestroyMenu on the bar releases them all. A handle
// that names no menu fails with ERROR_INVALID_HANDLE. GetSubMenu and
// GetMenuItemID of a position with no item (or no pop-up) give 0 and -1
// and set nothing; GetMenuStringW of a position or command with no item
// fails with ERROR_MENU_ITEM_NOT_FOUND, and finds a command in the pop-up
// menus too. LoadMenuW fails as FindResourceW does, or with
// ERROR_RESOURCE_DATA_NOT_FOUND for a template that cannot be read;
// LoadMenuIndirectW with ERROR_INVALID_PARAMETER.
KESTRUNE_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
KESTRUNE_API HMENU LoadMenuIndirectW(const void *menu_template);
KESTRUNE_API int GetMenuItemCount(HMENU menu);
KESTRUNE_API HMENU GetSubMenu(HMENU menu, int position);
// The command id of the item at `position`; (UINT)-1 for a pop-up item.
KESTRUNE_API UINT GetMenuItemID(HMENU menu, int position);
KESTRUNE_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags);
KESTRUNE_API BOOL DestroyMenu(HMENU menu);

struct host_menu_item {
    WORD flags;  // MF_POPUP, MF_END, MF_GRAYED, ...
    WORD id;     // 0 for a pop-up
    std::u16string text;
    std::vector<host_menu_item> items;  // a pop-up's items
};

// Reads a standard menu template (header, then items, pop-ups followed by
// their own items, MF_END on the last of each level). False when it is
// malformed or runs past `size`.
bool host_read_menu_template(const BYTE *data, size_t size, std::vector<host_menu_item> &items);

#endif
