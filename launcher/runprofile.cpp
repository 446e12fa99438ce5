// How a /shell run reads and runs its script on the desktop (the desktop
// build's alone; the device's runtime reads its scripts itself): the source
// text as the device reads it (a script without a coding declaration is
// compiled from its bytes, kestsource's import hook does the same for its
// modules), and with KESTRUNE_PROFILE=device the script's own code compiled
// and guarded by kestprofile as the device's Python 2.2 runs it.
// docs/kestrune.md#source-text and #the-device-profile say what each does.
#include "launcher/kestrune.h"

#include "host/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <frameobject.h>

namespace {

int profile_read = 0;
int profile_device = 0;

// Reads a whole stream into a malloc block with a NUL after its *size
// bytes; null when memory runs out or the stream cannot be read.
char *read_stream(FILE *stream, size_t *size)
{
    size_t room = 4096, used = 0;
    char *text = static_cast<char *>(std::malloc(room + 1));
    while (text != nullptr) {
        used += std::fread(text + used, 1, room - used, stream);
        if (used < room)
            break;
        room *= 2;
        char *larger = static_cast<char *>(std::realloc(text, room + 1));
        if (larger == nullptr)
            std::free(text);
        text = larger;
    }
    if (text != nullptr && std::ferror(stream)) {
        std::free(text);
        text = nullptr;
    }
    if (text != nullptr) {
        text[used] = 0;
        *size = used;
    }
    return text;
}

// Calls module.function(path), path None when null: its result, or null
// with the error set.
PyObject *call_with_path(const char *module_name, const char *function, const char *path)
{
    PyObject *result = nullptr;
    PyObject *module = PyImport_ImportModule(module_name);
    if (module != nullptr)
        result = PyObject_CallMethod(module, const_cast<char *>(function), const_cast<char *>("z"), path);
    Py_XDECREF(module);
    return result;
}

// The script's code compiled from its text, or null with the error set;
// or null with *as_file set when the stream is to be run as a file.
PyObject *compile_text(FILE *stream, const char *script, int *as_file)
{
    PyObject *code = nullptr;
    size_t size = 0, i = 0;
    bool ascii = true;
    char *text = read_stream(stream, &size);
    *as_file = 0;
    if (text == nullptr) {
        if (std::ferror(stream))
            PyErr_SetFromErrnoWithFilename(PyExc_IOError, const_cast<char *>(script));
        else
            PyErr_NoMemory();
        goto done;
    }
    for (i = 0; i < size && text[i] != 0; i++)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            ascii = false;
    // An ASCII script, and one with a NUL byte (which a string cannot carry
    // to the compiler), is read from its file again as always, where the
    // file can be read again: a pipe or a FIFO cannot.
    *as_file = (ascii || i < size) && std::fseek(stream, 0, SEEK_SET) == 0;
    if (!*as_file)
        code = Py_CompileStringFlags(text, script, Py_file_input, nullptr);
done:
    std::free(text);
    return code;
}

// Whether a traceback entry is a frame of one of `files` (strings, or null).
bool in_files(PyTracebackObject *entry, PyObject *const *files, int count)
{
    PyObject *name = entry->tb_frame->f_code->co_filename;
    for (int i = 0; i < count; i++)
        if (files[i] != nullptr && PyString_Check(files[i]) && PyString_Check(name)
            && std::strcmp(PyString_AS_STRING(files[i]), PyString_AS_STRING(name)) == 0)
            return true;
    return false;
}

// Under the device profile, a string exception becomes what 2.2 holds: the
// string as its type and its value (kestprofile.as_raised), so stderr and
// the report show it as the device does.
void device_exception(PyObject **type, PyObject **value)
{
    PyObject *modules = PyImport_GetModuleDict();  // borrowed
    PyObject *module = modules != nullptr ? PyDict_GetItemString(modules, "kestprofile") : nullptr;
    if (module == nullptr || *type == nullptr)
        return;
    PyObject *pair = PyObject_CallMethod(module, const_cast<char *>("as_raised"), const_cast<char *>("OO"),
                                         *type, *value != nullptr ? *value : Py_None);
    if (pair != nullptr && PyTuple_Check(pair) && PyTuple_GET_SIZE(pair) == 2) {
        Py_DECREF(*type);
        Py_XDECREF(*value);
        *type = PyTuple_GET_ITEM(pair, 0);
        *value = PyTuple_GET_ITEM(pair, 1);
        Py_INCREF(*type);
        Py_INCREF(*value);
    } else {
        PyErr_Clear();
    }
    Py_XDECREF(pair);
}

}  // namespace

void kestrune_trim_traceback(void)
{
    static const char *const hooks[] = {"kestsource", "kestprofile", "kestprofilebase",
                                        "kestprofileimport", "kestprofilevalue",
                                        "kestprofilecompile", "kestprofilecalls", "kestprofileread",
                                        "kestrewrite", "kestexceptions", "kestprofilecache"};
    const int count = static_cast<int>(sizeof hooks / sizeof hooks[0]);
    PyObject *files[sizeof hooks / sizeof hooks[0]] = {};
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *modules = PyImport_GetModuleDict();  // borrowed
    for (int i = 0; i < count; i++) {
        PyObject *module = modules != nullptr ? PyDict_GetItemString(modules, hooks[i]) : nullptr;
        if (module != nullptr && PyModule_Check(module)) {
            files[i] = PyObject_GetAttrString(module, "_FRAME_FILE");
            if (files[i] == nullptr)
                PyErr_Clear();
        }
    }
    // The first entry is the script's own frame, and the hooks' frames come
    // after it; but where the profile compiled the script (and met 2.2's
    // SyntaxError) the first entries are the hooks' own.
    PyTracebackObject *entry = traceback != nullptr && PyTraceBack_Check(traceback)
                                   ? reinterpret_cast<PyTracebackObject *>(traceback) : nullptr;
    while (entry != nullptr && in_files(entry, files, count)) {
        PyTracebackObject *next = entry->tb_next;
        Py_XINCREF(next);
        Py_DECREF(traceback);
        traceback = reinterpret_cast<PyObject *>(next);
        entry = next;
    }
    while (entry != nullptr && entry->tb_next != nullptr) {
        PyTracebackObject *next = entry->tb_next;
        if (in_files(next, files, count)) {
            entry->tb_next = next->tb_next;
            Py_XINCREF(entry->tb_next);
            Py_DECREF(next);
        } else {
            entry = next;
        }
    }
    for (int i = 0; i < count; i++)
        Py_XDECREF(files[i]);
    if (kestrune_device_profile()) {
        PyErr_NormalizeException(&type, &value, &traceback);
        device_exception(&type, &value);
    }
    PyErr_Restore(type, value, traceback);
}

int kestrune_device_profile(void)
{
    if (!profile_read) {
        profile_read = 1;
        profile_device = host_setting_device_profile() ? 1 : 0;
    }
    return profile_device;
}

int kestrune_prepare_imports(const char *script)
{
    PyObject *done = kestrune_device_profile() ? call_with_path("kestprofile", "install", script)
                                           : call_with_path("kestsource", "install", nullptr);
    Py_XDECREF(done);
    return done != nullptr ? 0 : -1;
}

PyObject *kestrune_run_source(FILE *stream, const char *script, PyObject *globals)
{
    PyObject *code = nullptr, *result = nullptr;
    int as_file = 0;
    if (kestrune_device_profile())
        code = call_with_path("kestprofile", "compile_script", script);
    else
        code = compile_text(stream, script, &as_file);
    if (as_file) {
        result = PyRun_FileExFlags(stream, script, Py_file_input, globals, globals, 0, nullptr);
    } else if (code != nullptr && !PyCode_Check(code)) {
        PyErr_SetString(PyExc_TypeError, "the device profile gave no code object");
    } else if (code != nullptr) {
        result = PyEval_EvalCode(reinterpret_cast<PyCodeObject *>(code), globals, globals);
    }
    Py_XDECREF(code);
    return result;
}
