// The value list of an unpack walk: an array of owned references, or the
// Python list that a user function was handed.
#include "ostrel/ostrel.h"

#include <cstring>

// Collects owned references in an array that starts inside the struct and moves to the heap as it
// grows, or in a Python list once values->list is set. values_init must run first, since the other
// functions choose their path by that pointer. Converting to a list or tuple moves the array's
// references out, and values_release drops what is left.
void values_init(value_list *values)
{
    values->items = values->first;
    values->count = 0;
    values->capacity = static_cast<Py_ssize_t>(sizeof values->first / sizeof values->first[0]);
    values->list = nullptr;
}

// Consumes the reference to item whether it returns 0 or -1. A null item gives -1 without setting
// an exception here.
int values_append_slow(value_list *values, PyObject *item)
{
    if (item == nullptr)
        return -1;
    if (values->list != nullptr) {
        int rc = PyList_Append(values->list, item);
        // PyList_Append took a reference of its own, so the one handed in is dropped, on failure
        // too.
        Py_DECREF(item);
        return rc;
    }
    if (values->count == values->capacity) {
        Py_ssize_t capacity = values->capacity * 2;
        if (capacity > PY_SSIZE_T_MAX / static_cast<Py_ssize_t>(sizeof(PyObject *))) {
            Py_DECREF(item);
            PyErr_NoMemory();
            return -1;
        }
        size_t bytes = static_cast<size_t>(capacity) * sizeof(PyObject *);
        PyObject **grown;
        // The first growth copies out of the inline array, which PyMem_Realloc cannot take; later
        // ones resize the heap block. If either fails, items still points at the old, intact
        // array.
        if (values->items == values->first) {
            grown = static_cast<PyObject **>(PyMem_Malloc(bytes));
            if (grown != nullptr)
                std::memcpy(grown, values->first, sizeof values->first);
        } else {
            grown = static_cast<PyObject **>(PyMem_Realloc(values->items, bytes));
        }
        if (grown == nullptr) {
            Py_DECREF(item);
            PyErr_NoMemory();
            return -1;
        }
        values->items = grown;
        values->capacity = capacity;
    }
    values->items[values->count++] = item;
    return 0;
}

Py_ssize_t values_count(const value_list *values)
{
    return values->list != nullptr ? PyList_GET_SIZE(values->list) : values->count;
}

void values_truncate(value_list *values, Py_ssize_t keep)
{
    if (values->list != nullptr) {
        PyList_SetSlice(values->list, keep, PyList_GET_SIZE(values->list), nullptr);
        return;
    }
    while (values->count > keep) {
        // The count drops first, since Py_DECREF can run a destructor and the dying item must no
        // longer be counted.
        values->count--;
        Py_DECREF(values->items[values->count]);
    }
}

static void free_array(value_list *values)
{
    if (values->items != values->first)
        PyMem_Free(values->items);
    values->items = values->first;
    values->count = 0;
}

// The struct keeps ownership of the list it returns. On failure the array keeps its items.
PyObject *values_as_list(value_list *values)
{
    if (values->list == nullptr) {
        PyObject *list = PyList_New(values->count);
        if (list == nullptr)
            return nullptr;
        // The list takes over the array's references.
        for (Py_ssize_t k = 0; k < values->count; k++)
            PyList_SET_ITEM(list, k, values->items[k]);
        free_array(values);
        values->list = list;
    }
    return values->list;
}

PyObject *values_as_tuple(value_list *values)
{
    if (values->list != nullptr)
        return PyList_AsTuple(values->list);
    PyObject *tuple = PyTuple_New(values->count);
    if (tuple == nullptr)
        return nullptr;
    for (Py_ssize_t k = 0; k < values->count; k++)
        PyTuple_SET_ITEM(tuple, k, values->items[k]);
    free_array(values);
    return tuple;
}

void values_release(value_list *values)
{
    if (values->list != nullptr) {
        Py_CLEAR(values->list);
    } else {
        values_truncate(values, 0);
        free_array(values);
    }
}
