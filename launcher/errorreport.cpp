// The error report dialog: the traceback, the exception type and its value
// in the launcher's dialog 1001.
#include "launcher/kestrune.h"
#include "launcher/resourceids.h"

#include "base/errors.h"
#include "host/warning.h"

#include <cstdlib>
#include <cstring>

namespace {

struct error_triple {
    PyObject *type;
    PyObject *value;
    PyObject *traceback;
};

const char heading[] = "Traceback (innermost last):\r\n";
// Shown for a type or value that has no text (its __str__ failed).
const char unprintable[] = "<unprintable object>";

char *copy_text(const char *text)
{
    char *copy = static_cast<char *>(PyMem_Malloc(std::strlen(text) + 1));
    if (copy != nullptr)
        std::strcpy(copy, text);
    return copy;
}

// The text of PyObject_Str of `object`, held in *holder.
const char *text_of(PyObject *object, PyObject **holder)
{
    *holder = PyObject_Str(object);
    const char *text = *holder != nullptr ? PyString_AsString(*holder) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        return unprintable;
    }
    return text;
}

// The type's text as the device's runtime shows an exception class: its
// module, a dot and its name ("exceptions.KeyError", "__main__.MyError").
// Python 2.7's str() of a new-style class reads "<type '...'>" instead.
// Anything that is not a class is shown as str() shows it.
const char *type_text_of(PyObject *type, PyObject **holder)
{
    if (type == nullptr || !PyType_Check(type))
        return text_of(type, holder);
    PyObject *module = PyObject_GetAttrString(type, "__module__");
    if (module == nullptr)
        PyErr_Clear();
    const char *name = reinterpret_cast<PyTypeObject *>(type)->tp_name;
    const char *dot = std::strrchr(name, '.');
    if (dot != nullptr)
        name = dot + 1;
    if (module != nullptr && PyString_Check(module) && std::strcmp(PyString_AS_STRING(module), "__builtin__") != 0)
        *holder = PyString_FromFormat("%s.%s", PyString_AS_STRING(module), name);
    else
        *holder = PyString_FromString(name);
    Py_XDECREF(module);
    if (*holder == nullptr) {
        PyErr_Clear();
        return unprintable;
    }
    return PyString_AS_STRING(*holder);
}

// The lines that the runtime prints for a SyntaxError between the traceback
// and the type and value line: the file and the line, the offending source
// line and a caret under its column (all that traceback.format_exception_only
// gives but its last line). On a device the report is the only place that
// shows them. Null for any other exception, or when they cannot be made (the
// report then shows what it showed before).
char *syntax_error_lines(PyObject *type, PyObject *value)
{
    char *lines = nullptr;
    PyObject *module = nullptr, *formatted = nullptr, *head = nullptr, *empty = nullptr, *joined = nullptr;
    // An error that the traceback's rendering left pending stays pending;
    // this function's own are cleared.
    PyObject *pending_type = nullptr, *pending_value = nullptr, *pending_traceback = nullptr;
    PyErr_Fetch(&pending_type, &pending_value, &pending_traceback);
    // The triple as fetched may not be normalized yet (the value still the
    // arguments): the lines are made from a normalized copy.
    PyObject *kind = type, *instance = value, *ignored = nullptr;
    Py_XINCREF(kind);
    Py_XINCREF(instance);
    if (kind != nullptr)
        PyErr_NormalizeException(&kind, &instance, &ignored);
    if (kind == nullptr || instance == nullptr || PyObject_IsInstance(instance, PyExc_SyntaxError) <= 0)
        goto done;
    module = PyImport_ImportModule("traceback");
    if (module == nullptr)
        goto done;
    formatted = PyObject_CallMethod(module, const_cast<char *>("format_exception_only"),
                                    const_cast<char *>("OO"), kind, instance);
    if (formatted == nullptr || !PyList_Check(formatted) || PyList_GET_SIZE(formatted) < 2)
        goto done;
    head = PyList_GetSlice(formatted, 0, PyList_GET_SIZE(formatted) - 1);
    empty = PyString_FromString("");
    if (head == nullptr || empty == nullptr)
        goto done;
    joined = _PyString_Join(empty, head);
    if (joined != nullptr && PyString_Check(joined))
        lines = copy_text(PyString_AS_STRING(joined));
done:
    if (PyErr_Occurred())
        PyErr_Clear();
    PyErr_Restore(pending_type, pending_value, pending_traceback);
    Py_XDECREF(kind);
    Py_XDECREF(instance);
    Py_XDECREF(ignored);
    Py_XDECREF(module);
    Py_XDECREF(formatted);
    Py_XDECREF(head);
    Py_XDECREF(empty);
    Py_XDECREF(joined);
    return lines;
}

// The traceback text followed by the SyntaxError's lines, in one block from
// PyMem_Malloc; `traceback_text` is released. Either may be null.
char *append_syntax_lines(char *traceback_text, PyObject *type, PyObject *value)
{
    char *lines = syntax_error_lines(type, value);
    if (lines == nullptr || traceback_text == nullptr) {
        PyMem_Free(lines);
        return traceback_text;
    }
    size_t first = std::strlen(traceback_text), second = std::strlen(lines);
    char *both = static_cast<char *>(PyMem_Malloc(first + second + 1));
    if (both != nullptr) {
        std::memcpy(both, traceback_text, first);
        std::memcpy(both + first, lines, second + 1);
    }
    PyMem_Free(lines);
    if (both == nullptr)
        return traceback_text;
    PyMem_Free(traceback_text);
    return both;
}

}  // namespace

char *render_traceback(PyObject *traceback)
{
    const char *diagnostic = nullptr;
    PyObject *cstringio = nullptr, *traceback_module = nullptr, *string_io = nullptr;
    PyObject *buffer = nullptr, *print_tb = nullptr, *arguments = nullptr, *printed = nullptr;
    PyObject *getvalue = nullptr, *result = nullptr;
    char *copy = nullptr;

    cstringio = PyImport_ImportModule("cStringIO");
    if (cstringio == nullptr)
        diagnostic = "cant import cStringIO\n";
    if (!diagnostic) {
        traceback_module = PyImport_ImportModule("traceback");
        if (traceback_module == nullptr)
            diagnostic = "cant import traceback\n";
    }
    if (!diagnostic) {
        string_io = PyObject_GetAttrString(cstringio, "StringIO");
        if (string_io == nullptr)
            diagnostic = "cant find cStringIO.StringIO\n";
    }
    if (!diagnostic) {
        buffer = PyObject_CallObject(string_io, nullptr);
        if (buffer == nullptr)
            diagnostic = "cStringIO.StringIO() failed\n";
    }
    if (!diagnostic) {
        print_tb = PyObject_GetAttrString(traceback_module, "print_tb");
        if (print_tb == nullptr)
            diagnostic = "cant find traceback.print_tb\n";
    }
    if (!diagnostic) {
        arguments = Py_BuildValue("OOO", traceback != nullptr ? traceback : Py_None, Py_None, buffer);
        if (arguments == nullptr)
            diagnostic = "cant make print_tb arguments\n";
    }
    if (!diagnostic) {
        printed = PyObject_CallObject(print_tb, arguments);
        if (printed == nullptr)
            diagnostic = "traceback.print_tb() failed\n";
    }
    Py_XDECREF(string_io);
    if (!diagnostic) {
        getvalue = PyObject_GetAttrString(buffer, "getvalue");
        if (getvalue == nullptr)
            diagnostic = "cant find getvalue function\n";
    }
    Py_XDECREF(printed);
    if (!diagnostic) {
        result = PyObject_CallObject(getvalue, nullptr);
        if (result == nullptr)
            diagnostic = "getvalue() failed.\n";
    }
    if (!diagnostic) {
        if (Py_TYPE(result) != &PyString_Type && !PyType_IsSubtype(Py_TYPE(result), &PyString_Type))
            diagnostic = "getvalue() did not return a string\n";
    }
    copy = copy_text(diagnostic ? diagnostic : PyString_AsString(result));
    Py_XDECREF(cstringio);
    Py_XDECREF(traceback_module);
    Py_XDECREF(getvalue);
    Py_XDECREF(buffer);
    Py_XDECREF(print_tb);
    Py_XDECREF(arguments);
    Py_XDECREF(result);
    return copy;
}

char *expand_newlines(const char *text)
{
    size_t count = 0;
    for (const char *p = text; *p != 0; p++)
        count += *p == '\n' ? 2 : 1;
    char *expanded = static_cast<char *>(PyMem_Malloc(count + 1));
    if (expanded == nullptr)
        return nullptr;
    char *out = expanded;
    for (const char *p = text; *p != 0; p++) {
        if (*p == '\n')
            *out++ = '\r';
        *out++ = *p;
    }
    *out = 0;
    return expanded;
}

void fit_dialog_to_work_area(HWND dialog, HWND edit)
{
    RECT area, window;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(dialog, &window);
    LONG w = window.right - window.left, h = window.bottom - window.top;
    LONG work_w = area.right - area.left, work_h = area.bottom - area.top;
    LONG left = window.left, top = window.top;
    bool changed = false;
    if (w > work_w) {
        left = 5;
        w = work_w - 10;
        changed = true;
    }
    if (h > work_h) {
        top = 5;
        h = work_h - 10;
        changed = true;
    }
    if (changed) {
        RECT edit_rect;
        GetWindowRect(edit, &edit_rect);
        POINT corners[2] = {{edit_rect.left, edit_rect.top}, {edit_rect.right, edit_rect.bottom}};
        MapWindowPoints(HWND_DESKTOP, dialog, corners, 2);
        MoveWindow(edit, corners[0].x, corners[0].y, w - 15, h - 15, FALSE);
        MoveWindow(dialog, left, top, w, h, FALSE);
    }
}

INT_PTR error_report_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        const error_triple *triple = reinterpret_cast<const error_triple *>(lparam);
        char *traceback_text = append_syntax_lines(render_traceback(triple->traceback), triple->type,
                                                   triple->value);
        char *expanded = traceback_text != nullptr ? expand_newlines(traceback_text) : nullptr;
        PyObject *type_string = nullptr, *value_string = nullptr;
        const char *type_text = type_text_of(triple->type, &type_string);
        const char *value_text = text_of(triple->value, &value_string);
        HWND edit = GetDlgItem(dialog, IDC_ERROR_TEXT);
        PyMem_Free(traceback_text);
        fit_dialog_to_work_area(dialog, edit);
        const char *lines = expanded != nullptr ? expanded : "";
        size_t units = std::strlen(heading) + std::strlen(lines) + std::strlen(type_text)
                       + std::strlen(value_text) + 3;
        LPWSTR composed = static_cast<LPWSTR>(std::malloc(2 * units));
        bool shown = false;
        if (composed != nullptr) {
            // Never empty but when memory ran out: the heading is in it.
            shown = wsprintfW(composed, u"%hs%hs%hs: %hs", heading, lines, type_text, value_text) > 0;
            SetLastError(ERROR_SUCCESS);
            SendMessageW(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(composed));
            shown = shown && GetLastError() != ERROR_NOT_ENOUGH_MEMORY;
            PostMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        }
        // The traceback is on stderr already; say why the report is empty.
        if (!shown)
            host_warning("the error report's text cannot be shown: not enough memory");
        std::free(composed);
        PyMem_Free(expanded);
        Py_XDECREF(type_string);
        Py_XDECREF(value_string);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wparam) == IDCANCEL || LOWORD(wparam) == IDOK)) {
        EndDialog(dialog, IDCANCEL);
        return FALSE;
    }
    return FALSE;
}

int show_error_report(PyObject *type, PyObject *value, PyObject *traceback)
{
    error_triple triple = {type, value, traceback};
    HRSRC found = FindResourceW(program_instance, MAKEINTRESOURCEW(IDD_ERROR_REPORT), RT_DIALOG);
    if (found == 0)
        return -1;
    // The loaded resource is a handle in the host layer: LockResource gives the
    // template's address.
    const void *dialog_template = LockResource(LoadResource(program_instance, found));
    if (dialog_template == nullptr)
        return -1;
    INT_PTR result = DialogBoxIndirectParamW(program_instance, dialog_template, 0,
                                             error_report_dialog_proc, reinterpret_cast<LPARAM>(&triple));
    // The traceback is on stderr already; say why no report follows it.
    if (result == -1 && GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        host_warning("the error report cannot be shown: not enough memory");
    return result == IDCANCEL ? 0 : -1;
}
