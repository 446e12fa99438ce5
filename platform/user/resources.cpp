// Resource directories of registered modules, and the .res image reader.
#include "user/resources.h"

#include "base/errors.h"
#include "base/handles.h"

namespace {

// One registered image and its parsed directory. The image is borrowed, not copied; the entries
// hold offsets into it.
struct host_module {
    HINSTANCE instance;
    const BYTE *image;
    size_t size;
    std::vector<host_resource_entry> entries;
    // The handles of its entries (found and loaded), made when first asked
    // for and kept while the process runs, as the platform keeps them while
    // the module is loaded.
    std::vector<HANDLE> found;
    // Both handle lists run parallel to `entries` by index, but may be shorter, and 0 marks a
    // handle not made yet.
    std::vector<HANDLE> loaded;
};

// Handles name a module by its index here, so modules are only appended, never removed or
// reordered. The first one registered also answers for a null module handle.
std::vector<host_module> modules;

// The payload of a resource handle and of a loaded-resource handle: which
// module's entry it names.
struct resource_ref {
    size_t module;
    size_t entry;
};

// Passed to the handle table with each reference that entry_handle allocates, to free it.
void release_ref(void *payload)
{
    delete static_cast<resource_ref *>(payload);
}

// The handle of `kind` for an entry: 0 with the last-error code set when the
// handle table refuses it.
HANDLE entry_handle(size_t index, size_t entry, int kind)
{
    std::vector<HANDLE> &handles = kind == HOST_HANDLE_RESOURCE ? modules[index].found
                                                                : modules[index].loaded;
    // Grown only as far as the entry asked for. A creation that gave 0 leaves the slot at 0, so
    // the next call tries again.
    if (handles.size() <= entry)
        handles.resize(entry + 1, 0);
    if (handles[entry] == 0)
        handles[entry] = host_handle_new(kind, new resource_ref{index, entry}, release_ref);
    return handles[entry];
}

// The primary language sits in the low 10 bits and the sublanguage above them: 1 << 10 | 9 is
// 0x0409.
const WORD host_user_language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

bool id_matches(const host_resource_id &id, LPCWSTR wanted)
{
    // A value below 65536 is an ordinal and not an address, so this must be settled before
    // `wanted` is read as text.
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
        // Both sides are folded, 'a' (97) to 'A' (65); characters outside a to z must match
        // exactly.
        if (a >= 'a' && a <= 'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    // Rejects a `wanted` that is only the start of the stored name: "MENU" against "MENU2" ends
    // with n at 4 and a size of 5.
    return n == id.text.size();
}

// A name or type in text of the form "#NUMBER" stands for that integer id,
// as the platform reads it.
LPCWSTR text_id(LPCWSTR id)
{
    if (id == nullptr || IS_INTRESOURCE(id) || id[0] != u'#' || id[1] == 0)
        return id;
    unsigned long value = 0;
    for (size_t i = 1; id[i] != 0; i++) {
        if (id[i] < u'0' || id[i] > u'9' || value > 0xFFFF)
            return id;
        value = value * 10 + static_cast<unsigned long>(id[i] - u'0');
    }
    return value <= 0xFFFF ? MAKEINTRESOURCEW(value) : id;
}

// Finds the entry; `language` -1 picks by the default order.
HRSRC find_resource(HMODULE module, LPCWSTR type, LPCWSTR name, int language)
{
    type = text_id(type);
    name = text_id(name);
    size_t index = 0;
    for (; index < modules.size(); index++) {
        if (modules[index].instance == module || (module == 0 && index == 0))
            break;
    }
    if (index == modules.size() || type == nullptr || name == nullptr) {
        SetLastError(index == modules.size() ? ERROR_INVALID_HANDLE
                     : type == nullptr       ? ERROR_RESOURCE_TYPE_NOT_FOUND
                                             : ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const host_module &m = modules[index];
    bool type_seen = false;
    long first = -1, user = -1, neutral = -1, exact = -1;
    for (size_t i = 0; i < m.entries.size(); i++) {
        const host_resource_entry &e = m.entries[i];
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
    return entry_handle(index, static_cast<size_t>(chosen), HOST_HANDLE_RESOURCE);
}

// The entry a handle of `kind` names, with its module, or null.
const host_resource_entry *entry_of(HANDLE handle, int kind, const resource_ref **ref)
{
    const resource_ref *r = static_cast<const resource_ref *>(host_handle_payload(handle, kind));
    // The indices are checked on each use because registering a module again can leave it with
    // fewer entries than when the handle was made.
    if (r == nullptr || r->module >= modules.size() || r->entry >= modules[r->module].entries.size())
        return nullptr;
    *ref = r;
    return &modules[r->module].entries[r->entry];
}

}  // namespace

bool host_read_resource_image(const BYTE *image, size_t size, std::vector<host_resource_entry> &entries)
{
    entries.clear();
    // A null image is accepted only with size 0, which reads as an empty directory.
    host_reader r{image, size, 0, image != nullptr || size == 0};
    bool first = true;
    while (r.ok && r.at < r.size) {
        size_t start = r.at;
        DWORD data_size = 0, header_size = 0, data_version = 0, version = 0, characteristics = 0;
        WORD memory_flags = 0, language = 0;
        host_resource_entry e{{true, 0, {}}, {true, 0, {}}, 0, 0, 0};
        if (!host_read_dword(r, data_size) || !host_read_dword(r, header_size)
            || !host_read_id(r, e.type) || !host_read_id(r, e.name) || !host_read_align(r)
            || !host_read_dword(r, data_version) || !host_read_word(r, memory_flags)
            || !host_read_word(r, language) || !host_read_dword(r, version)
            || !host_read_dword(r, characteristics))
            return false;
        // 32 is the smallest header: 8 bytes of sizes, 4 each for an ordinal type and name, and 16
        // for the remaining fields. The last test rejects a header whose fields ran past its
        // stated size. As `header_size` is at most `size - start`, the subtraction for the data
        // below cannot wrap.
        if (header_size < 32 || header_size > size - start || r.at - start > header_size)
            return false;
        // The stated header size places the data, not where the reader stopped, so extra header
        // bytes are skipped.
        size_t data_at = start + header_size;
        if (data_size > size - data_at)
            return false;
        e.language = language;
        e.offset = data_at;
        e.size = data_size;
        // Only the first entry can be the marker; a later one of the same shape is stored like the
        // others.
        bool empty_marker = first && data_size == 0 && e.type.is_ordinal && e.type.ordinal == 0;
        if (!empty_marker)
            entries.push_back(e);
        first = false;
        // The next header starts on a multiple of 4: data ending at 70 is followed by a header at
        // 72.
        r.at = data_at + data_size;
        if (!host_read_align(r))
            return false;
    }
    return r.ok;
}

bool host_resource_room(const void *data, size_t &room)
{
    const BYTE *p = static_cast<const BYTE *>(data);
    for (const host_module &m : modules) {
        if (p < m.image || p >= m.image + m.size)
            continue;
        size_t at = static_cast<size_t>(p - m.image);
        for (const host_resource_entry &e : m.entries) {
            // An entry without data never matches. For offset 32 and size 20, a pointer 40 bytes
            // into the image leaves a room of 12.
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
    // Parsed into a local list first, so an image that is refused leaves an earlier registration
    // untouched.
    std::vector<host_resource_entry> entries;
    // At most 254 modules of fewer than 65535 resources each.
    if (instance == 0 || modules.size() >= 255
        || !host_read_resource_image(static_cast<const BYTE *>(image), size, entries)
        || entries.size() >= 0xFFFF) {
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    // A second registration replaces the image in place, which keeps the module's index. Handles
    // made before then name the entry at the same position in the new image.
    for (host_module &m : modules) {
        if (m.instance == instance) {
            m.image = static_cast<const BYTE *>(image);
            m.size = size;
            m.entries = std::move(entries);
            return TRUE;
        }
    }
    modules.push_back(host_module{instance, static_cast<const BYTE *>(image), size, std::move(entries), {}, {}});
    return TRUE;
}

// The name comes before the type here, the reverse of FindResourceExW and find_resource.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return find_resource(module, type, name, -1);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    // The neutral language and the user's and the system's default
    // languages ask for the default order.
    bool default_order = language == 0 || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
                         || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
    return find_resource(module, type, name, default_order ? -1 : language);
}

// Copies no data: it checks the found handle and gives the second kind of handle for the same
// entry. A null module accepts a resource of any module.
HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const resource_ref *ref = nullptr;
    if (entry_of(resource, HOST_HANDLE_RESOURCE, &ref) == nullptr
        || (module != 0 && modules[ref->module].instance != module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry_handle(ref->module, ref->entry, HOST_HANDLE_LOADED_RESOURCE);
}

LPVOID LockResource(HGLOBAL loaded)
{
    const resource_ref *ref = nullptr;
    const host_resource_entry *e = entry_of(loaded, HOST_HANDLE_LOADED_RESOURCE, &ref);
    if (e == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The pointer leads into the registered image itself, so it is not the caller's to free and
    // lasts as long as that image. The cast only fits the return type.
    return const_cast<BYTE *>(modules[ref->module].image + e->offset);
}

// Takes the handle from FindResourceW, not the one from LoadResource, which is of another kind.
DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const resource_ref *ref = nullptr;
    const host_resource_entry *e = entry_of(resource, HOST_HANDLE_RESOURCE, &ref);
    if (e == nullptr || (module != 0 && modules[ref->module].instance != module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(e->size);
}
