// ShellExecuteEx: documents open with the desktop's default application
// (GIO, as xdg-open does); programs (ELF programs for this machine, or files
// that start with "#!") start directly, with the parameter text split into
// arguments here. No shell ever sees any of it.
#include "shell/shell.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/text.h"
#include "host/desktop.h"
#include "host/fileio.h"
#include "shell/contenttype.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void *reap_process(void *payload)
{
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(payload));
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Closing a process handle: the process is reaped now if it has ended, or by
// a small thread of its own when it does.
void release_process(void *payload)
{
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(payload));
    if (waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    pthread_t thread;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attributes, reap_process, payload);
    pthread_attr_destroy(&attributes);
}

BOOL fail(SHELLEXECUTEINFO *info, UINT se_error, DWORD code)
{
    info->hInstApp = se_error;
    SetLastError(code);
    return FALSE;
}

// The shell's own code for hInstApp beside a last-error code.
UINT se_error(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_TOO_MANY_OPEN_FILES: return SE_ERR_OOM;
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    default: return SE_ERR_ACCESSDENIED;
    }
}

BOOL fail_code(SHELLEXECUTEINFO *info, DWORD code)
{
    return fail(info, se_error(code), code);
}

// A start refused for want of processes (fork's EAGAIN, the process limit)
// is a lack of resources, as the platform reports it.
BOOL fail_errno(SHELLEXECUTEINFO *info, int error, const std::string &path)
{
    if (error == EAGAIN)
        return fail_code(info, ERROR_NOT_ENOUGH_MEMORY);
    return fail_code(info, host_error_from_errno_path(error, path.c_str()));
}

BOOL fail_spawn(SHELLEXECUTEINFO *info, const GError *error, const std::string &path)
{
    if (error->domain != G_SPAWN_ERROR)
        return fail_code(info, ERROR_GEN_FAILURE);
    switch (error->code) {
    case G_SPAWN_ERROR_NOENT: return fail_errno(info, ENOENT, path);
    case G_SPAWN_ERROR_CHDIR: return fail_code(info, ERROR_PATH_NOT_FOUND);
    case G_SPAWN_ERROR_FORK: case G_SPAWN_ERROR_NOMEM: return fail_code(info, ERROR_NOT_ENOUGH_MEMORY);
    case G_SPAWN_ERROR_MFILE: case G_SPAWN_ERROR_NFILE:
        return fail_code(info, ERROR_TOO_MANY_OPEN_FILES);
    case G_SPAWN_ERROR_NOEXEC: return fail_code(info, ERROR_BAD_FORMAT);
    case G_SPAWN_ERROR_TOO_BIG: return fail_code(info, ERROR_FILENAME_EXCED_RANGE);
    default: return fail_code(info, ERROR_ACCESS_DENIED);
    }
}

bool keep_process(SHELLEXECUTEINFO *info, GPid pid)
{
    if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) == 0 || pid <= 0)
        return true;
    void *payload = reinterpret_cast<void *>(static_cast<intptr_t>(pid));
    info->hProcess = host_handle_new(HOST_HANDLE_PROCESS, payload, release_process);
    return info->hProcess != 0;
}

GSpawnFlags spawn_flags(const SHELLEXECUTEINFO *info)
{
    // Without a process handle to keep, GLib reaps the child itself.
    return (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? G_SPAWN_DO_NOT_REAP_CHILD : G_SPAWN_DEFAULT;
}

uint16_t elf_half(const unsigned char *bytes, unsigned char encoding)
{
    return encoding == ELFDATA2MSB ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                                   : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

// Whether an ELF header is that of a program this process's machine runs:
// the class, data encoding and machine of the header that the loader mapped
// for this library, and a program's or shared object's type.
bool runs_here(const unsigned char *header, size_t size)
{
    Dl_info self;
    if (size < 20 || dladdr(reinterpret_cast<void *>(&host_split_parameters), &self) == 0
        || self.dli_fbase == nullptr)
        return false;
    const unsigned char *own = static_cast<const unsigned char *>(self.dli_fbase);
    uint16_t type = elf_half(header + 16, header[EI_DATA]);
    return header[EI_CLASS] == own[EI_CLASS] && header[EI_DATA] == own[EI_DATA]
           && header[EI_VERSION] == EV_CURRENT && header[18] == own[18] && header[19] == own[19]
           && (type == ET_EXEC || type == ET_DYN);
}


// Starts `program` with posix_spawn, which reports a file the kernel does
// not start as ENOEXEC and, unlike execvp and GLib's spawning, never hands
// it to /bin/sh instead. The child gets no blocked signal, the default
// action for the two the runtime ignores (SIGPIPE, SIGXFSZ), and no
// descriptor but the three standard ones, as a program started from a file
// manager.
BOOL start_program(SHELLEXECUTEINFO *info, const std::string &program, LPCWSTR wide_parameters,
                   const std::string &folder)
{
    // No argument list longer than the system's limit starts a program: such
    // a text is refused before it costs any memory.
    long arg_max = sysconf(_SC_ARG_MAX);
    size_t length = 0;
    while (wide_parameters != nullptr && wide_parameters[length] != 0) {
        if (++length > static_cast<size_t>(arg_max > 0 ? arg_max : 131072))
            return fail_code(info, ERROR_FILENAME_EXCED_RANGE);
    }
    size_t size = 0;
    char *parameters = wide_parameters != nullptr ? host_utf8_alloc(wide_parameters, length, &size)
                                                  : nullptr;
    char **argv = wide_parameters == nullptr || parameters != nullptr
                      ? host_split_parameters(program.c_str(), parameters, size)
                      : nullptr;
    std::free(parameters);
    if (argv == nullptr)
        return fail_code(info, ERROR_NOT_ENOUGH_MEMORY);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool have_actions = posix_spawn_file_actions_init(&actions) == 0;
    bool have_attributes = posix_spawnattr_init(&attributes) == 0;
    int error = have_actions && have_attributes ? 0 : ENOMEM;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    if (error == 0 && !folder.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (error == 0)
        error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    if (have_actions)
        posix_spawn_file_actions_destroy(&actions);
    if (have_attributes)
        posix_spawnattr_destroy(&attributes);
    std::free(argv);
    BOOL result = TRUE;
    if (error != 0) {
        result = fail_errno(info, error, program);
    } else if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) == 0) {
        release_process(reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
        info->hInstApp = HOST_SE_SUCCESS;
    } else if (!keep_process(info, pid)) {
        release_process(reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
        result = fail_code(info, ERROR_NOT_ENOUGH_MEMORY);
    } else {
        info->hInstApp = HOST_SE_SUCCESS;
    }
    return result;
}

void *no_work(void *)
{
    return nullptr;
}

// 0 when the process can start one more thread; ERROR_NOT_ENOUGH_MEMORY when
// the process limit or memory refuses it (then no process starts either).
DWORD thread_check()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, no_work, nullptr) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    pthread_join(thread, nullptr);
    return 0;
}

void enter_folder(gpointer folder)
{
    // In the child, before the application starts: its working folder.
    if (chdir(static_cast<const char *>(folder)) != 0)
        _exit(127);
}

void note_pid(GDesktopAppInfo *, GPid pid, gpointer data)
{
    *static_cast<GPid *>(data) = pid;
}

BOOL open_document(SHELLEXECUTEINFO *info, const std::string &document, bool folder_item,
                   const std::string &folder)
{
    // GIO's spawning needs descriptors for its pipes and reports their
    // absence as a failure of no kind; it starts threads of its own, and
    // ends the process when it cannot. Both are told apart here.
    DWORD code = host_descriptor_check();
    if (code == 0)
        code = thread_check();
    if (code != 0)
        return fail_code(info, code);
    GFile *file = g_file_new_for_path(document.c_str());
    std::string content_type = host_content_type(document, document, folder_item, true);
    GAppInfo *app = g_app_info_get_default_for_type(content_type.c_str(), FALSE);
    BOOL result;
    if (app == nullptr) {
        result = fail(info, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    } else {
        gchar *uri = g_file_get_uri(file);
        GList uris = {uri, nullptr, nullptr};
        GError *error = nullptr;
        GPid pid = 0;
        bool launched;
        if (G_IS_DESKTOP_APP_INFO(app)) {
            launched = g_desktop_app_info_launch_uris_as_manager(
                G_DESKTOP_APP_INFO(app), &uris, nullptr,
                static_cast<GSpawnFlags>(spawn_flags(info) | G_SPAWN_SEARCH_PATH),
                folder.empty() ? nullptr : enter_folder,
                folder.empty() ? nullptr : const_cast<char *>(folder.c_str()), note_pid, &pid,
                &error);
        } else {
            launched = g_app_info_launch_uris(app, &uris, nullptr, &error);
        }
        if (!launched) {
            result = fail_spawn(info, error, document);
            g_error_free(error);
        } else if (!keep_process(info, pid)) {
            result = fail(info, SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY);
        } else {
            info->hInstApp = HOST_SE_SUCCESS;
            result = TRUE;
        }
        g_free(uri);
        g_object_unref(app);
    }
    g_object_unref(file);
    return result;
}

// "", "open" and "explore" (any case): the verbs ShellExecuteEx carries
// out on a file. Measured before it is converted, so a long text is simply unknown.
bool known_verb(LPCWSTR wide)
{
    size_t length = 0;
    while (wide != nullptr && wide[length] != 0) {
        if (++length > 8)
            return false;
    }
    std::string verb = host_utf8_from_wide(wide);
    return verb.empty() || strcasecmp(verb.c_str(), "open") == 0
           || strcasecmp(verb.c_str(), "explore") == 0;
}

}  // namespace

DWORD host_classify_executable(const std::string &path, host_file_kind *kind)
{
    DWORD code = 0;
    int fd = host_open_regular(path.c_str(), &code);
    if (fd < 0)
        return code;
    unsigned char header[64];
    size_t size = 0;
    if (!host_read_bytes(fd, header, sizeof header, &size))
        code = host_error_from_errno(errno);
    close(fd);
    if (size >= 2 && header[0] == '#' && header[1] == '!')
        *kind = HOST_PROGRAM;
    else if (size >= SELFMAG && std::memcmp(header, ELFMAG, SELFMAG) == 0)
        *kind = runs_here(header, size) ? HOST_PROGRAM : HOST_FOREIGN_PROGRAM;
    else
        *kind = HOST_DOCUMENT;
    return code;
}

char **host_split_parameters(const char *program, const char *text, size_t length)
{
    // One block: the pointers, then the arguments' text. An argument is never
    // longer than the text it comes from, and arguments are separated, so
    // length / 2 + 1 arguments and length + 1 bytes of text always suffice.
    if (length > SIZE_MAX / (2 * sizeof(char *)) - 3)
        return nullptr;
    size_t slots = length / 2 + 3;
    char **argv = static_cast<char **>(std::malloc(slots * sizeof(char *) + length + 1));
    if (argv == nullptr)
        return nullptr;
    char *out = reinterpret_cast<char *>(argv + slots);
    size_t count = 0, i = 0;
    argv[count++] = const_cast<char *>(program);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (;;) {
        while (i < length && blank(text[i]))
            i++;
        if (i >= length)
            break;
        argv[count++] = out;
        bool quoted = false;
        while (i < length) {
            char c = text[i];
            if (!quoted && blank(c))
                break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < length && text[i] == '\\') {
                    slashes++;
                    i++;
                }
                if (i < length && text[i] == '"') {
                    std::memset(out, '\\', slashes / 2);
                    out += slashes / 2;
                    if (slashes % 2 == 1) {
                        *out++ = '"';
                        i++;
                    }
                } else {
                    std::memset(out, '\\', slashes);
                    out += slashes;
                }
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                *out++ = c;
            i++;
        }
        *out++ = 0;
    }
    argv[count] = nullptr;
    return argv;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO *info)
{
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->cbSize != sizeof(SHELLEXECUTEINFO))
        return fail(info, SE_ERR_ACCESSDENIED, ERROR_INVALID_PARAMETER);
    info->hInstApp = 0;
    info->hProcess = 0;
    // The texts are measured before they are converted: a caller's text of
    // any length costs no more than the longest that can work.
    if (!known_verb(info->lpVerb))
        return fail(info, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    std::string file, folder;
    DWORD code = info->lpFile != nullptr ? host_path_from_wide(info->lpFile, file) : 0;
    if (code == 0 && info->lpDirectory != nullptr)
        code = host_path_from_wide(info->lpDirectory, folder);
    if (code != 0)
        return fail_code(info, code);
    if (file.empty())
        return fail(info, SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    struct stat st;
    if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return fail(info, SE_ERR_PNF, ERROR_PATH_NOT_FOUND);

    // A relative file is looked for in the given folder (or the current
    // one); a bare program name not found there is looked for on PATH.
    std::string base = folder.empty() ? host_absolute_path(".") : host_absolute_path(folder);
    std::string target = file[0] == '/' ? file : base + "/" + file;
    if (stat(target.c_str(), &st) != 0) {
        int error = errno;
        gchar *found = file.find('/') == std::string::npos ? g_find_program_in_path(file.c_str())
                                                           : nullptr;
        if (found == nullptr)
            return fail_errno(info, error, target);
        target = found;
        g_free(found);
        if (stat(target.c_str(), &st) != 0)
            return fail_errno(info, errno, target);
    }
    if (S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0) {
        // The execute bit alone makes no program: storage cards mounted with
        // every file executable are common. A document that has it opens by
        // its type, as in a file manager; an ELF file for another machine
        // (or a broken one) is a program that cannot start here.
        host_file_kind kind = HOST_DOCUMENT;
        code = host_classify_executable(target, &kind);
        if (code != 0)
            return fail_code(info, code);
        if (kind == HOST_PROGRAM)
            return start_program(info, target, info->lpParameters, folder);
        if (kind == HOST_FOREIGN_PROGRAM)
            return fail_code(info, ERROR_BAD_FORMAT);
    }
    if (access(target.c_str(), R_OK) != 0)
        return fail_errno(info, errno, target);
    return open_document(info, target, S_ISDIR(st.st_mode), folder);
}
