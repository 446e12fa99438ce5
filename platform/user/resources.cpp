// Resource directories of registered modules, the .res image reader, and
// menus loaded from menu templates.
#include "resources.h"

#include "errors.h"

#include <cstring>

namespace {

struct HostModule {
    HINSTANCE instance;
    const BYTE *image;
    size_t size;
    std::vector<HostResourceEntry> entries;
};

std::vector<HostModule> modules;

// Resource handles name a module and an entry: tag, module index (8 bits),
// entry index + 1 (16 bits). Loaded-resource handles use another tag.
const HANDLE resource_tag = 0x52000000;
const HANDLE loaded_tag = 0x4C000000;

struct HostMenu {
    bool alive;
    HMENU parent;
    std::vector<WORD> flags;
    std::vector<WORD> ids;
    std::vector<std::u16string> texts;
    std::vector<HMENU> submenus;
};

std::vector<HostMenu> menus;
const HANDLE menu_base = 0x4D000000;

const WORD host_user_language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

bool id_matches(const HostResourceId &id, LPCWSTR wanted)
{
    if (IS_INTRESOURCE(wanted))
        return id.is_ordinal && id.ordinal == static_cast<WORD>(reinterpret_cast<uintptr_t>(wanted));
    if (id.is_ordinal)
        return false;
    // Names compare without regard to ASCII case, as the platform upper-cases them.
    size_t n = 0;
    for (; wanted[n] != 0; n++) {
        if (n >= id.text.size())
            return false;
        char16_t a = wanted[n], b = id.text[n];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    return n == id.text.size();
}

// Finds the entry; `language` -1 picks by the default order.
HRSRC find_resource(HMODULE module, LPCWSTR type, LPCWSTR name, int language)
{
    size_t index = 0;
    for (; index < modules.size(); index++) {
        if (modules[index].instance == module || (module == 0 && index == 0))
            break;
    }
    if (index == modules.size() || type == nullptr || name == nullptr) {
        SetLastError(index == modules.size() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const HostModule &m = modules[index];
    bool type_seen = false;
    long first = -1, user = -1, neutral = -1, exact = -1;
    for (size_t i = 0; i < m.entries.size(); i++) {
        const HostResourceEntry &e = m.entries[i];
        if (!id_matches(e.type, type))
            continue;
        type_seen = true;
        if (!id_matches(e.name, name))
            continue;
        long at = static_cast<long>(i);
        if (first < 0)
            first = at;
        if (e.language == 0 && neutral < 0)
            neutral = at;
        if (e.language == host_user_language && user < 0)
            user = at;
        if (language >= 0 && e.language == language && exact < 0)
            exact = at;
    }
    long chosen = language >= 0 ? exact : (neutral >= 0 ? neutral : (user >= 0 ? user : first));
    if (chosen < 0) {
        SetLastError(!type_seen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : first < 0 ? ERROR_RESOURCE_NAME_NOT_FOUND
                                 : ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    return resource_tag | static_cast<HANDLE>(index << 16) | static_cast<HANDLE>(chosen + 1);
}

const HostResourceEntry *entry_of(HANDLE handle, HANDLE tag, const HostModule **owner)
{
    if ((handle & 0xFF000000) != tag)
        return nullptr;
    size_t index = (handle >> 16) & 0xFF;
    size_t entry = handle & 0xFFFF;
    if (index >= modules.size() || entry == 0 || entry > modules[index].entries.size())
        return nullptr;
    if (owner != nullptr)
        *owner = &modules[index];
    return &modules[index].entries[entry - 1];
}

HMENU make_menu(const std::vector<HostMenuItem> &items, HMENU parent)
{
    menus.push_back(HostMenu{true, parent, {}, {}, {}, {}});
    size_t index = menus.size() - 1;
    HMENU handle = menu_base + static_cast<HANDLE>(index + 1);
    for (const HostMenuItem &item : items) {
        HMENU sub = 0;
        if (item.flags & MF_POPUP)
            sub = make_menu(item.items, handle);
        HostMenu &m = menus[index];
        m.flags.push_back(item.flags);
        m.ids.push_back(item.id);
        m.texts.push_back(item.text);
        m.submenus.push_back(sub);
    }
    return handle;
}

HostMenu *menu_of(HMENU menu)
{
    if (menu <= menu_base || menu - menu_base > menus.size() || !menus[menu - menu_base - 1].alive) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &menus[menu - menu_base - 1];
}

bool read_menu_level(HostReader &r, std::vector<HostMenuItem> &items, int depth)
{
    if (depth > 32)
        return false;
    for (;;) {
        HostMenuItem item{0, 0, {}, {}};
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

bool host_read_word(HostReader &r, WORD &value)
{
    if (!r.ok || r.size - r.at < 2 || r.at > r.size)
        return r.ok = false;
    value = static_cast<WORD>(r.data[r.at] | (r.data[r.at + 1] << 8));
    r.at += 2;
    return true;
}

bool host_read_dword(HostReader &r, DWORD &value)
{
    WORD low = 0, high = 0;
    if (!host_read_word(r, low) || !host_read_word(r, high))
        return false;
    value = static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
    return true;
}

bool host_read_text(HostReader &r, std::u16string &text)
{
    text.clear();
    for (;;) {
        WORD c = 0;
        if (!host_read_word(r, c))
            return false;
        if (c == 0)
            return true;
        text += static_cast<char16_t>(c);
    }
}

bool host_read_id(HostReader &r, HostResourceId &id)
{
    WORD first = 0;
    id.is_ordinal = false;
    id.ordinal = 0;
    id.text.clear();
    if (!host_read_word(r, first))
        return false;
    if (first == 0xFFFF) {
        id.is_ordinal = true;
        return host_read_word(r, id.ordinal);
    }
    if (first == 0)
        return true;
    std::u16string rest;
    if (!host_read_text(r, rest))
        return false;
    id.text = static_cast<char16_t>(first) + rest;
    return true;
}

bool host_read_align(HostReader &r)
{
    size_t next = (r.at + 3) & ~static_cast<size_t>(3);
    if (!r.ok || next > r.size) {
        // Padding at the very end of a range may be missing.
        if (r.ok && r.at <= r.size) {
            r.at = r.size;
            return true;
        }
        return r.ok = false;
    }
    r.at = next;
    return true;
}

bool host_read_resource_image(const BYTE *image, size_t size, std::vector<HostResourceEntry> &entries)
{
    entries.clear();
    HostReader r{image, size, 0, image != nullptr || size == 0};
    bool first = true;
    while (r.ok && r.at < r.size) {
        size_t start = r.at;
        DWORD data_size = 0, header_size = 0, data_version = 0, version = 0, characteristics = 0;
        WORD memory_flags = 0, language = 0;
        HostResourceEntry e{{true, 0, {}}, {true, 0, {}}, 0, 0, 0};
        if (!host_read_dword(r, data_size) || !host_read_dword(r, header_size)
            || !host_read_id(r, e.type) || !host_read_id(r, e.name) || !host_read_align(r)
            || !host_read_dword(r, data_version) || !host_read_word(r, memory_flags)
            || !host_read_word(r, language) || !host_read_dword(r, version)
            || !host_read_dword(r, characteristics))
            return false;
        if (header_size < 32 || header_size > size - start || r.at - start > header_size)
            return false;
        size_t data_at = start + header_size;
        if (data_size > size - data_at)
            return false;
        e.language = language;
        e.offset = data_at;
        e.size = data_size;
        bool empty_marker = first && data_size == 0 && e.type.is_ordinal && e.type.ordinal == 0;
        if (!empty_marker)
            entries.push_back(e);
        first = false;
        r.at = data_at + data_size;
        if (!host_read_align(r))
            return false;
    }
    return r.ok;
}

bool host_read_menu_template(const BYTE *data, size_t size, std::vector<HostMenuItem> &items)
{
    items.clear();
    HostReader r{data, size, 0, data != nullptr};
    WORD version = 0, header = 0;
    if (!host_read_word(r, version) || !host_read_word(r, header) || version != 0)
        return false;
    if (header > size - r.at)
        return false;
    r.at += header;
    return read_menu_level(r, items, 0);
}

bool host_resource_room(const void *data, size_t &room)
{
    const BYTE *p = static_cast<const BYTE *>(data);
    for (const HostModule &m : modules) {
        if (p < m.image || p >= m.image + m.size)
            continue;
        size_t at = static_cast<size_t>(p - m.image);
        for (const HostResourceEntry &e : m.entries) {
            if (at >= e.offset && at < e.offset + e.size) {
                room = e.offset + e.size - at;
                return true;
            }
        }
    }
    return false;
}

BOOL host_register_resources(HINSTANCE instance, const void *image, size_t size)
{
    std::vector<HostResourceEntry> entries;
    if (instance == 0 || modules.size() >= 255
        || !host_read_resource_image(static_cast<const BYTE *>(image), size, entries)
        || entries.size() >= 0xFFFF) {
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    for (HostModule &m : modules) {
        if (m.instance == instance) {
            m.image = static_cast<const BYTE *>(image);
            m.size = size;
            m.entries = std::move(entries);
            return TRUE;
        }
    }
    modules.push_back(HostModule{instance, static_cast<const BYTE *>(image), size, std::move(entries)});
    return TRUE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return find_resource(module, type, name, -1);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    return find_resource(module, type, name, language == 0 ? -1 : language);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const HostModule *owner = nullptr;
    if (entry_of(resource, resource_tag, &owner) == nullptr
        || (module != 0 && owner->instance != module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return (resource & 0x00FFFFFF) | loaded_tag;
}

LPVOID LockResource(HGLOBAL loaded)
{
    const HostModule *owner = nullptr;
    const HostResourceEntry *e = entry_of(loaded, loaded_tag, &owner);
    if (e == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE *>(owner->image + e->offset);
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const HostModule *owner = nullptr;
    const HostResourceEntry *e = entry_of(resource, resource_tag, &owner);
    if (e == nullptr || (module != 0 && owner->instance != module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(e->size);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name)
{
    HRSRC found = FindResourceW(instance, name, RT_MENU);
    if (found == 0)
        return 0;
    std::vector<HostMenuItem> items;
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
    std::vector<HostMenuItem> items;
    if (!host_read_menu_template(static_cast<const BYTE *>(menu_template), room, items)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return make_menu(items, 0);
}

int GetMenuItemCount(HMENU menu)
{
    HostMenu *m = menu_of(menu);
    return m ? static_cast<int>(m->ids.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    HostMenu *m = menu_of(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->ids.size())
        return 0;
    return m->submenus[static_cast<size_t>(position)];
}

UINT GetMenuItemID(HMENU menu, int position)
{
    HostMenu *m = menu_of(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->ids.size())
        return static_cast<UINT>(-1);
    size_t p = static_cast<size_t>(position);
    return (m->flags[p] & MF_POPUP) ? static_cast<UINT>(-1) : m->ids[p];
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags)
{
    HostMenu *m = menu_of(menu);
    if (m == nullptr)
        return 0;
    size_t p = m->ids.size();
    if (flags & MF_BYPOSITION) {
        p = item;
    } else {
        for (size_t i = 0; i < m->ids.size(); i++) {
            if (!(m->flags[i] & MF_POPUP) && m->ids[i] == item) {
                p = i;
                break;
            }
        }
    }
    if (p >= m->ids.size())
        return 0;
    const std::u16string &s = m->texts[p];
    if (text == nullptr || room <= 0)
        return static_cast<int>(s.size());
    size_t n = s.size() < static_cast<size_t>(room - 1) ? s.size() : static_cast<size_t>(room - 1);
    std::memcpy(text, s.data(), n * sizeof(WCHAR));
    text[n] = 0;
    return static_cast<int>(n);
}

BOOL DestroyMenu(HMENU menu)
{
    HostMenu *m = menu_of(menu);
    if (m == nullptr)
        return FALSE;
    m->alive = false;
    std::vector<HMENU> subs = m->submenus;
    for (HMENU sub : subs) {
        if (sub != 0)
            DestroyMenu(sub);
    }
    return TRUE;
}
