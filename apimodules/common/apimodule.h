// What the platform modules share: registration, the module's `error`
// object and raise_api_error. Compiled into each module, so each has its own.
#ifndef KESTRUNE_APIMODULE_H
#define KESTRUNE_APIMODULE_H

#include "pyconvert/pyconvert.h"

#include "base/errors.h"
#include "base/memory.h"

// The module's `error`: the string "error", made once by the init function
// and owned here for the life of the process.
extern PyObject *module_error;

// Registers the module (empty documentation text) and makes `error` in its
// dictionary. Returns the module dictionary (borrowed), or null when the
// interpreter could not make the module.
PyObject *register_api_module(const char *name, PyMethodDef *methods);

// Raises `error` with (name, code), the code as a signed 32-bit value.
// Always returns null.
PyObject *raise_api_error(const char *name, DWORD code);

// A new reference to None.
PyObject *none_result(void);

#endif
