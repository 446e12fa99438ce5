// Unit tests of ostrel's internal routines: the width list parser, the
// byte-order prefix and the bit-field routines, called directly.
#include "ostrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void start_interpreter()
{
    if (!Py_IsInitialized()) {
        static char home[] = KESTRUNE_PYTHON_HOME;
        Py_SetPythonHome(home);
        Py_Initialize();
    }
}

std::vector<long> widths_of(PyObject *list)
{
    std::vector<long> out;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); k++)
        out.push_back(PyInt_AsLong(PyList_GET_ITEM(list, k)));
    return out;
}

std::string error_text()
{
    PyObject *type, *value, *tb;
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
    std::vector<long> widths;
};

TEST(ParseBitfieldWidths, SpacingMakesTheListShown)
{
    start_interpreter();
    const WidthCase cases[] = {
        {"(3 5)", {3, 5}}, {"(3  5)", {3, 0, 5}}, {"( 3)", {0, 3}},
        {"(3 )", {3, 0}},  {"()", {0}},          {"(12)", {12}},
    };
    for (const WidthCase &c : cases) {
        std::string fmt = c.group;
        PyObject *list = PyList_New(0);
        int next = parse_bitfield_widths(list, fmt.c_str(), static_cast<int>(fmt.size()), 1);
        EXPECT_EQ(next, static_cast<int>(fmt.size())) << c.group;
        EXPECT_EQ(widths_of(list), c.widths) << c.group;
        Py_DECREF(list);
    }
}

TEST(ParseBitfieldWidths, FailuresLeaveTheListToTheCaller)
{
    start_interpreter();
    const struct {
        const char *fmt;
        const char *message;
    } cases[] = {
        {"(3 5", "unterminated bitfield description"},
        {"(3\t5)", "bogus character in bitfield description"},
        {"(99999999999)", "bit field width too large"},
    };
    for (const auto &c : cases) {
        PyObject *list = PyList_New(0);
        EXPECT_EQ(parse_bitfield_widths(list, c.fmt, static_cast<int>(strlen(c.fmt)), 1), -1);
        EXPECT_EQ(error_text(), c.message);
        EXPECT_EQ(Py_REFCNT(list), 1);
        Py_DECREF(list);
    }
}

TEST(ResolveByteOrder, PrefixLetters)
{
    start_interpreter();
    char order = 0;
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

TEST(Bitfields, UnpackAppendsNothingOnFailureAndReadsNoFurther)
{
    start_interpreter();
    PyObject *widths = Py_BuildValue("[ii]", 12, 4);
    value_list result;
    values_init(&result);
    const unsigned char data[] = {0x12, 0x3a, 0xee};
    EXPECT_EQ(unpack_bitfields(widths, &result, data, 0, 2), 2);
    EXPECT_EQ(widths_of(values_as_list(&result)), (std::vector<long>{291, 10}));
    EXPECT_EQ(unpack_bitfields(widths, &result, data, 1, 2), -1);
    EXPECT_EQ(error_text(), "not enough data for bitfields");
    EXPECT_EQ(values_count(&result), 2);
    values_release(&result);
    Py_DECREF(widths);
}

TEST(ValueList, ArrayThenListKeepEveryValueOnce)
{
    start_interpreter();
    value_list values;
    values_init(&values);
    PyObject *marker = PyString_FromString("marker");
    for (int k = 0; k < 100; k++) {  // past the first storage, into the heap
        Py_INCREF(marker);
        ASSERT_EQ(values_append(&values, marker), 0);
    }
    EXPECT_EQ(Py_REFCNT(marker), 101);
    values_truncate(&values, 90);
    EXPECT_EQ(Py_REFCNT(marker), 91);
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
    EXPECT_EQ(values_count(&values), 0);
    values_release(&values);
    EXPECT_EQ(Py_REFCNT(marker), 21);
    Py_DECREF(tuple);
    EXPECT_EQ(Py_REFCNT(marker), 1);
    Py_DECREF(marker);
}

TEST(Bitfields, PackBorrowsItsArguments)
{
    start_interpreter();
    PyObject *widths = Py_BuildValue("[iii]", 2, 6, 8);
    PyObject *values = Py_BuildValue("(iiii)", 9, 3, 1, 200);
    PyObject *octets = pack_bitfields(widths, values, 1);
    ASSERT_NE(octets, nullptr);
    EXPECT_EQ(std::string(PyString_AS_STRING(octets), 2), "\xc1\xc8");
    EXPECT_EQ(Py_REFCNT(widths), 1);
    EXPECT_EQ(PyList_GET_SIZE(widths), 3);
    Py_DECREF(octets);
    EXPECT_EQ(pack_bitfields(widths, values, 2), nullptr);
    EXPECT_EQ(error_text(), "not enough data for bitfields");
    Py_DECREF(values);
    Py_DECREF(widths);
}

}  // namespace
