// The handle table, shared by every function of this layer that hands out handles.
#include "base/handles.h"

#include "base/errors.h"

#include <map>
#include <mutex>

namespace {

// Maps 32-bit handle values to a kind, a payload and the function that frees it, in one table
// guarded by table_lock. host_handle_new takes over the payload, lookups lend it out, and
// host_handle_close removes the entry and releases it. Lookups and closing must name the handle's
// own kind, so the platform functions at the end just close with a fixed one.
struct handle_entry {
    int kind;
    void *payload;
    host_handle_release release;
};

std::mutex table_lock;
// Never destroyed: handles that a program still holds at exit keep their
// payloads, as the platform keeps them until the process ends.
std::map<HANDLE, handle_entry> &table = *new std::map<HANDLE, handle_entry>;
HANDLE next_handle = 0x10000;

}  // namespace

BOOL host_handle_close(HANDLE handle, int kind)
{
    handle_entry entry = {0, nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(table_lock);
        auto it = table.find(handle);
        if (it != table.end() && it->second.kind == kind) {
            entry = it->second;
            table.erase(it);
        }
    }
    // Kind 0 means that no entry matched, so no real kind may be 0.
    if (entry.kind == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Runs after the lock is dropped: std::mutex is not recursive, so a release function that used
    // the table would otherwise deadlock.
    if (entry.release != nullptr)
        entry.release(entry.payload);
    return TRUE;
}

HANDLE host_handle_new(int kind, void *payload, host_handle_release release)
{
    HANDLE handle = 0;
    {
        std::lock_guard<std::mutex> guard(table_lock);
        // At most 2^30 handles can exist, so a free value is always found.
        if (table.size() < 0x3FFFFFFF) {
            do {
                // The step comes before use, so the first handle is 0x10004. After 0xFFFFFFFC the
                // sum wraps to 0 and is lifted to 0x10000, which keeps 0 free to mean failure.
                next_handle += 4;
                if (next_handle < 0x10000)
                    next_handle = 0x10000;
            } while (table.count(next_handle) != 0);
            handle = next_handle;
            table[handle] = handle_entry{kind, payload, release};
        }
    }
    if (handle == 0) {
        if (release != nullptr)
            release(payload);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

void *host_handle_payload(HANDLE handle, int kind)
{
    std::lock_guard<std::mutex> guard(table_lock);
    auto it = table.find(handle);
    return it != table.end() && it->second.kind == kind ? it->second.payload : nullptr;
}

void *host_handle_payload_or_fail(HANDLE handle, int kind, DWORD code)
{
    void *payload = host_handle_payload(handle, kind);
    if (payload == nullptr)
        SetLastError(code);
    return payload;
}

int host_handle_kind(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(table_lock);
    auto it = table.find(handle);
    return it != table.end() ? it->second.kind : 0;
}

BOOL DestroyIcon(HICON icon)
{
    return host_handle_close(icon, HOST_HANDLE_ICON);
}

BOOL DeleteObject(HANDLE object)
{
    return host_handle_close(object, HOST_HANDLE_BITMAP);
}

BOOL CloseHandle(HANDLE object)
{
    return host_handle_close(object, HOST_HANDLE_PROCESS);
}
