// libFuzzer harness for ostrel.pack and ostrel.unpack.
//
// The input is read as: one flags byte; a format string up to the first
// newline; a small program that builds the values (nested tuples included)
// up to the next newline; and the data, the rest. The functions dictionary
// holds well-behaved and misbehaving user functions, defined once in Python;
// flags can make the format or the data an array that one of them ("v")
// resizes while the call runs, or give arguments the functions refuse.
//
// Formats are compiled once and kept: every call is made twice, and when
// nothing can change between the calls (no functions, no arrays) the second
// call, a call with an equal string of its own, one with the format as a
// buffer (compiled for the call alone), the same with the straight paths
// off (so a fixed record's call through the walk) and one with the offset as
// a long (both through the argument parser) must end as the first did. One input
// in three runs with a cache of one entry, so programs are let go all the
// time, also while they run: "e" calls pack and unpack with other formats,
// "a" calls them again with the same format. After each input, the programs
// alive must be the cache's.
#include "ostrel/cache.h"
#include "ostrel/ostrel.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" void initostrel(void);

namespace {

PyObject *module_ostrel = nullptr;
PyObject *functions = nullptr;
PyObject *as_array = nullptr;  // makes an array the user function "v" moves
PyObject *held = nullptr;      // the arrays made for the current input
PyObject *current = nullptr;   // [the format of the current input]

const char *const helpers =
    "import ostrel\n"
    "def good(*a):\n"
    "    if len(a) == 1: return repr(a[0])[:8]\n"
    "    return ((len(a[0]), a[2]), 1)\n"
    "def empty(*a):\n"
    "    if len(a) == 1: return ''\n"
    "    return ((), 0)\n"
    "def boom(*a): raise KeyError('boom')\n"
    "def shape(*a): return [1, 2]\n"
    "def back(*a):\n"
    "    if len(a) == 1: return 5\n"
    "    return ((), -3)\n"
    "def jump(*a):\n"
    "    if len(a) == 1: return ''\n"
    "    return ((), 2147483647)\n"
    "def mutate(*a):\n"
    "    if len(a) == 1: return 'm'\n"
    "    del a[0][:]; a[0].append(a[0]); return ((a[0],), 2)\n"
    "def again(*a):\n"
    "    if len(a) == 1: return ostrel.pack('[r]', (a[0],), FUNCS)\n"
    "    return ostrel.unpack('b[r]', a[1], a[2], FUNCS)\n"
    "import array\n"
    "HELD = []\n"
    "def move(*a):\n"
    "    for buf in HELD:\n"
    "        if len(buf) % 2: buf.extend(buf * 3)\n"
    "        else: del buf[len(buf) // 2:]\n"
    "    if len(a) == 1: return 'v'\n"
    "    return ((), 1)\n"
    "def as_array(text):\n"
    "    buf = array.array('c', text)\n"
    "    HELD.append(buf)\n"
    "    return buf\n"
    "CURRENT = ['']\n"
    "def evict(*a):\n"
    "    for k in range(8):\n"
    "        ostrel.unpack('b%d' % k, 'x')\n"
    "        ostrel.pack('x%d' % k, ())\n"
    "    if len(a) == 1: return 'e'\n"
    "    return ((), 0)\n"
    "def same(*a):\n"
    "    if len(a) == 1: return ostrel.pack(CURRENT[0], (a[0],), FUNCS)\n"
    "    return ostrel.unpack(CURRENT[0], a[1], a[2], FUNCS)\n"
    "FUNCS = {'f': good, '': empty, 'g': boom, 'h': shape, 'b': back, 'j': jump, 'm': mutate,\n"
    "         'r': again, 'n': 7, 'v': move, 'e': evict, 'a': same}\n";

void start()
{
    static char home[] = KESTRUNE_PYTHON_HOME;
    static char name[] = "ostrel_fuzz";
    Py_SetPythonHome(home);
    Py_SetProgramName(name);
    PyImport_AppendInittab(const_cast<char *>("ostrel"), initostrel);
    Py_NoSiteFlag = 1;
    Py_InitializeEx(0);
    PySys_SetObject(const_cast<char *>("dont_write_bytecode"), Py_True);
    PyRun_SimpleString("import sys; sys.setrecursionlimit(60)");
    PyObject *main = PyImport_AddModule("__main__");
    PyObject *globals = PyModule_GetDict(main);
    PyObject *done = PyRun_String(helpers, Py_file_input, globals, globals);
    if (done == nullptr) {
        PyErr_Print();
        abort();
    }
    Py_DECREF(done);
    functions = PyDict_GetItemString(globals, "FUNCS");
    Py_INCREF(functions);
    as_array = PyDict_GetItemString(globals, "as_array");
    Py_INCREF(as_array);
    held = PyDict_GetItemString(globals, "HELD");
    Py_INCREF(held);
    current = PyDict_GetItemString(globals, "CURRENT");
    Py_INCREF(current);
    module_ostrel = PyImport_ImportModule("ostrel");
    if (module_ostrel == nullptr)
        abort();
}

// Builds one value from the program at p[*i]; nested tuples up to a depth.
PyObject *build_value(const uint8_t *p, size_t n, size_t *i, int depth)
{
    if (*i >= n)
        return PyInt_FromLong(0);
    uint8_t op = p[(*i)++];
    auto byte = [&]() -> uint8_t { return *i < n ? p[(*i)++] : 0; };
    switch (op % 12) {
    case 0: return PyInt_FromLong(static_cast<int8_t>(byte()));
    case 1: {
        uint32_t v = 0;
        for (int k = 0; k < 4; k++)
            v = v << 8 | byte();
        return PyInt_FromLong(static_cast<int32_t>(v));
    }
    case 2: {
        uint64_t v = 0;
        for (int k = 0; k < 8; k++)
            v = v << 8 | byte();
        return PyInt_FromLong(static_cast<long>(v));  // past the 32-bit range too
    }
    case 3: return PyLong_FromLong(static_cast<int8_t>(byte()));
    case 4: {
        double d;
        uint8_t bytes[8];
        for (uint8_t &b : bytes)
            b = byte();
        std::memcpy(&d, bytes, 8);
        return PyFloat_FromDouble(d);
    }
    case 5: {
        char c = static_cast<char>(byte());
        return PyString_FromStringAndSize(&c, 1);
    }
    case 6: {
        size_t len = byte() % 4;
        std::string s;
        for (size_t k = 0; k < len; k++)
            s += static_cast<char>(byte());
        return PyString_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
    }
    case 7: Py_INCREF(Py_None); return Py_None;
    case 8: return PyList_New(0);
    case 9:
    case 10: {
        size_t len = byte() % 8;
        PyObject *t = PyTuple_New(static_cast<Py_ssize_t>(len));
        if (t == nullptr)
            return nullptr;
        for (size_t k = 0; k < len; k++) {
            PyObject *item = depth < 4 ? build_value(p, n, i, depth + 1) : PyInt_FromLong(1);
            if (item == nullptr) {
                Py_DECREF(t);
                return nullptr;
            }
            PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), item);
        }
        return t;
    }
    default: return PyInt_FromLong(byte());
    }
}

// Numbers that would make a legitimately huge record (a count or a width
// of millions) say nothing new and only cost memory and time: such inputs
// are skipped. Numbers past the 32-bit range fail at once and are kept.
bool reasonable(const std::string &fmt)
{
    unsigned long long run = 0;
    bool digits = false;
    for (size_t k = 0; k <= fmt.size(); k++) {
        char c = k < fmt.size() ? fmt[k] : 'x';
        if (c >= '0' && c <= '9') {
            if (run <= ULLONG_MAX / 100)
                run = run * 10 + static_cast<unsigned>(c - '0');
            digits = true;
        } else {
            if (digits && run > 4096 && run <= INT_MAX)
                return false;
            run = 0;
            digits = false;
        }
    }
    return true;
}

// How a call ended: its result, or its exception's type and text.
struct outcome {
    PyObject *result;
    PyObject *type;
    PyObject *text;
};

outcome call(const char *name, PyObject *args)
{
    outcome o = {nullptr, nullptr, nullptr};
    PyObject *f = PyObject_GetAttrString(module_ostrel, name);
    o.result = f && args ? PyObject_CallObject(f, args) : nullptr;
    Py_XDECREF(f);
    if (o.result == nullptr) {
        PyObject *value, *tb;
        PyErr_Fetch(&o.type, &value, &tb);
        o.text = value ? PyObject_Str(value) : nullptr;
        Py_XDECREF(value);
        Py_XDECREF(tb);
    }
    PyErr_Clear();
    return o;
}

void release(outcome *o)
{
    Py_XDECREF(o->result);
    Py_XDECREF(o->type);
    Py_XDECREF(o->text);
}

bool same_outcome(const outcome &a, const outcome &b)
{
    if ((a.result == nullptr) != (b.result == nullptr))
        return false;
    if (a.result != nullptr) {
        int equal = PyObject_RichCompareBool(a.result, b.result, Py_EQ);
        PyErr_Clear();
        // NaN is not equal to itself: such results are compared by text.
        if (equal == 1)
            return true;
        PyObject *ra = PyObject_Repr(a.result);
        PyObject *rb = PyObject_Repr(b.result);
        bool same = ra && rb && PyObject_RichCompareBool(ra, rb, Py_EQ) == 1;
        Py_XDECREF(ra);
        Py_XDECREF(rb);
        PyErr_Clear();
        return same;
    }
    bool same = a.type == b.type
                && (a.text == b.text
                    || (a.text && b.text && PyObject_RichCompareBool(a.text, b.text, Py_EQ) == 1));
    PyErr_Clear();
    return same;
}

// Calls `name` with the format as given, then again with the same object,
// with an equal string of its own, with the format as a buffer and (unpack)
// with the offset as a long, the last two through the argument parser; when
// nothing can change between the calls, all must end alike.
void call_every_way(const char *name, PyObject *args, bool stable)
{
    outcome first = call(name, args);
    outcome again = call(name, args);
    if (stable && args != nullptr && !same_outcome(first, again))
        abort();
    PyObject *format = PyTuple_GET_ITEM(args, 0);
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (stable && PyString_CheckExact(format)) {
        PyObject *offset = n >= 3 && PyInt_CheckExact(PyTuple_GET_ITEM(args, 2))
                               ? PyTuple_GET_ITEM(args, 2)
                               : nullptr;
        struct {
            Py_ssize_t at;
            PyObject *copy;
            bool walk;  // compiled for the call with the straight paths off
        } variants[4] = {
            {0, PyString_FromStringAndSize(PyString_AS_STRING(format), PyString_GET_SIZE(format)),
             false},
            {0, PyBuffer_FromObject(format, 0, Py_END_OF_BUFFER), false},
            {0, PyBuffer_FromObject(format, 0, Py_END_OF_BUFFER), true},
            {2, offset ? PyLong_FromLong(PyInt_AS_LONG(offset)) : nullptr, false}};
        for (auto &variant : variants) {
            PyObject *other = variant.copy ? PyTuple_New(n) : nullptr;
            if (other != nullptr) {
                for (Py_ssize_t k = 0; k < n; k++) {
                    PyObject *item = k == variant.at ? variant.copy : PyTuple_GET_ITEM(args, k);
                    Py_INCREF(item);
                    PyTuple_SET_ITEM(other, k, item);
                }
                straight_paths = !variant.walk;
                outcome o = call(name, other);
                straight_paths = true;
                if (!same_outcome(first, o))
                    abort();
                release(&o);
            }
            Py_XDECREF(other);
            Py_XDECREF(variant.copy);
        }
    }
    release(&first);
    release(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (module_ostrel == nullptr)
        start();
    if (size < 1)
        return 0;
    uint8_t flags = data[0];
    size_t i = 1;
    std::string fmt;
    while (i < size && data[i] != '\n')
        fmt += static_cast<char>(data[i++]);
    i++;
    if (!reasonable(fmt))
        return 0;
    size_t program_end = i;
    while (program_end < size && data[program_end] != '\n')
        program_end++;
    const uint8_t *rest = data + (program_end < size ? program_end + 1 : size);
    size_t rest_size = program_end < size ? size - program_end - 1 : 0;

    PyObject *values = PyTuple_New(0);
    size_t pc = i;
    while (pc < program_end && values != nullptr) {
        PyObject *v = build_value(data, program_end, &pc, 0);
        if (v == nullptr)
            break;
        Py_ssize_t n = PyTuple_GET_SIZE(values);
        if (_PyTuple_Resize(&values, n + 1) < 0)
            break;
        PyTuple_SET_ITEM(values, n, v);
    }
    PyObject *fmt_obj = PyString_FromStringAndSize(fmt.data(), static_cast<Py_ssize_t>(fmt.size()));
    PyObject *data_obj = PyString_FromStringAndSize(reinterpret_cast<const char *>(rest),
                                                    static_cast<Py_ssize_t>(rest_size));
    // Format or data as an array, which the user function "v" grows or
    // shrinks while the call runs.
    if (flags & 16) {
        PyObject *wrapped = PyObject_CallFunctionObjArgs(as_array, fmt_obj, nullptr);
        Py_XDECREF(fmt_obj);
        fmt_obj = wrapped;
    }
    if (flags & 32) {
        PyObject *wrapped = PyObject_CallFunctionObjArgs(as_array, data_obj, nullptr);
        Py_XDECREF(data_obj);
        data_obj = wrapped;
    }
    // One input in three with a cache of one entry.
    static int capacity = format_cache_default;
    int wanted = size % 3 == 0 ? 1 : format_cache_default;
    if (wanted != capacity) {
        format_cache_set_capacity(wanted);
        capacity = wanted;
    }
    if (values != nullptr && fmt_obj != nullptr && data_obj != nullptr) {
        bool with_functions = flags & 1;
        // Without functions and arrays nothing can change between calls.
        bool stable = !with_functions && !(flags & 48);
        int offset = (flags & 2) ? (static_cast<int8_t>(flags) >> 3) : 0;
        PyList_SetItem(current, 0, fmt_obj);
        Py_INCREF(fmt_obj);
        // One input in sixteen (with no offset, which the same bits give)
        // has arguments the functions refuse: a list for the functions, or
        // the format alone.
        bool odd = (flags & 0xE2) == 0x40;
        PyObject *mapping = odd ? PyList_New(0) : functions;
        if (!odd)
            Py_INCREF(mapping);
        if (!(flags & 4) && mapping != nullptr) {
            PyObject *args = with_functions ? PyTuple_Pack(3, fmt_obj, values, mapping)
                             : odd          ? PyTuple_Pack(1, fmt_obj)
                                            : PyTuple_Pack(2, fmt_obj, values);
            if (args != nullptr)
                call_every_way("pack", args, stable);
            Py_XDECREF(args);
        }
        if (!(flags & 8) && mapping != nullptr) {
            PyObject *off = PyInt_FromLong(offset);
            PyObject *args = with_functions ? PyTuple_Pack(4, fmt_obj, data_obj, off, mapping)
                             : odd          ? PyTuple_Pack(1, fmt_obj)
                                            : PyTuple_Pack(3, fmt_obj, data_obj, off);
            if (args != nullptr)
                call_every_way("unpack", args, stable);
            Py_XDECREF(args);
            Py_XDECREF(off);
        }
        Py_XDECREF(mapping);
        Py_INCREF(Py_None);
        PyList_SetItem(current, 0, Py_None);
    }
    Py_XDECREF(values);
    Py_XDECREF(fmt_obj);
    Py_XDECREF(data_obj);
    PyList_SetSlice(held, 0, PyList_GET_SIZE(held), nullptr);
    PyErr_Clear();
    // Between calls every program alive is one the cache holds: a program
    // kept past its call (a pin never dropped) or let go twice shows here.
    if (programs_alive() != format_cache_used())
        abort();
    return 0;
}
