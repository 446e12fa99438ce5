// The device runtime's argument parse and value build with the wide-text
// codes "t" and "n", which Python 2.7's own PyArg_ParseTuple and
// Py_BuildValue lack.
//
// pyconvert_parse_tuple(args, format, ...) parses a tuple of positional arguments
// as PyArg_ParseTuple does, for the codes:
//   i   int *      a Python int or long in the signed 32-bit range
//   t   LPWSTR *   a str (in the ANSI code page, base/text.h) or unicode object:
//                  stores a new NUL-terminated UTF-16 copy from LocalAlloc,
//                  which the caller releases with LocalFree
//   n   LPWSTR *   as "t", and None stores a null pointer
//   |   the arguments after it are optional (their slots keep their values)
//   :name  the function name for messages; ;text  the whole message
// A wrong count, type or range raises the error Python 2.7's parser raises
// for the same format, worded as it words it ("SHCreateShortcut() takes
// exactly 2 arguments (1 given)", "an integer is required", ...). On failure
// every text converted so far is released and its slot set back to null.
//
// pyconvert_build_value(format, ...) builds a value as Py_BuildValue does, for the
// codes i (int), t and n (LPCWSTR: a unicode object holding the text,
// lossless; a null pointer gives None). One code gives that value, several a
// tuple, none gives None. The texts stay the caller's.
#ifndef KESTRUNE_PLATFORM_PYCONVERT_H
#define KESTRUNE_PLATFORM_PYCONVERT_H

#include <Python.h>

#include "base/wintypes.h"

int pyconvert_parse_tuple(PyObject *args, const char *format, ...);
PyObject *pyconvert_build_value(const char *format, ...);

#endif
