// libFuzzer harness for the wide-text argument and value conversions of the
// platform modules: pyconvert_parse_tuple with the codes "t", "n" and "i", and
// pyconvert_build_value.
//
// The input is read as: one byte choosing the parse format (those of the
// platform modules, and some that reach the parser's other paths); one
// flags byte (bit 0: the local heap refuses a block after (flags >> 1) & 7
// blocks, so failures part way are reached); then a small program that
// builds the argument tuple (strings of any bytes, unicode objects of any
// code points, None, ints, longs, floats, objects with __int__, ...); at the
// end, a wide text for pyconvert_build_value: n byte pairs, then the byte n.
//
// Besides the sanitizers, each call is checked against Python's own codecs:
// a converted unicode argument is its UTF-16 encoding; a converted string
// that is valid UTF-8 (no surrogates) is that text's UTF-16, and one that is
// not holds U+FFFD; built from any wide text, the value encodes back to it.
// A failure sets an error and leaves every text slot null, a success sets
// none; every local block made is released.
#include "base/memory.h"
#include "base/text.h"
#include "input_bytes.h"
#include "pyconvert/pyconvert.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

PyObject *helpers = nullptr;  // the classes below, by name

const char *const helper_code =
    "class Text(str): pass\n"
    "class Wide(unicode): pass\n"
    "class Number(object):\n"
    "    def __int__(self): return 7\n"
    "class Huge(object):\n"
    "    def __int__(self): return 1 << 40\n"
    "class Broken(object):\n"
    "    def __int__(self): raise ValueError('no number')\n";

void start()
{
    static char home[] = KESTRUNE_PYTHON_HOME;
    static char name[] = "pyconvert_fuzz";
    Py_SetPythonHome(home);
    Py_SetProgramName(name);
    Py_NoSiteFlag = 1;
    Py_InitializeEx(0);
    PyObject *main = PyImport_AddModule("__main__");
    helpers = PyModule_GetDict(main);
    PyObject *done = PyRun_String(helper_code, Py_file_input, helpers, helpers);
    if (done == nullptr) {
        PyErr_Print();
        std::abort();
    }
    Py_DECREF(done);
}

PyObject *instance(const char *class_name, PyObject *argument)
{
    PyObject *cls = PyDict_GetItemString(helpers, class_name);
    return argument != nullptr ? PyObject_CallFunctionObjArgs(cls, argument, nullptr)
                               : PyObject_CallObject(cls, nullptr);
}

// One argument value from the program.
PyObject *build_argument(input_bytes &p)
{
    uint8_t op = next_byte(p);
    size_t length = next_byte(p) % 24;
    switch (op % 14) {
    case 0:
    case 1: {
        std::string s;
        for (size_t k = 0; k < length; k++)
            s += static_cast<char>(next_byte(p));
        return PyString_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
    }
    case 2:
    case 3: {
        // Code points up to U+10FFFF, surrogates and U+0000 included.
        PyObject *u = PyUnicode_FromUnicode(nullptr, static_cast<Py_ssize_t>(length));
        if (u == nullptr)
            return nullptr;
        Py_UNICODE *units = PyUnicode_AS_UNICODE(u);
        for (size_t k = 0; k < length; k++) {
            uint32_t c = next_byte(p);
            c = c << 8 | next_byte(p);
            if (op & 0x80)
                c = (c << 8 | next_byte(p)) % 0x110000;
            units[k] = static_cast<Py_UNICODE>(c);
        }
        return u;
    }
    case 4: Py_INCREF(Py_None); return Py_None;
    case 5: return PyInt_FromLong(static_cast<int32_t>(next_number(p, 4)));
    case 6: {
        uint64_t v = next_number(p, 8);
        return (op & 0x80) ? PyLong_FromLongLong(static_cast<long long>(v))
                           : PyInt_FromLong(static_cast<long>(v));
    }
    case 7: return PyFloat_FromDouble(static_cast<int8_t>(next_byte(p)) / 4.0);
    case 8: return PyBool_FromLong(op & 0x80);
    case 9: return PyList_New(0);
    case 10: {
        PyObject *s = PyString_FromStringAndSize("text", 4);
        PyObject *t = s != nullptr ? instance("Text", s) : nullptr;
        Py_XDECREF(s);
        return t;
    }
    case 11: {
        PyObject *s = PyUnicode_FromStringAndSize("wide", 4);
        PyObject *t = s != nullptr ? instance("Wide", s) : nullptr;
        Py_XDECREF(s);
        return t;
    }
    case 12: return instance((op & 0x80) ? "Huge" : "Number", nullptr);
    default: return instance("Broken", nullptr);
    }
}

// The UTF-16 units Python's codec gives for a unicode object.
bool utf16_of(PyObject *unicode, std::u16string &out)
{
    PyObject *bytes = PyUnicode_EncodeUTF16(PyUnicode_AS_UNICODE(unicode), PyUnicode_GET_SIZE(unicode),
                                            nullptr, -1);
    if (bytes == nullptr) {
        PyErr_Clear();
        return false;
    }
    const unsigned char *b = reinterpret_cast<const unsigned char *>(PyString_AS_STRING(bytes));
    out.clear();
    for (Py_ssize_t k = 0; k + 1 < PyString_GET_SIZE(bytes); k += 2)
        out += static_cast<char16_t>(b[k] | b[k + 1] << 8);
    Py_DECREF(bytes);
    return true;
}

bool has_surrogate(PyObject *unicode)
{
    for (Py_ssize_t k = 0; k < PyUnicode_GET_SIZE(unicode); k++)
        if (PyUnicode_AS_UNICODE(unicode)[k] >= 0xD800 && PyUnicode_AS_UNICODE(unicode)[k] <= 0xDFFF)
            return true;
    return false;
}

// A converted text slot against its argument.
void check_text(PyObject *arg, LPWSTR text)
{
    if (arg == Py_None) {
        if (text != nullptr)
            std::abort();
        return;
    }
    if (text == nullptr)
        std::abort();
    std::u16string got(text, host_wcslen(text));
    std::u16string expected;
    if (PyUnicode_Check(arg)) {
        if (utf16_of(arg, expected) && got != expected)
            std::abort();
        return;
    }
    PyObject *decoded = PyUnicode_DecodeUTF8(PyString_AS_STRING(arg), PyString_GET_SIZE(arg), nullptr);
    if (decoded == nullptr) {
        PyErr_Clear();
        if (got.find(u'\xfffd') == std::u16string::npos)
            std::abort();
        return;
    }
    if (!has_surrogate(decoded) && utf16_of(decoded, expected) && got != expected)
        std::abort();
    Py_DECREF(decoded);
}

void check_int(PyObject *arg, int value)
{
    if (PyInt_CheckExact(arg) && PyInt_AS_LONG(arg) != value)
        std::abort();
}

// Parses `args` with the chosen format; `kinds` names each slot's code.
void parse(uint8_t choice, PyObject *args)
{
    LPWSTR t[8] = {};
    int i[4] = {};
    const char *kinds = "";
    int ok = 0;
    std::string long_name = "t:" + std::string(300, 'x');
    switch (choice % 14) {
    case 0: kinds = "t"; ok = pyconvert_parse_tuple(args, "t:SHGetShortcutTarget", &t[0]); break;
    case 1: kinds = "n"; ok = pyconvert_parse_tuple(args, "n:SHAddToRecentDocs", &t[0]); break;
    case 2: kinds = "tt"; ok = pyconvert_parse_tuple(args, "tt:SHCreateShortcut", &t[0], &t[1]); break;
    case 3:
        kinds = "tii";
        ok = pyconvert_parse_tuple(args, "tii:SHGetFileInfo", &t[0], &i[0], &i[1]);
        break;
    case 4:
        kinds = "itti";
        ok = pyconvert_parse_tuple(args, "itti:MessageBox", &i[0], &t[0], &t[1], &i[1]);
        break;
    case 5: kinds = "ii"; ok = pyconvert_parse_tuple(args, "|ii:SHShowOutOfMemory", &i[0], &i[1]); break;
    case 6:
        kinds = "iittttii";
        ok = pyconvert_parse_tuple(args, "iittttii", &i[0], &i[1], &t[0], &t[1], &t[2], &t[3], &i[2],
                                   &i[3]);
        break;
    case 7:
        kinds = "ntn";
        ok = pyconvert_parse_tuple(args, "n|tn;texts wanted", &t[0], &t[1], &t[2]);
        break;
    case 8: ok = pyconvert_parse_tuple(args, ":GetVersionEx"); break;
    case 9: ok = pyconvert_parse_tuple(args, "tnq", &t[0], &t[1]); break;
    case 10: kinds = "t"; ok = pyconvert_parse_tuple(args, long_name.c_str(), &t[0]); break;
    case 11:
        kinds = "nnnnnnnn";
        ok = pyconvert_parse_tuple(args, "|nnnnnnnn", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6],
                                   &t[7]);
        break;
    case 12: ok = pyconvert_parse_tuple(args, std::string(33, 'i').c_str()); break;
    default: ok = pyconvert_parse_tuple(nullptr, "t"); break;
    }
    if (ok != (PyErr_Occurred() == nullptr))
        std::abort();
    PyErr_Clear();
    size_t text_slot = 0, int_slot = 0;
    for (size_t k = 0; kinds[k] != 0; k++) {
        PyObject *arg = ok && static_cast<Py_ssize_t>(k) < PyTuple_GET_SIZE(args)
                            ? PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(k))
                            : nullptr;
        if (kinds[k] == 'i') {
            if (arg != nullptr)
                check_int(arg, i[int_slot]);
            int_slot++;
            continue;
        }
        LPWSTR text = t[text_slot++];
        if (!ok && text != nullptr)
            std::abort();  // a failure leaves no text behind
        if (arg != nullptr)
            check_text(arg, text);
        else if (ok && text != nullptr)
            std::abort();  // an optional argument not given keeps its null
        if (text != nullptr && ok) {
            // What a module returns from a converted text gives it back.
            PyObject *back = pyconvert_build_value(kinds[k] == 'n' ? "n" : "t", text);
            std::u16string units;
            if (back == nullptr || !PyUnicode_Check(back) || !utf16_of(back, units)
                || units != std::u16string(text, host_wcslen(text)))
                std::abort();
            Py_DECREF(back);
        }
        LocalFree(text);
    }
}

// Builds values from the wide text; what comes back encodes to the text.
void build(const uint8_t *data, size_t size)
{
    std::u16string wide;
    for (size_t k = 0; k + 1 < size; k += 2) {
        char16_t c = static_cast<char16_t>(data[k] | data[k + 1] << 8);
        if (c != 0)
            wide += c;
    }
    int number = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    PyObject *one = pyconvert_build_value("t", wide.c_str());
    PyObject *none = pyconvert_build_value("n", static_cast<LPCWSTR>(nullptr));
    PyObject *triple = pyconvert_build_value("itn", number, wide.c_str(), static_cast<LPCWSTR>(nullptr));
    PyObject *nothing = pyconvert_build_value("");
    PyObject *bad = (number & 1) ? pyconvert_build_value("iq", number)
                                 : pyconvert_build_value(std::string(33, 'i').c_str());
    std::u16string units;
    if (one == nullptr || !utf16_of(one, units) || units != wide || none != Py_None
        || triple == nullptr || !PyTuple_Check(triple) || PyTuple_GET_SIZE(triple) != 3
        || PyInt_AsLong(PyTuple_GET_ITEM(triple, 0)) != number
        || PyObject_RichCompareBool(PyTuple_GET_ITEM(triple, 1), one, Py_EQ) != 1
        || PyTuple_GET_ITEM(triple, 2) != Py_None || nothing != Py_None || bad != nullptr
        || !PyErr_ExceptionMatches(PyExc_SystemError))
        std::abort();
    PyErr_Clear();
    Py_DECREF(one);
    Py_DECREF(none);
    Py_DECREF(triple);
    Py_DECREF(nothing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (helpers == nullptr)
        start();
    if (size < 3)
        return 0;
    long blocks = host_local_live_blocks();
    size_t wide_bytes = std::min<size_t>(2 * size_t(data[size - 1]), size - 3);
    input_bytes p{data + 2, size - 3 - wide_bytes, 0};
    PyObject *args = PyTuple_New(0);
    while (args != nullptr && p.at < p.size) {
        PyObject *v = build_argument(p);
        if (v == nullptr)
            std::abort();
        Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (_PyTuple_Resize(&args, n + 1) < 0)
            std::abort();
        PyTuple_SET_ITEM(args, n, v);
    }
    if (data[1] & 1)
        host_local_fail((data[1] >> 1) & 7, 1);
    parse(data[0], args);
    host_local_fail(0, 0);
    Py_DECREF(args);
    build(data + size - 1 - wide_bytes, wide_bytes);
    if (host_local_live_blocks() != blocks)
        std::abort();
    PyErr_Clear();
    return 0;
}
