// Menus loaded from menu templates, and the menu template reader.
#include "user/menus.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/text.h"
#include "user/resources.h"

namespace {

// A menu: the payload of its handle in the handle table.
struct host_menu {
    HMENU parent;
    std::vector<WORD> flags;
    std::vector<WORD> ids;
    std::vector<std::u16string> texts;
    std::vector<HMENU> submenus;
};

void release_menu(void *payload)
{
    delete static_cast<host_menu *>(payload);
}

// The menu of a handle, for a platform function that fails on a handle that
// names no menu: null with ERROR_INVALID_HANDLE.
host_menu *existing_menu(HMENU menu)
{
    return static_cast<host_menu *>(host_handle_payload_or_fail(menu, HOST_HANDLE_MENU, ERROR_INVALID_HANDLE));
}

// The item at `position`: its index, or the item count when there is none.
size_t item_at(const host_menu &m, int position)
{
    return position < 0 || static_cast<size_t>(position) >= m.ids.size() ? m.ids.size()
                                                                         : static_cast<size_t>(position);
}

// The menu of `items` with a handle of its own for each pop-up: the handle,
// or 0 with the last-error code set (nothing of it is left then).
HMENU make_menu(const std::vector<host_menu_item> &items, HMENU parent)
{
    host_menu *m = new host_menu{parent, {}, {}, {}, {}};
    HMENU handle = host_handle_new(HOST_HANDLE_MENU, m, release_menu);
    if (handle == 0)
        return 0;
    for (const host_menu_item &item : items) {
        HMENU sub = 0;
        if ((item.flags & MF_POPUP) && (sub = make_menu(item.items, handle)) == 0) {
            DestroyMenu(handle);
            return 0;
        }
        m->flags.push_back(item.flags);
        m->ids.push_back(item.id);
        m->texts.push_back(item.text);
        m->submenus.push_back(sub);
    }
    return handle;
}

bool read_menu_level(host_reader &r, std::vector<host_menu_item> &items, int depth)
{
    if (depth > 32)
        return false;
    for (;;) {
        host_menu_item item{0, 0, {}, {}};
        if (!host_read_word(r, item.flags))
            return false;
        if (!(item.flags & MF_POPUP) && !host_read_word(r, item.id))
            return false;
        if (!host_read_text(r, item.text))
            return false;
        if ((item.flags & MF_POPUP) && !read_menu_level(r, item.items, depth + 1))
            return false;
        bool last = (item.flags & MF_END) != 0;
        items.push_back(std::move(item));
        if (last)
            return true;
    }
}

}  // namespace

bool host_read_menu_template(const BYTE *data, size_t size, std::vector<host_menu_item> &items)
{
    items.clear();
    host_reader r{data, size, 0, data != nullptr};
    WORD version = 0, header = 0;
    if (!host_read_word(r, version) || !host_read_word(r, header) || version != 0)
        return false;
    if (header > size - r.at)
        return false;
    r.at += header;
    return read_menu_level(r, items, 0);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name)
{
    HRSRC found = FindResourceW(instance, name, RT_MENU);
    if (found == 0)
        return 0;
    std::vector<host_menu_item> items;
    const BYTE *data = static_cast<const BYTE *>(LockResource(LoadResource(instance, found)));
    if (!host_read_menu_template(data, SizeofResource(instance, found), items)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return make_menu(items, 0);
}

HMENU LoadMenuIndirectW(const void *menu_template)
{
    // The template's size is not given: within a loaded resource it is the
    // resource's own; elsewhere the reader stops at the last item, as the
    // platform's does.
    size_t room = 0x10000;
    host_resource_room(menu_template, room);
    std::vector<host_menu_item> items;
    if (!host_read_menu_template(static_cast<const BYTE *>(menu_template), room, items)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return make_menu(items, 0);
}

int GetMenuItemCount(HMENU menu)
{
    host_menu *m = existing_menu(menu);
    return m ? static_cast<int>(m->ids.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    host_menu *m = existing_menu(menu);
    if (m == nullptr)
        return 0;
    // A lookup: no item, or no pop-up there, sets nothing.
    size_t p = item_at(*m, position);
    return p == m->ids.size() ? 0 : m->submenus[p];
}

UINT GetMenuItemID(HMENU menu, int position)
{
    host_menu *m = existing_menu(menu);
    if (m == nullptr)
        return static_cast<UINT>(-1);
    size_t p = item_at(*m, position);
    if (p == m->ids.size())
        return static_cast<UINT>(-1);
    return (m->flags[p] & MF_POPUP) ? static_cast<UINT>(-1) : m->ids[p];
}

// The text of the command `id` in `m` or, searched in order, its pop-up
// menus; null when none has it.
const std::u16string *command_text(const host_menu &m, UINT id)
{
    for (size_t i = 0; i < m.ids.size(); i++) {
        if (!(m.flags[i] & MF_POPUP) && m.ids[i] == id)
            return &m.texts[i];
        const host_menu *sub = m.submenus[i] != 0 ? static_cast<const host_menu *>(
                                   host_handle_payload(m.submenus[i], HOST_HANDLE_MENU)) : nullptr;
        const std::u16string *found = sub != nullptr ? command_text(*sub, id) : nullptr;
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags)
{
    host_menu *m = existing_menu(menu);
    if (m == nullptr)
        return 0;
    const std::u16string *found = nullptr;
    if (flags & MF_BYPOSITION)
        found = item < m->ids.size() ? &m->texts[item] : nullptr;
    else
        found = command_text(*m, item);
    if (found == nullptr) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return 0;
    }
    const std::u16string &s = *found;
    if (text == nullptr || room <= 0)
        return static_cast<int>(s.size());
    return static_cast<int>(host_copy_wide(text, static_cast<size_t>(room), s));
}

BOOL DestroyMenu(HMENU menu)
{
    host_menu *m = existing_menu(menu);
    if (m == nullptr)
        return FALSE;
    std::vector<HMENU> subs = m->submenus;
    host_handle_close(menu, HOST_HANDLE_MENU);
    for (HMENU sub : subs) {
        if (sub != 0)
            DestroyMenu(sub);
    }
    return TRUE;
}
