// Unit tests of ostrel's internal routines: the width parser, the byte-order
// prefix, the bit-field routines, the value list, the cache of compiled
// formats, shrunk to a few entries so that evictions happen, while the
// module's functions run in the embedded interpreter, and the straight paths
// against the walk.
#include "ostrel/cache.h"
#include "ostrel/ostrel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" void initostrel(void);

namespace {

void start_interpreter()
{
    if (!Py_IsInitialized()) {
        // Static, because Py_SetPythonHome keeps the pointer. This call and PyImport_AppendInittab
        // both have to come before Py_Initialize, which uses the home and the table of built-in
        // modules.
        static char home[] = KESTRUNE_PYTHON_HOME;
        Py_SetPythonHome(home);
        PyImport_AppendInittab(const_cast<char *>("ostrel"), initostrel);
        Py_Initialize();
    }
}

std::string error_text()
{
    PyObject *type, *value, *tb;
    // PyErr_Fetch hands the references over and clears the error, so none stays pending for the
    // next test. Each may be null, and no error gives "".
    PyErr_Fetch(&type, &value, &tb);
    PyObject *str = value ? PyObject_Str(value) : nullptr;
    std::string text = str ? PyString_AsString(str) : "";
    Py_XDECREF(str);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return text;
}

struct WidthCase {
    const char *group;
    std::vector<int32_t> widths;
};

TEST(ParseBitfieldWidths, SpacingMakesTheListShown)
{
    start_interpreter();
    // A blank ends a number, and where no digits stand between two delimiters the width is 0: "(3
    // 5)" has nothing between its blanks, giving 3, 0, 5, and "()" gives a single 0.
    const WidthCase cases[] = {
        {"(3 5)", {3, 5}}, {"(3  5)", {3, 0, 5}}, {"( 3)", {0, 3}},
        {"(3 )", {3, 0}},  {"()", {0}},          {"(12)", {12}},
    };
    for (const WidthCase &c : cases) {
        std::string fmt = c.group;
        width_list widths;
        widths_init(&widths);
        const char *message = nullptr;
        // Parsing starts at 1, behind the opening parenthesis, and the result is the index after
        // the closing one: 5 for "(3 5)".
        int next = parse_bitfield_widths(&widths, fmt.c_str(), static_cast<int>(fmt.size()), 1,
                                         &message);
        EXPECT_EQ(next, static_cast<int>(fmt.size())) << c.group;
        EXPECT_EQ(std::vector<int32_t>(widths.items, widths.items + widths.count), c.widths);
        widths_release(&widths);
    }
}

TEST(ParseBitfieldWidths, FailuresNameTheirMessageAndSetNoError)
{
    start_interpreter();
    // 2147483648 is one more than an int32_t holds. 99999999999 cut to 32 bits would be the
    // positive number 1215752191, so a check of the sign afterwards would not catch it.
    const struct {
        const char *fmt;
        const char *message;
    } cases[] = {
        {"(3 5", "unterminated bitfield description"},
        {"(3\t5)", "bogus character in bitfield description"},
        {"(99999999999)", "bit field width too large"},
        {"(2147483648)", "bit field width too large"},
    };
    for (const auto &c : cases) {
        width_list widths;
        widths_init(&widths);
        const char *message = nullptr;
        EXPECT_EQ(parse_bitfield_widths(&widths, c.fmt, static_cast<int>(strlen(c.fmt)), 1,
                                        &message), -1);
        EXPECT_STREQ(message, c.message);
        // The parser only hands out a message; raising an exception from it is left to the caller.
        EXPECT_FALSE(PyErr_Occurred());
        widths_release(&widths);
    }
}

TEST(ParseBitfieldWidths, ManyWidthsMoveToTheHeap)
{
    start_interpreter();
    std::string fmt = "(";
    for (int k = 0; k < 100; k++)
        fmt += "1 ";
    // The 4 follows the last blank directly, so no zero width arises there: 100 ones and the 4
    // make 101. Reading items[100] shows that the last width landed in its place.
    fmt += "4)";
    width_list widths;
    widths_init(&widths);
    const char *message = nullptr;
    int end = static_cast<int>(fmt.size());
    EXPECT_EQ(parse_bitfield_widths(&widths, fmt.c_str(), end, 1, &message), end);
    EXPECT_EQ(widths.count, 101);
    EXPECT_EQ(widths.items[100], 4);
    widths_release(&widths);
}

TEST(ResolveByteOrder, PrefixLetters)
{
    start_interpreter();
    char order = 0;
    // The result is the number of prefix characters used: 1 for B, L or N, and 0 when the text has
    // no prefix or is empty, where the host's order applies.
    EXPECT_EQ(resolve_byte_order("Bh", 2, &order), 1);
    EXPECT_EQ(order, 'B');
    EXPECT_EQ(resolve_byte_order("Lh", 2, &order), 1);
    EXPECT_EQ(order, 'L');
    EXPECT_EQ(resolve_byte_order("Nh", 2, &order), 1);
    EXPECT_EQ(order, host_big_endian ? 'B' : 'L');
    EXPECT_EQ(resolve_byte_order("h", 1, &order), 0);
    EXPECT_EQ(resolve_byte_order("", 0, &order), 0);
    EXPECT_EQ(order, host_big_endian ? 'B' : 'L');
}

TEST(Bitfields, UnpackReadsOnlyItsOctets)
{
    start_interpreter();
    const int32_t widths[] = {4, 40, 12, 8};  // 64 bits: 8 octets
    // As hex digits the octets read 1, 00ffffffff, 123 and 4a, that is 4, 40, 12 and 8 bits. The
    // low 32 bits of the second field are ffffffff, which as a signed number is -1.
    const unsigned char data[] = {0x10, 0x0f, 0xff, 0xff, 0xff, 0xf1, 0x23, 0x4a};
    PyObject *out[4];
    ASSERT_EQ(unpack_bitfields(widths, 4, data, out), 0);
    EXPECT_EQ(PyInt_AsLong(out[0]), 1);
    EXPECT_EQ(PyInt_AsLong(out[1]), -1);  // the last 32 of its 40 bits
    EXPECT_EQ(PyInt_AsLong(out[2]), 0x123);
    EXPECT_EQ(PyInt_AsLong(out[3]), 0x4a);
    for (PyObject *item : out)
        Py_DECREF(item);
}

TEST(Bitfields, PackBorrowsItsValuesAndWritesOnlyItsOctets)
{
    start_interpreter();
    const int32_t widths[] = {2, 6, 8};
    PyObject *values = Py_BuildValue("(iiii)", 9, 3, 1, 200);
    PyObject *first = PyTuple_GET_ITEM(values, 1);
    // Python 2 shares small ints across the interpreter, so the count is compared with its earlier
    // value and not with a fixed number.
    Py_ssize_t refs = Py_REFCNT(first);
    unsigned char octets[3] = {0, 0, 0xee};
    // Packing starts at index 1 and skips the 9: 3 in two bits and 1 in six give 11 000001, or
    // 0xc1, and 200 gives 0xc8. The third octet is a guard that has to keep its 0xee.
    ASSERT_EQ(pack_bitfields(widths, 3, values, 1, octets), 0);
    EXPECT_EQ(octets[0], 0xc1);
    EXPECT_EQ(octets[1], 0xc8);
    EXPECT_EQ(octets[2], 0xee);
    EXPECT_EQ(Py_REFCNT(first), refs);
    const int32_t narrow[] = {1, 7};
    unsigned char octet = 0;
    EXPECT_EQ(pack_bitfields(narrow, 2, values, 0, &octet), -1);  // 9 in one bit
    EXPECT_EQ(error_text(), "number too big for specified number of bits");
    Py_DECREF(values);
}

TEST(ValueList, ArrayThenListKeepEveryValueOnce)
{
    start_interpreter();
    value_list values;
    values_init(&values);
    // Each stored value is this one object, so its reference count is the number of references
    // held by the containers plus one for the test.
    PyObject *marker = PyString_FromString("marker");
    for (int k = 0; k < 100; k++) {  // past the first storage, into the heap
        Py_INCREF(marker);
        // values_append takes the caller's reference over, hence the INCREF before it and a count
        // of 1 + 100 after the loop.
        ASSERT_EQ(values_append(&values, marker), 0);
    }
    EXPECT_EQ(Py_REFCNT(marker), 101);
    values_truncate(&values, 90);
    EXPECT_EQ(Py_REFCNT(marker), 91);
    // The list is lent by values, so keeping it takes an INCREF. From here on appends go to the
    // list itself, and its size becomes 91.
    PyObject *list = values_as_list(&values);
    Py_INCREF(list);  // kept, as a user function may keep it
    Py_INCREF(marker);
    values_append(&values, marker);
    EXPECT_EQ(PyList_GET_SIZE(list), 91);
    PyObject *tuple = values_as_tuple(&values);
    EXPECT_EQ(PyTuple_GET_SIZE(tuple), 91);
    Py_DECREF(tuple);
    values_release(&values);
    EXPECT_EQ(Py_REFCNT(list), 1);
    Py_DECREF(list);
    EXPECT_EQ(Py_REFCNT(marker), 1);

    // Without a list, the tuple takes the array's references over.
    values_init(&values);
    for (int k = 0; k < 20; k++) {
        Py_INCREF(marker);
        values_append(&values, marker);
    }
    tuple = values_as_tuple(&values);
    // With the references gone to the tuple, the release below has nothing to drop, and 1 + 20
    // remain.
    EXPECT_EQ(values_count(&values), 0);
    values_release(&values);
    EXPECT_EQ(Py_REFCNT(marker), 21);
    Py_DECREF(tuple);
    EXPECT_EQ(Py_REFCNT(marker), 1);
    Py_DECREF(marker);
}

// Returns the program pinned for the caller, so each call needs a program_release.
program *program_of(PyObject *format)
{
    return program_for(format, PyString_AS_STRING(format),
                       static_cast<int>(PyString_GET_SIZE(format)));
}

TEST(FormatCache, EqualTextsShareOneProgramAndTheLeastRecentlyUsedGoes)
{
    start_interpreter();
    // Setting the capacity also empties the cache, as the checks at the end show, so the baseline
    // counts no cached program.
    format_cache_set_capacity(4);
    Py_ssize_t alive = programs_alive();
    PyObject *texts[6];
    for (int k = 0; k < 6; k++)
        texts[k] = PyString_FromFormat("b%d", k);  // trailing counts: six texts, one meaning

    program *first = program_of(texts[0]);
    PyObject *again = PyString_FromString("b0");  // equal text, another object
    program *second = program_of(again);
    EXPECT_EQ(first, second);
    program_release(first);
    program_release(second);
    EXPECT_EQ(programs_alive(), alive + 1);

    // Four entries: a fifth text lets the least recently used one go (b2,
    // as b1, b3 and b0 were used after it), and a pinned program outlives
    // its eviction.
    program *pinned = program_of(texts[2]);
    program *kept[3];
    int used_later[] = {1, 3, 0};
    for (int k = 0; k < 3; k++) {
        kept[k] = program_of(texts[used_later[k]]);
        program_release(kept[k]);
    }
    program_release(program_of(texts[4]));
    EXPECT_EQ(format_cache_used(), 4);
    EXPECT_EQ(programs_alive(), alive + 5);  // b2 is out of the cache, still pinned
    // Getting the same pointer shows that the entry stayed in the cache. The loop also uses b1, b3
    // and b0 after b4, which makes b4 the next to go.
    for (int k = 0; k < 3; k++) {
        program *again_kept = program_of(texts[used_later[k]]);
        EXPECT_EQ(again_kept, kept[k]) << "b" << used_later[k] << " was let go";
        program_release(again_kept);
    }
    // Reads through the pin after the eviction. The release that follows is the last one and frees
    // b2, taking the count from 5 to 4.
    EXPECT_EQ(pinned->step_count, 1);
    program_release(pinned);
    EXPECT_EQ(programs_alive(), alive + 4);
    program *b2 = program_of(texts[2]);  // compiled again, letting b4 go
    EXPECT_NE(b2, nullptr);
    program_release(b2);
    EXPECT_EQ(programs_alive(), alive + 4);

    // Formats that are not strings get a program of their own per call.
    PyObject *unicode = PyUnicode_FromString("bh");
    program *own = program_for(unicode, "bh", 2);
    EXPECT_EQ(programs_alive(), alive + 5);
    program_release(own);
    EXPECT_EQ(programs_alive(), alive + 4);

    format_cache_set_capacity(format_cache_default);
    EXPECT_EQ(programs_alive(), alive);
    EXPECT_EQ(format_cache_used(), 0);
    for (PyObject *text : texts)
        Py_DECREF(text);
    Py_DECREF(again);
    Py_DECREF(unicode);
}

// Python code run against the module with a cache of four entries: user
// functions that evict the program their caller runs, and call pack and
// unpack again with the same format meanwhile.
const char *const eviction_script =
    "import ostrel\n"
    "def flood(*a):\n"
    "    for k in range(12):\n"
    "        ostrel.unpack('b%d' % k, 'x')\n"
    "        ostrel.pack('b%d' % k, (1,))\n"
    "    if len(a) == 1: return ostrel.pack('Bh[f]h', (a[0], 2, 3), F)\n"
    "    return ostrel.unpack('b', a[1], a[2])\n"
    "F = {'f': lambda v: 'f', 'g': flood}\n"
    "for n in range(3):\n"
    "    assert ostrel.pack('Bh[g]h', (1, 7, 4), F) == \\\n"
    "        '\\x00\\x01\\x00\\x07f\\x00\\x03\\x00\\x04'\n"
    "    assert ostrel.unpack('b[g]2b', '\\x01\\x02\\x03\\x04', 0, F) == ((1, 2, (3, 4)), 4)\n"
    "    assert ostrel.unpack('2[g]', '\\x01\\x02', 0, F) == (((1, 2),), 2)\n"
    "    try: ostrel.pack('[g]z', (1, 2), F)\n"
    "    except ValueError, e: assert str(e) == 'unknown format character'\n"
    "del F, flood\n";

void run_script(const char *script)
{
    PyObject *globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject *done = PyRun_String(script, Py_file_input, globals, globals);
    if (done == nullptr)
        PyErr_Print();
    EXPECT_NE(done, nullptr);
    Py_XDECREF(done);
    // The script's functions refer to globals, which in turn holds them. Clearing the dictionary
    // breaks such cycles, and the collection afterwards takes what is left, so that the counts in
    // the test are settled.
    PyDict_Clear(globals);
    Py_DECREF(globals);
    PyGC_Collect();
}

// The slots of the latest calls (by the string's address) name only what the
// cache holds: a string it lets go, or whose entry another string of the
// same text takes over, is found by its address no more.
TEST(FormatCache, SlotsByAddressNameOnlyTheStringsTheCacheHolds)
{
    start_interpreter();
    format_cache_set_capacity(1);
    PyObject *first = PyString_FromString("Bh");
    PyObject *second = PyString_FromString("Bl");
    PyObject *same = PyString_FromString("Bl");
    ASSERT_NE(recent_slot(first), recent_slot(second));  // apart, or the test sees nothing
    ASSERT_NE(recent_slot(second), recent_slot(same));
    program *prog = program_of(first);
    EXPECT_EQ(recent_program(first), prog);
    program_release(prog);
    prog = program_of(second);  // the one entry's: first is let go
    EXPECT_EQ(recent_program(first), nullptr);
    EXPECT_EQ(recent_program(second), prog);
    program_release(prog);
    prog = program_of(same);  // the entry keeps the latest call's string
    EXPECT_EQ(recent_program(second), nullptr);
    EXPECT_EQ(recent_program(same), prog);
    program_release(prog);
    format_cache_set_capacity(format_cache_default);
    EXPECT_EQ(recent_program(same), nullptr);
    Py_DECREF(first);
    Py_DECREF(second);
    Py_DECREF(same);
}

// flood sends twelve formats, b0 to b11, through four entries, so the format whose user function
// called it has left the cache by the time it goes on.
TEST(FormatCache, ProgramsEvictedWhileTheyRunFinishAndLeaveNothingBehind)
{
    start_interpreter();
    format_cache_set_capacity(4);
    run_script(eviction_script);  // imports, interned names: made once
    // Empties the cache, so that the baseline is taken without programs of the first run.
    format_cache_set_capacity(4);
    Py_ssize_t alive = programs_alive();
#ifdef Py_REF_DEBUG
    Py_ssize_t refs = _Py_RefTotal;
#endif
    run_script(eviction_script);
    format_cache_set_capacity(4);
    EXPECT_EQ(programs_alive(), alive);
#ifdef Py_REF_DEBUG
    // Allows a small drift either way. One reference lost per ostrel.unpack in flood's loop would
    // come to 12 for each call of flood and stand out.
    EXPECT_LE(std::abs(static_cast<long>(_Py_RefTotal - refs)), 8L) << "references left behind";
#endif
    format_cache_set_capacity(format_cache_default);
}

// Which programs the straight paths take: item codes and fixed groups (whole
// octets, at most 8, no field past 32 bits); a repeated x in unpack alone, as
// its copies take no value of their own in pack.
struct StraightCase {
    const char *format;
    bool pack;
    bool unpack;
};

TEST(StraightPaths, TakeFixedRecordsAndFixedGroupsAlone)
{
    start_interpreter();
    const StraightCase cases[] = {
        {"", true, true},           {"Bbhhl", true, true},       {"Lcfdx", true, true},
        {"(3 5)", true, true},      {"b(4 4)h", true, true},     {"(32 32)", true, true},
        {"(1 63)", false, false},   {"(33 7)", false, false},    {"(8 8 8 8 8 8 8 8 8)", false, false},
        {"(3 4)", false, false},    {"4h", true, true},          {"b3x", false, true},
        {"2(4 4)", false, false},   {"[f]", false, false},       {"2[f]", false, false},
        {"bz", false, false},       {"b9999999999h", false, false}, {"3(4 4", false, false},
    };
    for (const StraightCase &c : cases) {
        PyObject *text = PyString_FromString(c.format);
        program *prog = compile_program(text, c.format, static_cast<int>(std::strlen(c.format)));
        ASSERT_NE(prog, nullptr) << c.format;
        EXPECT_EQ(prog->straight_pack, c.pack) << c.format;
        EXPECT_EQ(prog->straight_unpack, c.unpack) << c.format;
        program_release(prog);
        Py_DECREF(text);
    }
}

// Calls of fixed records and groups, well-formed and not, each made with the
// straight paths and again through the walk (the cache emptied between, so
// the programs are compiled anew): results and errors alike.
const char *const both_paths_script =
    "import ostrel\n"
    "class I(int): pass\n"
    "CALLS = []\n"
    "for f, v in [('Bbhhl', (200, 1000, 2000, 100000)), ('Lbhhl', (-1, -1, 65536, -2 ** 31)),\n"
    "             ('Bbhhl', (1, 2, 3)), ('Bbhhl', (1, 2, 3, 4, 5)), ('bh', (1, 2 ** 31)),\n"
    "             ('bh', (1, 'x')), ('cfd', ('a', 1.5, -2.25)), ('Bfd', (1, 1.5, 2)),\n"
    "             ('c', ('ab',)), ('b', (7,)), ('x', ()), ('', ()), ('(3 5)', (5, 17)),\n"
    "             ('(3 5)', (8, 1)), ('(3 5)', (-1, -1)), ('(3 5)', (I(1), 2)), ('(3 5)', (1,)),\n"
    "             ('(3 5)', (1, 2 ** 40)), ('(0 8)', (1, 7)), ('(32 32)', (-1, 2 ** 31 - 1)),\n"
    "             ('(31 1)', (2 ** 31 - 1, 1)), ('b(4 4)Bh', (1, 2, 3, 4)), ('(12 4)', (291, 10)),\n"
    "             ('Lxhxl', (1, 2)), ('(3 5)', (1.5, 2)), ('h', (I(5),)), ('4h', ((1, 2, 3, 4),)),\n"
    "             ('B4h', ((1, 2, 3),)), ('b2h', (1, [2, 3])), ('b2h', (1, (2, 3, 4))),\n"
    "             ('2c', (('a', 'bc'),))]:\n"
    "    CALLS.append(('pack', f, v))\n"
    "for f, d in [('Bbhhl', '\\xc8\\x03\\xe8\\x07\\xd0\\x00\\x01\\x86\\xa0'), ('Lbhhl', '\\xff' * 9),\n"
    "             ('Bbhhl', 'abcdefgh'), ('4h', 'abcdefg'), ('4h', 'abcdefgh'), ('b3x', 'abcd'),\n"
    "             ('cfd', 'a' * 13), ('(3 5)', '\\xb1'), ('(3 5)', ''), ('b(4 4)', 'a'),\n"
    "             ('(32 32)', '\\xff' * 8), ('(0 8)', '\\x07'), ('(12 4)', '\\x12\\x3a'), ('x', ''),\n"
    "             ('', ''), ('Bd', '\\x40' * 8), ('b2x', 'ab')]:\n"
    "    CALLS.append(('unpack', f, d))\n"
    "def run():\n"
    "    out = []\n"
    "    for name, f, arg in CALLS:\n"
    "        try:\n"
    "            out.append(repr(getattr(ostrel, name)(f, arg)))\n"
    "        except Exception, e:\n"
    "            out.append('%s: %s' % (type(e).__name__, e))\n"
    "    return out\n";

std::vector<std::string> run_both_paths_calls(PyObject *globals)
{
    format_cache_set_capacity(format_cache_default);  // compiled anew
    PyObject *out = PyRun_String("run()", Py_eval_input, globals, globals);
    std::vector<std::string> texts;
    for (Py_ssize_t k = 0; out != nullptr && k < PyList_GET_SIZE(out); k++)
        texts.push_back(PyString_AsString(PyList_GET_ITEM(out, k)));
    if (out == nullptr)
        PyErr_Print();
    Py_XDECREF(out);
    return texts;
}

TEST(StraightPaths, EndEveryCallAsTheWalkDoes)
{
    start_interpreter();
    PyObject *globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject *done = PyRun_String(both_paths_script, Py_file_input, globals, globals);
    ASSERT_NE(done, nullptr);
    Py_DECREF(done);
    std::vector<std::string> straight = run_both_paths_calls(globals);
    straight_paths = false;
    std::vector<std::string> walked = run_both_paths_calls(globals);
    straight_paths = true;
    ASSERT_EQ(straight.size(), 48u);
    ASSERT_EQ(straight.size(), walked.size());
    for (size_t k = 0; k < straight.size(); k++)
        EXPECT_EQ(straight[k], walked[k]) << "call " << k;
    EXPECT_EQ(straight[0], "'\\xc8\\x03\\xe8\\x07\\xd0\\x00\\x01\\x86\\xa0'");
    EXPECT_EQ(straight[2], "ValueError: not enough arguments for pack");
    format_cache_set_capacity(format_cache_default);
    PyDict_Clear(globals);
    Py_DECREF(globals);
}

}  // namespace
