// Resources: the launcher's own resource image (launcher/kestrune.rc as the
// build compiles it), linked into the Windows program and read there by the
// platform's loader, against the host layer's reader of the same image:
// lookup by id, by "#id", by name, type and language, the data found, and
// menu 101 through the menu functions.
#include "oracle.h"

#ifdef _WIN32
// The RT_ constants follow the UNICODE setting; the cast gives them the wide type that the lookup
// functions and the table below take.
#define RESOURCE_TYPE(type) reinterpret_cast<LPCWSTR>(type)
#else
#include "user/menus.h"
#include "user/resources.h"
#define RESOURCE_TYPE(type) (type)
extern "C" const unsigned char host_program_resources[];
extern "C" const size_t host_program_resources_size;
#endif

#include <vector>

namespace {

HINSTANCE instance;

// A 32-bit FNV-1a hash: each byte is xored in before the multiplication, which wraps modulo 2^32.
// Empty data gives the starting value, 811c9dc5 in hex.
std::string fnv(const void *data, DWORD size)
{
    uint32_t h = 2166136261u;
    for (DWORD i = 0; i < size; i++)
        h = (h ^ static_cast<const unsigned char *>(data)[i]) * 16777619u;
    return oracle_hex(h, 8);
}

// One lookup, and what is found: ret 1 for a resource, then its size and
// the hash of its bytes.
void find(const std::string &key, LPCWSTR name, LPCWSTR type, bool by_language, WORD language,
          HINSTANCE module)
{
    oracle_reset();
    // The two functions take their arguments in different orders: type before name in
    // FindResourceExW, name before type in FindResourceW.
    HRSRC found = by_language ? FindResourceExW(module, type, name, language) : FindResourceW(module, name, type);
    std::string more;
    if (found != 0) {
        // Loading and sizing may change the last-error code, so the code left by the lookup is
        // kept and put back before the line is written.
        DWORD err = GetLastError();
        HGLOBAL loaded = LoadResource(module, found);
        const void *data = loaded != 0 ? LockResource(loaded) : nullptr;
        DWORD size = SizeofResource(module, found);
        more = "size=" + std::to_string(size) + " data=" + (data != nullptr ? fnv(data, size) : "none");
        SetLastError(err);
    }
    oracle_line(key, found != 0, "", more);
}

struct resource {
    LPCWSTR type;
    // The type is a number carried in a pointer and cannot be printed as text, so the key uses
    // this word instead.
    const char *type_name;
    WORD id;
};

void lookups(void)
{
    const resource resources[] = {
        {RESOURCE_TYPE(RT_MENU), "menu", 101},     {RESOURCE_TYPE(RT_DIALOG), "dialog", 104},
        {RESOURCE_TYPE(RT_DIALOG), "dialog", 111}, {RESOURCE_TYPE(RT_DIALOG), "dialog", 1001},
        {RESOURCE_TYPE(RT_DIALOG), "dialog", 1234}, {RESOURCE_TYPE(RT_ICON), "icon", 1},
        {RESOURCE_TYPE(RT_ICON), "icon", 2},       {RESOURCE_TYPE(RT_GROUP_ICON), "group_icon", 102},
        {RESOURCE_TYPE(RT_GROUP_ICON), "group_icon", 103},
        // None of these is there.
        {RESOURCE_TYPE(RT_DIALOG), "dialog", 105}, {RESOURCE_TYPE(RT_MENU), "menu", 1001},
        {RESOURCE_TYPE(RT_STRING), "string", 1},   {RESOURCE_TYPE(RT_STRING), "string", 7},
        {RESOURCE_TYPE(RT_VERSION), "version", 1}, {RESOURCE_TYPE(RT_ICON), "icon", 3},
        {RESOURCE_TYPE(RT_ACCELERATOR), "accelerator", 101}, {RESOURCE_TYPE(RT_BITMAP), "bitmap", 101},
    };
    // A language id holds the primary language in its low ten bits and the sublanguage above them.
    // 0x0409 and 0x0809 share primary 9 with sublanguages 1 and 2, and 0x0009 is that primary
    // alone, so the list tries exact and near matches.
    const WORD languages[] = {0, 0x0409, 0x0411, 0x0809, 0x0009, 0x0011, 0x0400, 0x0800, 0x0007};
    for (const resource &r : resources) {
        std::string key = std::string("find.") + r.type_name + "." + std::to_string(r.id);
        LPCWSTR name = MAKEINTRESOURCEW(r.id);
        find(key, name, r.type, false, 0, instance);
        // A null module stands for the program's own executable.
        find(key + ".null_module", name, r.type, false, 0, 0);
        for (WORD language : languages)
            find(key + ".language_" + oracle_hex(language, 4), name, r.type, true, language, instance);
    }
    // Names in text: "#101" is the id 101, other names and types are none
    // of the program's.
    find("find.menu.text_id", W("#101"), RESOURCE_TYPE(RT_MENU), false, 0, instance);
    find("find.dialog.text_id", W("#1001"), RESOURCE_TYPE(RT_DIALOG), false, 0, instance);
    find("find.menu.name", W("MAINMENU"), RESOURCE_TYPE(RT_MENU), false, 0, instance);
    find("find.menu.lower_name", W("menu"), RESOURCE_TYPE(RT_MENU), false, 0, instance);
    // Text is not the same as the predefined number: "MENU" asks for a custom type of that name,
    // not RT_MENU.
    find("find.type_name", MAKEINTRESOURCEW(101), W("MENU"), false, 0, instance);
    // A type can also be written as "#" and a decimal number; RT_MENU is 4, so this asks for the
    // menu type.
    find("find.type_text_id", MAKEINTRESOURCEW(101), W("#4"), false, 0, instance);
    find("find.type_zero", MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(0), false, 0, instance);
}

void show_menu(const std::string &key, HMENU menu, int depth)
{
    oracle_reset();
    int count = GetMenuItemCount(menu);
    oracle_line(key + ".count", count);
    // The loop goes one position past the last item to record how the calls answer there. A count
    // of -1 gives no rounds. At depth 3 just the count is recorded, which bounds the recursion.
    for (int position = 0; position <= count && depth < 3; position++) {
        std::string at = key + "." + std::to_string(position);
        WCHAR text[64];
        for (WCHAR &u : text)
            u = 0xAAAA;
        oracle_reset();
        int n = GetMenuStringW(menu, static_cast<UINT>(position), text, 64, MF_BYPOSITION);
        // One unit beyond the returned length takes in the terminator; when nothing was written,
        // it shows the 0xAAAA fill. With room for 64, n is at most 63, so this stays inside the
        // buffer.
        oracle_line(at + ".text", n, oracle_units(text, n + 1));
        oracle_reset();
        UINT id = GetMenuItemID(menu, position);
        // An item that opens a pop-up has no id and gives 0xFFFFFFFF; the cast shows it as -1.
        oracle_line(at + ".id", static_cast<int>(id));
        oracle_reset();
        HMENU sub = GetSubMenu(menu, position);
        oracle_line(at + ".sub", sub != 0);
        // The position is appended to the key, so item 2 of the first pop-up is recorded under
        // "menu.101.0.2".
        if (sub != 0)
            show_menu(at, sub, depth + 1);
    }
}

void menus(void)
{
    oracle_reset();
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(101));
    oracle_line("menu.load", menu != 0);
    show_menu("menu.101", menu, 0);
    // By command: the search goes into the pop-up menus.
    for (UINT command : {40001u, 40002u, 40003u, 0u}) {
        // Room 0 goes with a null buffer and asks for the length alone; 3 leaves space for two
        // units and the terminator, 1 for the terminator alone.
        for (int room : {64, 3, 1, 0}) {
            WCHAR text[64];
            for (WCHAR &u : text)
                u = 0xAAAA;
            oracle_reset();
            int n = GetMenuStringW(menu, command, room > 0 ? text : nullptr, room, MF_BYCOMMAND);
            oracle_line("menu.command." + std::to_string(command) + ".room_" + std::to_string(room), n,
                        oracle_units(text, room > 0 ? room : 0));
        }
    }
    oracle_reset();
    // This also destroys the pop-up menus inside it, so it comes after the last use of the menu.
    oracle_line("menu.destroy", DestroyMenu(menu) != FALSE);
    oracle_reset();
    // 102 and, below, 1001 are ids of a group icon and a dialog. A menu lookup considers the type
    // too, so an id used by another type does not count.
    oracle_line("menu.load_missing", LoadMenuW(instance, MAKEINTRESOURCEW(102)) != 0);
    oracle_reset();
    oracle_line("menu.load_dialog_id", LoadMenuW(instance, MAKEINTRESOURCEW(1001)) != 0);
}

}  // namespace

int main()
{
#ifdef _WIN32
    instance = GetModuleHandleW(nullptr);
#else
    instance = 0x00010000;
    // The image must be registered under this instance before lookups and menus run, because both
    // search by that handle.
    if (!host_register_resources(instance, host_program_resources, host_program_resources_size))
        return 1;
#endif
    lookups();
    menus();
    return 0;
}
