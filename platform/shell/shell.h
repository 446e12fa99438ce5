// The device shell's functions and records, as the host layer provides them.
#ifndef KESTRUNE_PLATFORM_SHELL_H
#define KESTRUNE_PLATFORM_SHELL_H

#include "base/wintypes.h"

#include <string>
#include <vector>

#define MAX_PATH 260

// SHGetFileInfo flags.
#define SHGFI_LARGEICON 0x0
#define SHGFI_SMALLICON 0x1
#define SHGFI_OPENICON 0x2
#define SHGFI_SHELLICONSIZE 0x4
#define SHGFI_PIDL 0x8
#define SHGFI_USEFILEATTRIBUTES 0x10
#define SHGFI_ICON 0x100
#define SHGFI_DISPLAYNAME 0x200
#define SHGFI_TYPENAME 0x400
#define SHGFI_ATTRIBUTES 0x800
#define SHGFI_ICONLOCATION 0x1000
#define SHGFI_EXETYPE 0x2000
#define SHGFI_SYSICONINDEX 0x4000
#define SHGFI_LINKOVERLAY 0x8000
#define SHGFI_SELECTED 0x10000

// Shell item attributes.
#define SFGAO_CANCOPY 0x1
#define SFGAO_CANMOVE 0x2
#define SFGAO_CANLINK 0x4
#define SFGAO_CANRENAME 0x10
#define SFGAO_CANDELETE 0x20
#define SFGAO_HASPROPSHEET 0x40
#define SFGAO_DROPTARGET 0x100
#define SFGAO_CAPABILITYMASK 0x177
#define SFGAO_LINK 0x10000
#define SFGAO_SHARE 0x20000
#define SFGAO_READONLY 0x40000
#define SFGAO_GHOSTED 0x80000
#define SFGAO_DISPLAYATTRMASK 0xF0000
#define SFGAO_VALIDATE 0x1000000
#define SFGAO_REMOVABLE 0x2000000
#define SFGAO_FILESYSANCESTOR 0x10000000
#define SFGAO_FOLDER 0x20000000
#define SFGAO_FILESYSTEM 0x40000000
#define SFGAO_HASSUBFOLDER 0x80000000u
#define SFGAO_CONTENTSMASK 0x80000000u

// File attributes, as SHGFI_USEFILEATTRIBUTES reads them.
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_HIDDEN 0x2
#define FILE_ATTRIBUTE_SYSTEM 0x4
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80

// SHAddToRecentDocs kinds.
#define SHARD_PIDL 1
#define SHARD_PATH 2

// The shortcut functions' flag that replaces an existing shortcut.
#define SHORTCUT_OVERWRITE 1

// Shell_NotifyIcon's messages and flags (the desktop build has no notification area).
#define NIM_ADD 0
#define NIM_MODIFY 1
#define NIM_DELETE 2
#define NIF_MESSAGE 1
#define NIF_ICON 2
#define NIF_TIP 4

// Special folders (SHGetSpecialFolderPath's CSIDL_ values).
#define CSIDL_DESKTOP 0
#define CSIDL_PROGRAMS 2
#define CSIDL_CONTROLS 3
#define CSIDL_PRINTERS 4
#define CSIDL_PERSONAL 5
#define CSIDL_STARTUP 7
#define CSIDL_RECENT 8
#define CSIDL_SENDTO 9
#define CSIDL_BITBUCKET 10
#define CSIDL_STARTMENU 11
#define CSIDL_DESKTOPDIRECTORY 16
#define CSIDL_DRIVES 17
#define CSIDL_NETWORK 18
#define CSIDL_NETHOOD 19
#define CSIDL_FONTS 20
#define CSIDL_TEMPLATES 21

// ShellExecuteEx.
#define SEE_MASK_NOCLOSEPROCESS 0x40
#define SEE_MASK_FLAG_NO_UI 0x400
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32
// hInstApp after a successful start: any value above 32 means success.
#define HOST_SE_SUCCESS 42

typedef struct {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
} SHFILEINFO;

typedef struct {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFO;

static_assert(sizeof(SHFILEINFO) == 692, "SHFILEINFO keeps the device's layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SHELLEXECUTEINFO) == 60, "SHELLEXECUTEINFO keeps the device's layout");
#endif

// Writes a shortcut file: the text "<length>#<target>" (the target's length
// in UTF-16 units, "#", the target in UTF-8). Fails if the file exists
// (ERROR_ALREADY_EXISTS) or its folder is missing (ERROR_PATH_NOT_FOUND).
// The file is written whole under a temporary name in the same folder, then
// linked into place, so a run killed meanwhile leaves no shortcut or a whole
// one (and a temporary file that the next creation in that folder removes).
KESTRUNE_API BOOL SHCreateShortcut(LPCWSTR shortcut, LPCWSTR target);
// SHCreateShortcut with flags: SHORTCUT_OVERWRITE replaces a file that is
// there (a shortcut, or an empty file an interrupted older version left).
KESTRUNE_API BOOL host_create_shortcut(LPCWSTR shortcut, LPCWSTR target, DWORD flags);
// Reads a shortcut file back into `buffer` (room for `capacity` units with
// the terminator). A malformed file (an empty one included) fails with
// ERROR_INVALID_DATA, a target that does not fit with
// ERROR_INSUFFICIENT_BUFFER, what is no regular file (a FIFO, a device) at
// once with ERROR_ACCESS_DENIED.
KESTRUNE_API BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR buffer, int capacity);
// Loads a BMP file (BMP only) into a bitmap handle, released by
// DeleteObject; 0 on failure (ERROR_BAD_FORMAT when it is no BMP).
KESTRUNE_API HBITMAP SHLoadDIBitmap(LPCWSTR path);
// The system's out-of-memory message box, on the desktop's display.
KESTRUNE_API BOOL SHShowOutOfMemory(HWND owner, UINT flags);
// SHARD_PATH: adds the document (a wide path) to the desktop's recent
// documents, $XDG_DATA_HOME/recently-used.xbel, as application "Kestrune". A
// null path removes this application's own entries and nothing else. Other
// entries are kept as they are, the list bounded as GTK bounds it; on a
// failure (ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL, ERROR_ACCESS_DENIED,
// ERROR_INVALID_DATA for a list GLib cannot read, ...) the list stays as it
// was. See recentdocs.cpp.
KESTRUNE_API void SHAddToRecentDocs(UINT kind, LPCVOID data);
// File information from the file system and the desktop's MIME database.
// Returns non-zero on success, 0 (with the last-error code) when the query
// fails.
KESTRUNE_API DWORD SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO *info, UINT size,
                                 UINT flags);
// Opens a document with the desktop's default application, or starts a
// program directly (never through a shell): an executable file that is an
// ELF program for this machine or starts with "#!". Any other executable
// file opens as a document; an ELF file for another machine fails with
// ERROR_BAD_FORMAT. Out of memory or processes fails with
// ERROR_NOT_ENOUGH_MEMORY, out of descriptors with ERROR_TOO_MANY_OPEN_FILES.
KESTRUNE_API BOOL ShellExecuteEx(SHELLEXECUTEINFO *info);

// How ShellExecuteEx splits a parameter text into arguments: white space
// separates them; double quotes group white space into one; 2n backslashes
// before a quote give n backslashes and the quote acts, 2n+1 give n and a
// literal quote; other backslashes are literal. Returns the argument vector
// of `program` (argv[0] is `program` itself, which stays the caller's), null
// terminated, in one malloc block that the caller frees; null when memory
// is exhausted.
char **host_split_parameters(const char *program, const char *text, size_t length);

// What an executable file is to ShellExecuteEx, from its first bytes.
enum host_file_kind {
    HOST_PROGRAM,          // an ELF program for this machine, or "#!": it starts
    HOST_FOREIGN_PROGRAM,  // ELF, but for another machine or broken
    HOST_DOCUMENT,         // anything else: it only carries the execute bit
};
// Reads the start of the regular file `path`; returns 0 with `*kind` set,
// or the platform's code when the file cannot be read (a FIFO or device
// included: ERROR_ACCESS_DENIED).
DWORD host_classify_executable(const std::string &path, host_file_kind *kind);

#endif
