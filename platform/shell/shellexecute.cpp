// ShellExecuteEx: documents open with the desktop's default application
// (GIO, as xdg-open does); executable files start directly, with the
// parameter text split into arguments here. No shell ever sees any of it.
#include "shell.h"

#include "contenttype.h"
#include "errors.h"
#include "handles.h"
#include "text.h"
#include "desktop.h"

#include <cerrno>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

BOOL fail_errno(SHELLEXECUTEINFO *info, int error, const std::string &path)
{
    DWORD code = host_error_from_errno_path(error, path.c_str());
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return fail(info, SE_ERR_FNF, code);
    case ERROR_PATH_NOT_FOUND: return fail(info, SE_ERR_PNF, code);
    case ERROR_NOT_ENOUGH_MEMORY: return fail(info, SE_ERR_OOM, code);
    case ERROR_BAD_FORMAT: return fail(info, ERROR_BAD_FORMAT, code);
    default: return fail(info, SE_ERR_ACCESSDENIED, code);
    }
}

BOOL fail_spawn(SHELLEXECUTEINFO *info, const GError *error, const std::string &path)
{
    if (error->domain != G_SPAWN_ERROR)
        return fail(info, SE_ERR_ACCESSDENIED, ERROR_GEN_FAILURE);
    switch (error->code) {
    case G_SPAWN_ERROR_NOENT: return fail_errno(info, ENOENT, path);
    case G_SPAWN_ERROR_CHDIR: return fail(info, SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
    case G_SPAWN_ERROR_NOMEM: return fail(info, SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY);
    case G_SPAWN_ERROR_NOEXEC: return fail(info, ERROR_BAD_FORMAT, ERROR_BAD_FORMAT);
    case G_SPAWN_ERROR_TOO_BIG: return fail(info, SE_ERR_ACCESSDENIED, ERROR_FILENAME_EXCED_RANGE);
    default: return fail(info, SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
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

BOOL start_program(SHELLEXECUTEINFO *info, const std::string &program,
                   const std::string &parameters, const std::string &folder)
{
    std::vector<std::string> arguments = host_split_parameters(parameters);
    std::vector<gchar *> argv;
    argv.push_back(const_cast<gchar *>(program.c_str()));
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    GPid pid = 0;
    GError *error = nullptr;
    if (!g_spawn_async(folder.empty() ? nullptr : folder.c_str(), argv.data(), nullptr,
                       spawn_flags(info), nullptr, nullptr, &pid, &error)) {
        BOOL result = fail_spawn(info, error, program);
        g_error_free(error);
        return result;
    }
    if (!keep_process(info, pid))
        return fail(info, SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY);
    info->hInstApp = HOST_SE_SUCCESS;
    return TRUE;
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

bool known_verb(const std::string &verb)
{
    return verb.empty() || strcasecmp(verb.c_str(), "open") == 0
           || strcasecmp(verb.c_str(), "explore") == 0;
}

}  // namespace

std::vector<std::string> host_split_parameters(const std::string &text)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'
                                   || text[i] == '\r'))
            i++;
        if (i >= text.size())
            break;
        std::string argument;
        bool quoted = false;
        while (i < text.size()) {
            char c = text[i];
            if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
                break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < text.size() && text[i] == '\\') {
                    slashes++;
                    i++;
                }
                if (i < text.size() && text[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        i++;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                argument += c;
            i++;
        }
        arguments.push_back(argument);
    }
    return arguments;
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
    std::string verb = host_utf8_from_wide(info->lpVerb);
    std::string file = host_utf8_from_wide(info->lpFile);
    std::string parameters = host_utf8_from_wide(info->lpParameters);
    std::string folder = host_utf8_from_wide(info->lpDirectory);
    if (file.empty())
        return fail(info, SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    if (!known_verb(verb))
        return fail(info, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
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
    if (S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0)
        return start_program(info, target, parameters, folder);
    if (access(target.c_str(), R_OK) != 0)
        return fail_errno(info, errno, target);
    return open_document(info, target, S_ISDIR(st.st_mode), folder);
}
