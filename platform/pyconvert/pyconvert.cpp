// Argument parse and value build with the wide-text codes "t" and "n".
#include "pyconvert/pyconvert.h"

#include "base/errors.h"
#include "base/memory.h"
#include "base/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Converts between Python 2.7 objects and C values, driven by short format strings. The parser
// reads the whole format into a code list, then checks the argument count, and only then walks the
// caller's slots, so a bad format or a wrong count touches no slot. Text leaves as LocalAlloc
// blocks, which the parser takes back if a later argument fails. The builder goes the other way:
// it makes an object for each code first and assembles the result last. This constant bounds the
// fixed arrays in both.
const int max_arguments = 32;

// Python 2.7's "i": floats are refused, ints and longs (and objects with
// __int__) must fit a C int.
int convert_int(PyObject *arg, int *out)
{
    // Floats need their own check because PyInt_AsLong would go through __int__ and quietly cut
    // 2.7 to 2.
    if (PyFloat_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "integer argument expected, got float");
        return -1;
    }
    long value = PyInt_AsLong(arg);
    // -1 is also a legal value, so only a pending exception tells a failure from a real -1.
    if (value == -1 && PyErr_Occurred())
        return -1;
    // Where long is 64 bits wide, 2147483648 gets this far and would turn negative in the cast
    // below.
    if (value > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return -1;
    }
    if (value < INT_MIN) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is less than minimum");
        return -1;
    }
    *out = static_cast<int>(value);
    return 0;
}

// A UTF-16 copy of a unicode object in a LocalAlloc block; null with the
// memory error set. Counted first and written straight into the block, so a
// long text costs no second copy and cannot end the process.
LPWSTR wide_from_unicode(PyObject *arg)
{
    const Py_UNICODE *units = PyUnicode_AS_UNICODE(arg);
    Py_ssize_t length = PyUnicode_GET_SIZE(arg);
    size_t wide = 0;
    // On a narrow Python build the units are UTF-16 already, so each counts one and pairs are
    // copied as they stand; on a wide build a code point from 0x10000 up takes two.
    for (Py_ssize_t i = 0; i < length; i++)
        wide += static_cast<char32_t>(units[i]) < 0x10000 ? 1 : 2;
    // The extra unit holds the terminator, so even an empty text gets a block of its own.
    LPWSTR block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (wide + 1) * sizeof(WCHAR)));
    if (block == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    size_t at = 0;
    for (Py_ssize_t i = 0; i < length; i++) {
        char32_t c = static_cast<char32_t>(units[i]);
        if (c < 0x10000) {
            block[at++] = static_cast<WCHAR>(c);
        } else {
            // U+1F600 becomes 0xF600 here; its top bits 0x3D give 0xD83D and its low ten bits
            // 0x200 give 0xDE00.
            c -= 0x10000;
            block[at++] = static_cast<WCHAR>(0xD800 + (c >> 10));
            block[at++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        }
    }
    block[at] = 0;
    return block;
}

// "t" and "n": 0 on success, -1 with an error set, or 1 when the argument's
// type does not fit (the caller words that error); `*expected` then names
// what would have.
int convert_text(PyObject *arg, bool none_allowed, LPWSTR *out, const char **expected)
{
    *expected = none_allowed ? "string, unicode or None" : "string or unicode";
    if (none_allowed && arg == Py_None) {
        *out = nullptr;
        return 0;
    }
    if (PyString_Check(arg)) {
        const char *bytes = PyString_AS_STRING(arg);
        size_t length = static_cast<size_t>(PyString_GET_SIZE(arg));
        if (std::strlen(bytes) != length) {
            *expected = "string without null bytes";
            return 1;
        }
        LPWSTR block = host_wide_from_ansi(bytes, length);
        if (block == nullptr) {
            PyErr_NoMemory();
            return -1;
        }
        *out = block;
        return 0;
    }
    if (PyUnicode_Check(arg)) {
        const Py_UNICODE *units = PyUnicode_AS_UNICODE(arg);
        for (Py_ssize_t i = 0; i < PyUnicode_GET_SIZE(arg); i++) {
            if (units[i] == 0) {
                *expected = "string without null bytes";
                return 1;
            }
        }
        LPWSTR block = wide_from_unicode(arg);
        if (block == nullptr)
            return -1;
        *out = block;
        return 0;
    }
    return 1;
}

// Python 2.7's wording for an argument that does not convert.
void set_argument_error(int position, const char *fname, const char *message,
                        const char *expected, PyObject *arg)
{
    // A message given after ";" in the format replaces the generated wording entirely.
    if (message != nullptr) {
        PyErr_SetString(PyExc_TypeError, message);
        return;
    }
    char text[512];
    // Gives, for example, "F() argument 2 must be string or unicode, not int"; the precisions keep
    // long names from crowding out the rest.
    std::snprintf(text, sizeof text, "%.200s%sargument %d must be %.50s, not %.50s",
                  fname != nullptr ? fname : "", fname != nullptr ? "() " : "", position, expected,
                  arg == Py_None ? "None" : Py_TYPE(arg)->tp_name);
    PyErr_SetString(PyExc_TypeError, text);
}

// Returns a new reference on success, for None too, so the builder can release or hand over each
// item the same way.
PyObject *unicode_from_wide(LPCWSTR text)
{
    if (text == nullptr) {
        Py_INCREF(Py_None);
        return Py_None;
    }
    size_t length = host_wcslen(text);
#if Py_UNICODE_SIZE == 4
    // Pairs become one code point; a lone surrogate stays as it is, so no
    // text is lost. Counted first, then written into the new object.
    size_t points = 0;
    // host_utf16_next advances i itself, so the loop header counts code points: "a" and one
    // surrogate pair are three units but 2 points.
    for (size_t i = 0; i < length; points++)
        host_utf16_next(text, length, i);
    // A null source makes an object with unfilled storage, which may be written only while nobody
    // else holds it; the second pass must yield exactly as many points as the first.
    PyObject *result = PyUnicode_FromUnicode(nullptr, static_cast<Py_ssize_t>(points));
    if (result == nullptr)
        return nullptr;
    Py_UNICODE *out = PyUnicode_AS_UNICODE(result);
    size_t at = 0;
    for (size_t i = 0; i < length;)
        out[at++] = static_cast<Py_UNICODE>(host_utf16_next(text, length, i));
    return result;
#else
    PyObject *result = PyUnicode_FromUnicode(nullptr, static_cast<Py_ssize_t>(length));
    if (result == nullptr)
        return nullptr;
    Py_UNICODE *out = PyUnicode_AS_UNICODE(result);
    for (size_t i = 0; i < length; i++)
        out[i] = text[i];
    return result;
#endif
}

// A parse format read: its codes, how many of them are required, and the
// function's name or the whole message for errors.
struct parse_format {
    char codes[max_arguments];
    int count;
    int required;
    const char *fname;    // null, or `name`
    const char *message;  // null, or the text after ';'
    char name[256];
};

// Reads `format` into `f`; false with SystemError for a code it lacks.
bool read_parse_format(const char *format, parse_format &f)
{
    f.count = 0;
    f.required = -1;
    f.fname = f.message = nullptr;
    const char *fname = nullptr;
    size_t name_length = 0;
    for (const char *p = format; *p != 0; p++) {
        if (*p == ':') {
            fname = p + 1;
            name_length = std::strlen(fname);
            break;
        }
        if (*p == ';') {
            f.message = p + 1;
            break;
        }
        if (*p == '|') {
            f.required = f.count;
        } else if ((*p == 'i' || *p == 't' || *p == 'n') && f.count < max_arguments) {
            f.codes[f.count++] = *p;
        } else {
            PyErr_Format(PyExc_SystemError, "bad format string: %.200s", format);
            return false;
        }
    }
    if (f.required < 0)
        f.required = f.count;
    if (fname != nullptr) {
        std::snprintf(f.name, sizeof f.name, "%.*s", static_cast<int>(name_length), fname);
        f.fname = f.name;
    }
    return true;
}

// Whether `given` arguments are as many as the format takes; false with
// Python 2.7's TypeError when not.
bool check_argument_count(const parse_format &f, Py_ssize_t given)
{
    if (given >= f.required && given <= f.count)
        return true;
    if (f.message != nullptr) {
        PyErr_SetString(PyExc_TypeError, f.message);
    } else {
        int bound = given < f.required ? f.required : f.count;
        PyErr_Format(PyExc_TypeError, "%.150s%s takes %s %d argument%s (%ld given)",
                     f.fname != nullptr ? f.fname : "function", f.fname != nullptr ? "()" : "",
                     f.required == f.count ? "exactly" : given < f.required ? "at least" : "at most",
                     bound, bound == 1 ? "" : "s", static_cast<long>(given));
    }
    return false;
}

// Converts each argument into its slot from `slots`; on a failure, the texts
// converted before it are released and their slots set back to null.
int convert_arguments(PyObject *args, const parse_format &f, va_list &slots)
{
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    LPWSTR *texts[max_arguments];
    int converted = 0;
    int ok = 1;
    for (Py_ssize_t i = 0; i < given && ok; i++) {
        PyObject *arg = PyTuple_GET_ITEM(args, i);
        if (f.codes[i] == 'i') {
            int *slot = va_arg(slots, int *);
            if (convert_int(arg, slot) != 0)
                ok = 0;
        } else {
            LPWSTR *slot = va_arg(slots, LPWSTR *);
            const char *expected = nullptr;
            int status = convert_text(arg, f.codes[i] == 'n', slot, &expected);
            if (status == 0) {
                texts[converted++] = slot;
            } else {
                if (status > 0)
                    set_argument_error(static_cast<int>(i) + 1, f.fname, f.message, expected, arg);
                ok = 0;
            }
        }
    }
    if (!ok) {
        for (int k = 0; k < converted; k++) {
            LocalFree(*texts[k]);
            *texts[k] = nullptr;
        }
    }
    return ok;
}

}  // namespace

int pyconvert_parse_tuple(PyObject *args, const char *format, ...)
{
    if (args == nullptr || !PyTuple_Check(args)) {
        PyErr_SetString(PyExc_SystemError, "new style getargs format but argument is not a tuple");
        return 0;
    }
    parse_format f;
    if (!read_parse_format(format, f) || !check_argument_count(f, PyTuple_GET_SIZE(args)))
        return 0;
    va_list slots;
    va_start(slots, format);
    int ok = convert_arguments(args, f, slots);
    va_end(slots);
    return ok;
}

// Returns a new reference, or null with a Python exception set. Each character of the format is a
// code; there is no name or message part here.
PyObject *pyconvert_build_value(const char *format, ...)
{
    size_t count = std::strlen(format);
    va_list values;
    va_start(values, format);
    PyObject *items[max_arguments];
    size_t made = 0;
    bool failed = false;
    for (size_t i = 0; i < count && !failed; i++) {
        PyObject *item = nullptr;
        // Tested inside the loop, so an overlong format fails on the first pass, before any value
        // is fetched or stored.
        if (count > static_cast<size_t>(max_arguments)) {
            PyErr_SetString(PyExc_SystemError, "bad format string for pyconvert_build_value");
        } else if (format[i] == 'i') {
            item = PyInt_FromLong(va_arg(values, int));
        } else if (format[i] == 't' || format[i] == 'n') {
            item = unicode_from_wide(va_arg(values, LPCWSTR));
        } else {
            PyErr_Format(PyExc_SystemError, "bad format string: %.200s", format);
        }
        if (item == nullptr)
            failed = true;
        else
            items[made++] = item;
    }
    va_end(values);
    PyObject *result = nullptr;
    if (!failed) {
        if (count == 0) {
            Py_INCREF(Py_None);
            result = Py_None;
        } else if (count == 1) {
            // The item's only reference passes to the caller; zeroing `made` keeps the cleanup
            // below from dropping it.
            result = items[0];
            made = 0;  // handed over
        } else {
            result = PyTuple_New(static_cast<Py_ssize_t>(count));
            if (result != nullptr) {
                // PyTuple_SET_ITEM takes over each reference without adding one, so the items must
                // not be released afterwards.
                for (size_t k = 0; k < made; k++)
                    PyTuple_SET_ITEM(result, static_cast<Py_ssize_t>(k), items[k]);
                made = 0;  // the tuple owns them
            }
        }
    }
    // Releases what was not handed over: if the second code of "itn" fails, `made` is 1 and only
    // the int is dropped.
    for (size_t k = 0; k < made; k++)
        Py_DECREF(items[k]);
    return result;
}
