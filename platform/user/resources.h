// Resources: a program's resource directory, found by type, id and language
// through its instance handle, and the reader of its image.
//
// Here a program's resources are the compiled image of its resource
// script (the .res format: a sequence of entries, each a header naming type,
// id and language, then the data, all DWORD-aligned). The program's start-up
// registers that image under the program's instance handle; FindResourceW
// and its companions then read it in place. The image reader, like the
// template readers (menus.h, dialogs.h), checks every offset against its
// byte range (readers.h), so it accepts any input.
#ifndef KESTRUNE_PLATFORM_RESOURCES_H
#define KESTRUNE_PLATFORM_RESOURCES_H

#include "base/wintypes.h"
#include "user/readers.h"
#include "user/winstyles.h"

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

// FindResourceW takes the language neutral entry, else this layer's
// user language (English, United States), else the first entry of that type and
// id. FindResourceExW takes exactly the language given (0, and the user's
// and the system's default languages 0x400 and 0x800: as FindResourceW). A
// name or type "#NUMBER" is the integer id NUMBER, as MAKEINTRESOURCEW
// makes it. A null module handle names the program. Failures return 0 with the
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

// No device counterpart: the start-up's registration of a module's resource image, which
// must stay in place while the module runs. Returns FALSE (ERROR_BAD_FORMAT)
// when the image cannot be read.
KESTRUNE_API BOOL host_register_resources(HINSTANCE instance, const void *image, size_t size);

// When `data` lies inside the data of a registered resource, the bytes from
// it to that resource's end; readers of in-memory templates bound themselves
// by it.
bool host_resource_room(const void *data, size_t &room);

struct host_resource_entry {
    host_resource_id type;
    host_resource_id name;
    WORD language;
    size_t offset;  // of the data, from the start of the image
    size_t size;
};

// Reads a .res image: every entry but the leading empty one that marks the
// 32-bit format. False when any entry runs past the end or is malformed.
bool host_read_resource_image(const BYTE *image, size_t size, std::vector<host_resource_entry> &entries);

#endif
