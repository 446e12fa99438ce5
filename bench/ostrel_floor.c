/* The floor of the ostrel benchmark: each layout of bench/ostrel_bench.py
 * packed and unpacked by a C function written for that one layout, its
 * format fixed here, as a hand-written extension would do it. Each function
 * takes the same arguments as ostrel's pack or unpack (the format text is
 * there and ignored), checks the values and the data as ostrel does (an int
 * within the signed 32-bit range, a float, enough bytes) and gives the same
 * results. Built for the benchmark only; never installed. */
#include <Python.h>

#include <stdint.h>
#include <string.h>

/* ---- pieces every layout uses ------------------------------------------ */

static PyObject *fail(const char *message)
{
    /* Returning NULL as an object pointer lets a caller raise and leave in one statement. */
    PyErr_SetString(PyExc_ValueError, message);
    return NULL;
}

/* The values tuple of pack(format, values), with at least n of them. */
static PyObject *values_of(PyObject *args, Py_ssize_t n)
{
    PyObject *values;
    /* The unchecked tuple macros are fine on args, which METH_VARARGS makes a tuple. The size is
       tested first, so item 1 is read only when it exists. */
    if (PyTuple_GET_SIZE(args) != 2 || !PyTuple_Check(PyTuple_GET_ITEM(args, 1))) {
        PyErr_SetString(PyExc_TypeError, "pack(format, values)");
        return NULL;
    }
    values = PyTuple_GET_ITEM(args, 1);
    /* Surplus values are accepted and ignored; only the first n are read by the callers. */
    if (PyTuple_GET_SIZE(values) < n) {
        fail("not enough arguments for pack");
        return NULL;
    }
    /* A borrowed reference: the argument tuple keeps it alive for the length of the call, so no
       caller releases it. */
    return values;
}

/* The bytes of unpack(format, data[, offset]) from the offset on, with at
 * least n of them; *offset gets the offset. */
static const unsigned char *data_of(PyObject *args, Py_ssize_t n, long *offset)
{
    Py_ssize_t count = PyTuple_GET_SIZE(args);
    PyObject *data;
    *offset = 0;
    /* The exact checks refuse subclasses, so True is not taken as an offset. Item 2 is looked at
       only when the count is 3. */
    if (count < 2 || count > 3 || !PyString_CheckExact(PyTuple_GET_ITEM(args, 1))
        || (count == 3 && !PyInt_CheckExact(PyTuple_GET_ITEM(args, 2)))) {
        PyErr_SetString(PyExc_TypeError, "unpack(format, data[, offset])");
        return NULL;
    }
    data = PyTuple_GET_ITEM(args, 1);
    if (count == 3)
        *offset = PyInt_AS_LONG(PyTuple_GET_ITEM(args, 2));
    /* Subtracting the offset, after negative ones are ruled out, cannot overflow, whereas adding n
       to a huge offset could. With 20 bytes, offset 12 and n = 9, 8 bytes remain and the call is
       refused. */
    if (*offset < 0 || PyString_GET_SIZE(data) - *offset < n) {
        fail("not enough data");
        return NULL;
    }
    /* Points into the string object itself, so it is good only while the argument tuple holds that
       string. Nothing is copied and nothing is to be freed. */
    return (const unsigned char *)PyString_AS_STRING(data) + *offset;
}

/* The pair (values, consumed); takes over `values`. */
static PyObject *answer(PyObject *values, long consumed)
{
    PyObject *pair, *count;
    /* Lets callers pass the result of a tuple builder straight in: on failure its exception is
       already set and simply travels on. */
    if (values == NULL)
        return NULL;
    /* The count is the size of the layout alone; a starting offset is not added to it. */
    count = PyInt_FromLong(consumed);
    pair = count != NULL ? PyTuple_New(2) : NULL;
    /* Reached when either object could not be made. `values` was handed over by the caller, so it
       must be released here too; `count` may be NULL, hence the X form. */
    if (pair == NULL) {
        Py_DECREF(values);
        Py_XDECREF(count);
        return NULL;
    }
    /* PyTuple_SET_ITEM takes over the reference, so neither object is released after this point. */
    PyTuple_SET_ITEM(pair, 0, values);
    PyTuple_SET_ITEM(pair, 1, count);
    return pair;
}

/* A tuple of n integers. */
static PyObject *ints(Py_ssize_t n, const long *v)
{
    Py_ssize_t k;
    PyObject *t = PyTuple_New(n);
    /* A failed item clears t, which releases the items stored so far and also ends the loop, so
       NULL is returned. The slots not yet filled are NULL, which tuple deallocation allows. */
    for (k = 0; t != NULL && k < n; k++) {
        PyObject *item = PyInt_FromLong(v[k]);
        if (item == NULL)
            Py_CLEAR(t);
        else
            PyTuple_SET_ITEM(t, k, item);
    }
    return t;
}

/* Sets no exception on refusal, so that each caller can choose its own: bad_type in the plain
   layouts, a TypeError in field_value. */
static int int_value(PyObject *value, uint32_t *v)
{
    long x;
    /* Lets bool and other int subclasses through, but not Python's long type, even for a small
       number. */
    if (!PyInt_Check(value))
        return 0;
    x = PyInt_AS_LONG(value);
    /* Matters where a C long has 64 bits. Within the range, the conversion to unsigned below keeps
       the two's complement bits, so -1 becomes 0xFFFFFFFF and can be shifted without sign trouble. */
    if (x < INT32_MIN || x > INT32_MAX)
        return 0;
    *v = (uint32_t)x;
    return 1;
}

/* Takes over a half-filled result string and drops it; callers that have not made one yet pass
   NULL. */
static PyObject *bad_type(PyObject *string)
{
    Py_XDECREF(string);
    return fail("bad argument type to pack");
}

/* The string's bytes start out undefined, so the caller must write all n before returning it.
   Writing into a string object is allowed only now, while nobody else holds a reference. *p is
   left unset on failure. */
static PyObject *new_string(Py_ssize_t n, unsigned char **p)
{
    PyObject *s = PyString_FromStringAndSize(NULL, n);
    if (s != NULL)
        *p = (unsigned char *)PyString_AS_STRING(s);
    return s;
}

/* ---- the 4-field record Bbhhl and hl at an offset (Bhl) ------------------ */

static PyObject *pack_record(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 4), *s;
    unsigned char *p;
    uint32_t b, h1, h2, l;
    (void)self;
    if (values == NULL)
        return NULL;
    /* All four values are checked before the string is made, so a refusal has nothing to release.
       The check is for 32 bits, not the field's width; the stores below cut the rest, and 300 in
       the first field becomes 44. */
    if (!int_value(PyTuple_GET_ITEM(values, 0), &b) || !int_value(PyTuple_GET_ITEM(values, 1), &h1)
        || !int_value(PyTuple_GET_ITEM(values, 2), &h2)
        || !int_value(PyTuple_GET_ITEM(values, 3), &l))
        return bad_type(NULL);
    s = new_string(9, &p);
    if (s == NULL)
        return NULL;
    p[0] = (unsigned char)b;
    /* High byte first: 0x1234 is stored as 12 34. A negative value keeps its low 16 bits, so -2 is
       stored as FF FE. */
    p[1] = (unsigned char)(h1 >> 8);
    p[2] = (unsigned char)h1;
    p[3] = (unsigned char)(h2 >> 8);
    p[4] = (unsigned char)h2;
    p[5] = (unsigned char)(l >> 24);
    p[6] = (unsigned char)(l >> 16);
    p[7] = (unsigned char)(l >> 8);
    p[8] = (unsigned char)l;
    return s;
}

static PyObject *unpack_record(PyObject *self, PyObject *args)
{
    long offset;
    /* 9 is 1 + 2 + 2 + 4, the fields with no padding between them. */
    const unsigned char *p = data_of(args, 9, &offset);
    long v[4];
    (void)self;
    if (p == NULL)
        return NULL;
    v[0] = p[0];
    /* The two-byte fields are read unsigned, so FF FE gives 65534, even if it was packed from -2. */
    v[1] = p[1] << 8 | p[2];
    v[2] = p[3] << 8 | p[4];
    /* The last field is signed. It is assembled unsigned, because a top byte of 128 or more
       shifted by 24 does not fit an int, and then read as int32_t: FF FF FF FE gives -2. */
    v[3] = (int32_t)((uint32_t)p[5] << 24 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 8 | p[8]);
    return answer(ints(4, v), 9);
}

static PyObject *pack_hl(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 2), *s;
    unsigned char *p;
    uint32_t h, l;
    (void)self;
    if (values == NULL)
        return NULL;
    if (!int_value(PyTuple_GET_ITEM(values, 0), &h) || !int_value(PyTuple_GET_ITEM(values, 1), &l))
        return bad_type(NULL);
    /* 6 is 2 + 4, again without padding, so the four-byte field starts at the uneven-looking
       position 2. */
    s = new_string(6, &p);
    if (s == NULL)
        return NULL;
    p[0] = (unsigned char)(h >> 8);
    p[1] = (unsigned char)h;
    p[2] = (unsigned char)(l >> 24);
    p[3] = (unsigned char)(l >> 16);
    p[4] = (unsigned char)(l >> 8);
    p[5] = (unsigned char)l;
    return s;
}

static PyObject *unpack_hl(PyObject *self, PyObject *args)
{
    long offset;
    /* data_of has already moved p to the offset, so the indexes below count from the record's
       start. */
    const unsigned char *p = data_of(args, 6, &offset);
    long v[2];
    (void)self;
    if (p == NULL)
        return NULL;
    v[0] = p[0] << 8 | p[1];
    /* Built byte by byte, so neither the alignment of p nor the host's byte order matters. */
    v[1] = (int32_t)((uint32_t)p[2] << 24 | (uint32_t)p[3] << 16 | (uint32_t)p[4] << 8 | p[5]);
    return answer(ints(2, v), 6);
}

/* ---- n one-byte items: flat (n values) or repeated (one tuple of n) ---- */

static PyObject *pack_bytes_from(PyObject *values, Py_ssize_t n)
{
    unsigned char *p;
    Py_ssize_t k;
    /* Made before the items are checked, so that one pass does both jobs; a bad item must
       therefore hand the string to bad_type. */
    PyObject *s = new_string(n, &p);
    if (s == NULL)
        return NULL;
    for (k = 0; k < n; k++) {
        uint32_t v;
        if (!int_value(PyTuple_GET_ITEM(values, k), &v))
            return bad_type(s);
        /* Keeps the low 8 bits: -1 is stored as 255, and 256 as 0. */
        p[k] = (unsigned char)v;
    }
    return s;
}

static PyObject *pack_bytes_flat(PyObject *args, Py_ssize_t n)
{
    PyObject *values = values_of(args, n);
    return values != NULL ? pack_bytes_from(values, n) : NULL;
}

static PyObject *pack_bytes_nested(PyObject *args, Py_ssize_t n)
{
    PyObject *values = values_of(args, 1), *inner;
    if (values == NULL)
        return NULL;
    /* The n items sit one level down, in a tuple that is the only value needed. */
    inner = PyTuple_GET_ITEM(values, 0);
    if (!PyTuple_Check(inner))
        return bad_type(NULL);
    /* values_of vouched only for the outer tuple. pack_bytes_from reads items without a bounds
       check, so the inner length has to be tested here. */
    if (PyTuple_GET_SIZE(inner) < n)
        return fail("not enough arguments for pack");
    return pack_bytes_from(inner, n);
}

static PyObject *bytes_tuple(const unsigned char *p, Py_ssize_t n)
{
    Py_ssize_t k;
    PyObject *t = PyTuple_New(n);
    if (t == NULL)
        return NULL;
    /* The item needs no NULL test because the runtime keeps ready-made objects for such small
       integers. */
    for (k = 0; k < n; k++)
        PyTuple_SET_ITEM(t, k, PyInt_FromLong(p[k]));  /* 0..255: never fails */
    return t;
}

static PyObject *unpack_bytes_flat(PyObject *args, Py_ssize_t n)
{
    long offset;
    const unsigned char *p = data_of(args, n, &offset);
    /* A NULL from bytes_tuple needs no test of its own, since answer passes it on. */
    return p != NULL ? answer(bytes_tuple(p, n), n) : NULL;
}

static PyObject *unpack_bytes_nested(PyObject *args, Py_ssize_t n)
{
    long offset;
    const unsigned char *p = data_of(args, n, &offset);
    PyObject *inner, *outer;
    if (p == NULL)
        return NULL;
    /* Unlike the flat form, this result is wrapped once more: ((b0, b1, ...), ) is what goes into
       the pair with n. */
    inner = bytes_tuple(p, n);
    if (inner == NULL)
        return NULL;
    outer = PyTuple_New(1);
    if (outer == NULL) {
        Py_DECREF(inner);
        return NULL;
    }
    /* The reference moves into outer, and answer then takes over outer, so nothing is left to
       release here. */
    PyTuple_SET_ITEM(outer, 0, inner);
    return answer(outer, n);
}

/* Makes the four entry points for one size. The size is pasted into the names and also passed as
   the count, so it must be a plain number, not an expression. */
#define BYTES_LAYOUT(n)                                                      \
    static PyObject *pack_flat##n(PyObject *self, PyObject *args)          \
    {                                                                        \
        (void)self;                                                          \
        return pack_bytes_flat(args, n);                                     \
    }                                                                        \
    static PyObject *pack_nested##n(PyObject *self, PyObject *args)        \
    {                                                                        \
        (void)self;                                                          \
        return pack_bytes_nested(args, n);                                   \
    }                                                                        \
    static PyObject *unpack_flat##n(PyObject *self, PyObject *args)        \
    {                                                                        \
        (void)self;                                                          \
        return unpack_bytes_flat(args, n);                                   \
    }                                                                        \
    static PyObject *unpack_nested##n(PyObject *self, PyObject *args)      \
    {                                                                        \
        (void)self;                                                          \
        return unpack_bytes_nested(args, n);                                 \
    }

BYTES_LAYOUT(64)
BYTES_LAYOUT(4096)

/* ---- 8 doubles, big-endian ------------------------------------------- */

/* A 64-bit word between the host's order and big-endian: swapped on a
   little-endian host, as it is here, kept on a big-endian one. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define BIG64(bits) (bits)
#else
#define BIG64(bits) __builtin_bswap64(bits)
#endif

static PyObject *pack_doubles(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 8), *s;
    unsigned char *p;
    int k;
    (void)self;
    if (values == NULL)
        return NULL;
    s = new_string(64, &p);
    if (s == NULL)
        return NULL;
    for (k = 0; k < 8; k++) {
        PyObject *v = PyTuple_GET_ITEM(values, k);
        double d;
        uint64_t bits;
        /* Only floats and their subclasses pass; an int is refused, not converted. The string
           already exists, so it goes to bad_type for release. */
        if (!PyFloat_Check(v))
            return bad_type(s);
        d = PyFloat_AS_DOUBLE(v);
        /* memcpy moves the bit pattern without breaking the aliasing rules. For 1.0 the bits are
           0x3FF0000000000000, so the bytes written are 3F F0 and then six zeros. */
        memcpy(&bits, &d, 8);
        bits = BIG64(bits);
        memcpy(p + 8 * k, &bits, 8);
    }
    return s;
}

static PyObject *unpack_doubles(PyObject *self, PyObject *args)
{
    long offset;
    const unsigned char *p = data_of(args, 64, &offset);
    PyObject *t;
    int k;
    (void)self;
    if (p == NULL)
        return NULL;
    t = PyTuple_New(8);
    if (t == NULL)
        return NULL;
    for (k = 0; k < 8; k++) {
        uint64_t bits;
        double d;
        PyObject *v;
        /* Copied out first because p may stand at any offset and need not be aligned for a 64-bit
           read. */
        memcpy(&bits, p + 8 * k, 8);
        bits = BIG64(bits);
        memcpy(&d, &bits, 8);
        v = PyFloat_FromDouble(d);
        /* Releasing the tuple also releases the floats already stored in it. */
        if (v == NULL) {
            Py_DECREF(t);
            return NULL;
        }
        PyTuple_SET_ITEM(t, k, v);
    }
    return answer(t, 64);
}

/* ---- bit-field groups (3 5), (2 6 8) and 64 fields of one bit ----------- */

/* The value of a field of w bits (w < 32): an int, below 2**w. */
static int field_value(PyObject *value, int w, uint32_t *v)
{
    /* int_value is silent, so the exception is set here; the group functions can then just return
       NULL. */
    if (!int_value(value, v)) {
        PyErr_SetString(PyExc_TypeError, "an integer is required");
        return 0;
    }
    /* Compared as signed, so only values too large are refused: with w = 3, 8 fails. A negative
       one passes and is cut by the mask below, so -1 becomes 7. The mask also guarantees that a
       field never reaches into its neighbour. */
    if ((int32_t)*v >= (1L << w)) {
        fail("number too big for specified number of bits");
        return 0;
    }
    *v &= (1u << w) - 1;
    return 1;
}

static PyObject *pack_group35(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 2);
    uint32_t a, b;
    char octet;
    (void)self;
    if (values == NULL || !field_value(PyTuple_GET_ITEM(values, 0), 3, &a)
        || !field_value(PyTuple_GET_ITEM(values, 1), 5, &b))
        return NULL;
    /* The first field takes the high bits. For 5 and 9 this is 160 | 9 = 169, the byte A9. */
    octet = (char)(a << 5 | b);
    return PyString_FromStringAndSize(&octet, 1);  /* the runtime's shared string */
}

static PyObject *unpack_group35(PyObject *self, PyObject *args)
{
    long offset;
    const unsigned char *p = data_of(args, 1, &offset);
    long v[2];
    (void)self;
    if (p == NULL)
        return NULL;
    /* The reverse of the packing: 169 >> 5 is 5, and 169 & 31 is 9. */
    v[0] = p[0] >> 5;
    v[1] = p[0] & 31;
    return answer(ints(2, v), 1);
}

static PyObject *pack_group268(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 3), *s;
    uint32_t a, b, c;
    unsigned char *p;
    (void)self;
    /* Fields are checked from left to right and before the string is made, so the first bad one
       decides the exception and nothing needs releasing. */
    if (values == NULL || !field_value(PyTuple_GET_ITEM(values, 0), 2, &a)
        || !field_value(PyTuple_GET_ITEM(values, 1), 6, &b)
        || !field_value(PyTuple_GET_ITEM(values, 2), 8, &c))
        return NULL;
    s = new_string(2, &p);
    if (s == NULL)
        return NULL;
    /* The fields of 2 and 6 bits share the first byte, and the third has the second to itself: 2,
       5, 200 gives 128 | 5 = 133, then 200. */
    p[0] = (unsigned char)(a << 6 | b);
    p[1] = (unsigned char)c;
    return s;
}

static PyObject *unpack_group268(PyObject *self, PyObject *args)
{
    long offset;
    const unsigned char *p = data_of(args, 2, &offset);
    long v[3];
    (void)self;
    if (p == NULL)
        return NULL;
    /* p[0] is unsigned, so the shift brings in zeros: 133 gives 2 here and 5 from the mask below. */
    v[0] = p[0] >> 6;
    v[1] = p[0] & 63;
    v[2] = p[1];
    return answer(ints(3, v), 2);
}

static PyObject *pack_group64(PyObject *self, PyObject *args)
{
    PyObject *values = values_of(args, 64), *s;
    uint64_t bits = 0;
    unsigned char *p;
    int k;
    (void)self;
    if (values == NULL)
        return NULL;
    for (k = 0; k < 64; k++) {
        uint32_t v;
        if (!field_value(PyTuple_GET_ITEM(values, k), 1, &v))
            return NULL;
        /* Each step pushes the earlier bits up by one, so after 64 rounds the first value is in
           bit 63 and the last in bit 0. */
        bits = bits << 1 | v;
    }
    s = new_string(8, &p);
    if (s == NULL)
        return NULL;
    /* Takes the top byte first, with shifts of 56 down to 0, which makes the result independent of
       the host's byte order. A first value of 1 followed by zeros gives 80 and seven zero bytes. */
    for (k = 0; k < 8; k++)
        p[k] = (unsigned char)(bits >> (56 - 8 * k));
    return s;
}

static PyObject *unpack_group64(PyObject *self, PyObject *args)
{
    long offset;
    const unsigned char *p = data_of(args, 8, &offset);
    PyObject *t;
    int k;
    (void)self;
    if (p == NULL)
        return NULL;
    t = PyTuple_New(64);
    if (t == NULL)
        return NULL;
    /* Walks the bits from the highest of each byte down, matching pack_group64. Bit k = 10 is in
       byte 1, shifted right by 7 - 2 = 5. */
    for (k = 0; k < 64; k++)
        PyTuple_SET_ITEM(t, k, PyInt_FromLong(p[k / 8] >> (7 - k % 8) & 1));  /* never fails */
    return answer(t, 8);
}

/* The function objects keep pointers to these entries, so the table is static. The entry of NULLs
   ends it. */
static PyMethodDef floor_methods[] = {
    {"pack_record", pack_record, METH_VARARGS, NULL},
    {"unpack_record", unpack_record, METH_VARARGS, NULL},
    {"pack_flat64", pack_flat64, METH_VARARGS, NULL},
    {"unpack_flat64", unpack_flat64, METH_VARARGS, NULL},
    {"pack_nested64", pack_nested64, METH_VARARGS, NULL},
    {"unpack_nested64", unpack_nested64, METH_VARARGS, NULL},
    {"pack_flat4096", pack_flat4096, METH_VARARGS, NULL},
    {"unpack_flat4096", unpack_flat4096, METH_VARARGS, NULL},
    {"pack_nested4096", pack_nested4096, METH_VARARGS, NULL},
    {"unpack_nested4096", unpack_nested4096, METH_VARARGS, NULL},
    {"pack_doubles", pack_doubles, METH_VARARGS, NULL},
    {"unpack_doubles", unpack_doubles, METH_VARARGS, NULL},
    {"pack_hl", pack_hl, METH_VARARGS, NULL},
    {"unpack_hl", unpack_hl, METH_VARARGS, NULL},
    {"pack_group35", pack_group35, METH_VARARGS, NULL},
    {"unpack_group35", unpack_group35, METH_VARARGS, NULL},
    {"pack_group268", pack_group268, METH_VARARGS, NULL},
    {"unpack_group268", unpack_group268, METH_VARARGS, NULL},
    {"pack_group64", pack_group64, METH_VARARGS, NULL},
    {"unpack_group64", unpack_group64, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

/* The importer looks this symbol up by name, so it must be exported even when the build hides
   symbols by default. */
__attribute__((visibility("default"))) PyMODINIT_FUNC initostrel_floor(void)
{
    /* The second NULL is the self object, so each function gets NULL as self, which is why they
       all ignore it. The version lets the interpreter notice a module built against another C API. */
    Py_InitModule4("ostrel_floor", floor_methods, NULL, NULL, PYTHON_API_VERSION);
}
