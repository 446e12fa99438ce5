"""The device's Python 2.2 as against the desktop's 2.7, as data: what the
device lacks with the version that brought each (NEW_IN), the library's
modules that 2.2 has, the modules and os functions that no Windows CE device
has, and device_reason, the one table of reasons that the device language
check (kestcheck) and the device profile (kestprofile) both read.
"""

import __builtin__

# The device's runtime is the 2.2 line's last release, 2.2.3: what its
# bug-fix releases brought is there (True, False and bool from 2.2.1,
# str.zfill from 2.2.2), so none of it is listed here.
#
# What the device lacks, with the version that brought each, as the
# runtime's documentation dates it ("New in version", "Changed in
# version", What's New in Python 2.3 to 2.7). Where the library reference
# and What's New differ, What's New holds: compile()'s flags and
# dont_inherit arguments came with 2.2 (PEP 264; the reference says 2.3),
# so no row names them. The rows of UNDOCUMENTED rest on no note of the
# documentation (it does not date them): kept as the table has had them,
# they are the table's least sure.
NEW_IN = {
    "builtin": {
        "basestring": "2.3", "enumerate": "2.3", "sum": "2.3",
        "FutureWarning": "2.3", "PendingDeprecationWarning": "2.3",
        "UnicodeDecodeError": "2.3", "UnicodeEncodeError": "2.3",
        "UnicodeTranslateError": "2.3",
        "frozenset": "2.4", "reversed": "2.4", "set": "2.4", "sorted": "2.4",
        "all": "2.5", "any": "2.5", "BaseException": "2.5", "GeneratorExit": "2.5",
        "ImportWarning": "2.5", "UnicodeWarning": "2.5",
        "bin": "2.6", "bytearray": "2.6", "bytes": "2.6", "format": "2.6",
        "next": "2.6", "print": "2.6", "BytesWarning": "2.6",
        "memoryview": "2.7",
    },
    # Modules of the runtime's library that came later, by dotted name; a
    # package's submodules share its version unless listed themselves.
    "module": {
        "DocXMLRPCServer": "2.3", "bz2": "2.3", "csv": "2.3", "datetime": "2.3",
        "dummy_thread": "2.3", "dummy_threading": "2.3", "heapq": "2.3", "idlelib": "2.3",
        "itertools": "2.3", "logging": "2.3", "modulefinder": "2.3", "optparse": "2.3",
        "os2emxpath": "2.3", "pickletools": "2.3", "pkgutil": "2.3", "platform": "2.3",
        "sets": "2.3", "stringprep": "2.3", "tarfile": "2.3", "textwrap": "2.3",
        "timeit": "2.3", "trace": "2.3", "zipimport": "2.3",
        "bsddb.db": "2.3", "bsddb.dbobj": "2.3", "bsddb.dbrecio": "2.3",
        "bsddb.dbshelve": "2.3", "bsddb.dbtables": "2.3", "bsddb.dbutils": "2.3",
        "encodings.idna": "2.3", "encodings.punycode": "2.3",
        "collections": "2.4", "cookielib": "2.4", "decimal": "2.4", "subprocess": "2.4",
        "cProfile": "2.5", "contextlib": "2.5", "ctypes": "2.5", "functools": "2.5",
        "hashlib": "2.5", "msilib": "2.5", "opcode": "2.5", "runpy": "2.5",
        "sqlite3": "2.5", "uuid": "2.5", "wsgiref": "2.5", "xml.etree": "2.5",
        "encodings.utf_8_sig": "2.5",
        # The email package's lower-case module names (2.2 has email.Utils,
        # email.MIMEText, ...).
        "email.base64mime": "2.5", "email.charset": "2.5", "email.encoders": "2.5",
        "email.errors": "2.5", "email.feedparser": "2.5", "email.generator": "2.5",
        "email.header": "2.5", "email.iterators": "2.5", "email.message": "2.5",
        "email.mime": "2.5", "email.parser": "2.5", "email.quoprimime": "2.5",
        "email.utils": "2.5",
        "abc": "2.6", "ast": "2.6", "fractions": "2.6", "future_builtins": "2.6",
        "genericpath": "2.6", "io": "2.6", "json": "2.6", "lib2to3": "2.6",
        "multiprocessing": "2.6", "numbers": "2.6", "plistlib": "2.6", "ssl": "2.6",
        "antigravity": "2.7", "argparse": "2.7", "ensurepip": "2.7", "importlib": "2.7",
        "pydoc_data": "2.7", "sysconfig": "2.7", "ttk": "2.7",
        # unittest became a package.
        "unittest.__main__": "2.7", "unittest.case": "2.7", "unittest.loader": "2.7",
        "unittest.main": "2.7", "unittest.result": "2.7", "unittest.runner": "2.7",
        "unittest.signals": "2.7", "unittest.suite": "2.7", "unittest.util": "2.7",
    },
    # Methods and attributes of built-in types, by (type, name).
    "method": {
        ("str", "rsplit"): "2.4", ("unicode", "rsplit"): "2.4",
        ("str", "partition"): "2.5", ("unicode", "partition"): "2.5",
        ("str", "rpartition"): "2.5", ("unicode", "rpartition"): "2.5",
        ("str", "format"): "2.6", ("unicode", "format"): "2.6",
        ("dict", "pop"): "2.3", ("dict", "fromkeys"): "2.3",
        ("slice", "indices"): "2.3", ("list", "__reversed__"): "2.4",
        ("file", "__enter__"): "2.5", ("file", "__exit__"): "2.5",
        ("tuple", "index"): "2.6", ("tuple", "count"): "2.6",
        ("int", "real"): "2.6", ("int", "imag"): "2.6", ("int", "numerator"): "2.6",
        ("int", "denominator"): "2.6", ("int", "conjugate"): "2.6",
        ("long", "real"): "2.6", ("long", "imag"): "2.6", ("long", "numerator"): "2.6",
        ("long", "denominator"): "2.6", ("long", "conjugate"): "2.6",
        ("object", "__format__"): "2.6", ("str", "__format__"): "2.6",
        ("unicode", "__format__"): "2.6", ("object", "__sizeof__"): "2.6",
        ("object", "__subclasshook__"): "2.6", ("generator", "gi_code"): "2.6",
        ("instancemethod", "__func__"): "2.6", ("instancemethod", "__self__"): "2.6",
        ("dict", "viewitems"): "2.7", ("dict", "viewkeys"): "2.7",
        ("dict", "viewvalues"): "2.7",
        ("file", "next"): "2.3", ("file", "encoding"): "2.3", ("file", "newlines"): "2.3",
        ("file", "errors"): "2.6",
        ("float", "as_integer_ratio"): "2.6", ("float", "is_integer"): "2.6",
        ("float", "hex"): "2.6", ("float", "fromhex"): "2.6",
        ("int", "bit_length"): "2.7", ("long", "bit_length"): "2.7",
        ("generator", "send"): "2.5", ("generator", "throw"): "2.5",
        ("generator", "close"): "2.5",
        ("set", "isdisjoint"): "2.6", ("frozenset", "isdisjoint"): "2.6",
        ("property", "getter"): "2.6", ("property", "setter"): "2.6",
        ("property", "deleter"): "2.6",
    },
    # Attributes of the library's modules that came later, by (module, name).
    "attribute": {
        ("codecs", "StreamRecoder"): "2.3", ("codecs", "encode"): "2.4",
        ("codecs", "decode"): "2.4", ("codecs", "BOM"): "2.5",
        ("codecs", "getincrementalencoder"): "2.5", ("codecs", "getincrementaldecoder"): "2.5",
        ("codecs", "iterencode"): "2.5", ("codecs", "iterdecode"): "2.5",
        ("ConfigParser", "RawConfigParser"): "2.3", ("ConfigParser", "SafeConfigParser"): "2.3",
        ("ConfigParser", "InterpolationMissingOptionError"): "2.3",
        ("ConfigParser", "InterpolationSyntaxError"): "2.3",
        ("Queue", "LifoQueue"): "2.6", ("Queue", "PriorityQueue"): "2.6",
        ("calendar", "Calendar"): "2.5", ("calendar", "TextCalendar"): "2.5",
        ("calendar", "HTMLCalendar"): "2.5",
        ("cmath", "isinf"): "2.6", ("cmath", "isnan"): "2.6", ("cmath", "phase"): "2.6",
        ("cmath", "polar"): "2.6", ("cmath", "rect"): "2.6",
        ("difflib", "context_diff"): "2.3", ("difflib", "unified_diff"): "2.3",
        ("difflib", "HtmlDiff"): "2.4",
        ("fileinput", "hook_compressed"): "2.5", ("fileinput", "hook_encoded"): "2.5",
        ("gc", "get_referents"): "2.3", ("gc", "get_count"): "2.5", ("gc", "is_tracked"): "2.7",
        ("getopt", "gnu_getopt"): "2.3",
        ("gettext", "ngettext"): "2.3", ("gettext", "dngettext"): "2.3",
        ("gettext", "lgettext"): "2.4", ("gettext", "lngettext"): "2.4",
        ("gettext", "ldgettext"): "2.4", ("gettext", "ldngettext"): "2.4",
        ("gettext", "bind_textdomain_codeset"): "2.4",
        ("glob", "iglob"): "2.5", ("hmac", "compare_digest"): "2.7",
        ("htmlentitydefs", "name2codepoint"): "2.3", ("htmlentitydefs", "codepoint2name"): "2.3",
        ("httplib", "responses"): "2.5",
        ("imp", "acquire_lock"): "2.3", ("imp", "release_lock"): "2.3",
        ("inspect", "isdatadescriptor"): "2.3", ("inspect", "isgetsetdescriptor"): "2.5",
        ("inspect", "ismemberdescriptor"): "2.5", ("inspect", "isgenerator"): "2.6",
        ("inspect", "isgeneratorfunction"): "2.6", ("inspect", "isabstract"): "2.6",
        ("inspect", "cleandoc"): "2.6", ("inspect", "getcallargs"): "2.7",
        ("locale", "getpreferredencoding"): "2.3", ("locale", "currency"): "2.5",
        ("locale", "format_string"): "2.5",
        ("math", "copysign"): "2.6", ("math", "factorial"): "2.6", ("math", "fsum"): "2.6",
        ("math", "isinf"): "2.6", ("math", "isnan"): "2.6", ("math", "trunc"): "2.6",
        ("math", "log1p"): "2.6", ("math", "acosh"): "2.6", ("math", "asinh"): "2.6",
        ("math", "atanh"): "2.6", ("math", "expm1"): "2.7", ("math", "erf"): "2.7",
        ("math", "erfc"): "2.7", ("math", "gamma"): "2.7", ("math", "lgamma"): "2.7",
        ("operator", "is_"): "2.3", ("operator", "is_not"): "2.3", ("operator", "pow"): "2.3",
        ("operator", "attrgetter"): "2.4", ("operator", "itemgetter"): "2.4",
        ("operator", "index"): "2.5", ("operator", "iadd"): "2.5", ("operator", "iand"): "2.5",
        ("operator", "iconcat"): "2.5", ("operator", "idiv"): "2.5",
        ("operator", "ifloordiv"): "2.5", ("operator", "ilshift"): "2.5",
        ("operator", "imod"): "2.5", ("operator", "imul"): "2.5", ("operator", "ior"): "2.5",
        ("operator", "ipow"): "2.5", ("operator", "irepeat"): "2.5",
        ("operator", "irshift"): "2.5", ("operator", "isub"): "2.5",
        ("operator", "itruediv"): "2.5", ("operator", "ixor"): "2.5",
        ("operator", "methodcaller"): "2.6",
        ("os", "walk"): "2.3", ("os", "getcwdu"): "2.3", ("os", "devnull"): "2.4",
        ("os", "urandom"): "2.4", ("os", "SEEK_SET"): "2.5", ("os", "SEEK_CUR"): "2.5",
        ("os", "SEEK_END"): "2.5", ("os", "closerange"): "2.6", ("os", "EX_OK"): "2.3",
        ("os.path", "getctime"): "2.3", ("os.path", "supports_unicode_filenames"): "2.3",
        ("os.path", "lexists"): "2.4", ("os.path", "relpath"): "2.6",
        ("pickle", "HIGHEST_PROTOCOL"): "2.3",
        ("random", "sample"): "2.3", ("random", "getrandbits"): "2.4",
        ("random", "SystemRandom"): "2.4", ("random", "triangular"): "2.6",
        ("shlex", "split"): "2.3",
        ("shutil", "move"): "2.3", ("shutil", "Error"): "2.3",
        ("shutil", "ignore_patterns"): "2.6", ("shutil", "make_archive"): "2.7",
        ("shutil", "get_archive_formats"): "2.7", ("shutil", "register_archive_format"): "2.7",
        ("shutil", "unregister_archive_format"): "2.7",
        ("socket", "timeout"): "2.3", ("socket", "has_ipv6"): "2.3",
        ("socket", "inet_pton"): "2.3", ("socket", "inet_ntop"): "2.3",
        ("socket", "getdefaulttimeout"): "2.3", ("socket", "setdefaulttimeout"): "2.3",
        ("socket", "socketpair"): "2.4", ("socket", "create_connection"): "2.6",
        ("string", "rsplit"): "2.4", ("string", "Template"): "2.4",
        ("string", "Formatter"): "2.6",
        ("struct", "Struct"): "2.5", ("struct", "pack_into"): "2.5",
        ("struct", "unpack_from"): "2.5",
        ("sys", "api_version"): "2.3", ("sys", "exc_clear"): "2.3",
        ("sys", "meta_path"): "2.3", ("sys", "path_hooks"): "2.3",
        ("sys", "path_importer_cache"): "2.3", ("sys", "maxsize"): "2.6",
        ("imp", "reload"): "2.6",
        ("sys", "getcheckinterval"): "2.3", ("sys", "getfilesystemencoding"): "2.3",
        ("sys", "getwindowsversion"): "2.3", ("sys", "settscdump"): "2.4",
        ("sys", "subversion"): "2.5", ("sys", "_current_frames"): "2.5",
        ("sys", "dont_write_bytecode"): "2.6", ("sys", "flags"): "2.6",
        ("sys", "float_info"): "2.6", ("sys", "getsizeof"): "2.6",
        ("sys", "getprofile"): "2.6", ("sys", "gettrace"): "2.6",
        ("sys", "py3kwarning"): "2.6", ("sys", "_clear_type_cache"): "2.6",
        ("sys", "float_repr_style"): "2.7", ("sys", "long_info"): "2.7",
        ("tempfile", "NamedTemporaryFile"): "2.3", ("tempfile", "mkstemp"): "2.3",
        ("tempfile", "mkdtemp"): "2.3", ("tempfile", "gettempdir"): "2.3",
        ("tempfile", "SpooledTemporaryFile"): "2.6",
        ("thread", "interrupt_main"): "2.3", ("thread", "stack_size"): "2.5",
        ("threading", "settrace"): "2.3", ("threading", "setprofile"): "2.3",
        ("threading", "local"): "2.4", ("threading", "stack_size"): "2.5",
        ("time", "tzset"): "2.3", ("tokenize", "untokenize"): "2.5",
        ("traceback", "format_exc"): "2.4",
        ("types", "BooleanType"): "2.3", ("types", "GetSetDescriptorType"): "2.5",
        ("types", "MemberDescriptorType"): "2.5",
        ("unicodedata", "normalize"): "2.3", ("unicodedata", "unidata_version"): "2.3",
        ("unicodedata", "east_asian_width"): "2.4", ("unicodedata", "ucd_3_2_0"): "2.5",
        ("urlparse", "parse_qs"): "2.6", ("urlparse", "parse_qsl"): "2.6",
        ("warnings", "catch_warnings"): "2.6", ("warnings", "warnpy3k"): "2.6",
        ("weakref", "WeakSet"): "2.7", ("webbrowser", "open_new_tab"): "2.5",
        ("xml.sax.saxutils", "unescape"): "2.3",
    },
    # Keyword arguments that built-ins and built-in methods took later, by
    # (callable, keyword); "*" stands for any keyword (2.2's take none).
    "keyword": {
        ("dict", "*"): "2.3",
        ("dict.update", "*"): "2.4",
        ("list.sort", "*"): "2.4",
        ("min", "key"): "2.5", ("max", "key"): "2.5",
        ("__import__", "*"): "2.5",
        ("enumerate", "start"): "2.6",
        ("str.encode", "*"): "2.7", ("str.decode", "*"): "2.7",
        ("unicode.encode", "*"): "2.7", ("unicode.decode", "*"): "2.7",
        # Functions of the library's modules.
        ("pickle.dump", "protocol"): "2.3", ("pickle.dumps", "protocol"): "2.3",
        ("pickle.Pickler", "protocol"): "2.3", ("shelve.open", "protocol"): "2.3",
        ("cmd.Cmd", "stdin"): "2.3", ("cmd.Cmd", "stdout"): "2.3",
        ("pprint.pprint", "indent"): "2.4", ("pprint.pprint", "width"): "2.4",
        ("pprint.pprint", "depth"): "2.4", ("pprint.pformat", "indent"): "2.4",
        ("pprint.pformat", "width"): "2.4", ("pprint.pformat", "depth"): "2.4",
        ("re.findall", "flags"): "2.4", ("re.finditer", "flags"): "2.4",
        ("gettext.install", "codeset"): "2.4", ("gettext.translation", "codeset"): "2.4",
        ("gettext.install", "names"): "2.5", ("getpass.getpass", "stream"): "2.5",
        ("gc.collect", "generation"): "2.5", ("locale.format", "monetary"): "2.5",
        ("fileinput.input", "mode"): "2.5", ("fileinput.input", "openhook"): "2.5",
        ("fileinput.FileInput", "mode"): "2.5", ("fileinput.FileInput", "openhook"): "2.5",
        ("shutil.copytree", "ignore"): "2.6", ("warnings.formatwarning", "line"): "2.6",
        ("re.sub", "flags"): "2.7", ("re.subn", "flags"): "2.7", ("re.split", "flags"): "2.7",
    },
    # Argument forms that came later, by (callable, form).
    "argument": {
        ("open", "the 'U' mode"): "2.3", ("file", "the 'U' mode"): "2.3",
        ("list.index", "start and stop arguments"): "2.3",
        ("str.encode", "the 'xmlcharrefreplace' handler"): "2.3",
        ("str.encode", "the 'backslashreplace' handler"): "2.3",
        ("issubclass", "a tuple of classes"): "2.3",
        ("zip", "no arguments"): "2.4",
        ("str.center", "a fill character"): "2.4", ("str.ljust", "a fill character"): "2.4",
        ("str.rjust", "a fill character"): "2.4",
        ("__import__", "the level argument"): "2.5",
        ("str.startswith", "a tuple of prefixes"): "2.5",
        ("str.endswith", "a tuple of suffixes"): "2.5",
        ("str.translate", "None as the table"): "2.6",
        ("enumerate", "a start value"): "2.6",
        ("math.log", "a base"): "2.3", ("cmath.log", "a base"): "2.4",
        ("pickle.dump", "a protocol"): "2.3", ("pickle.dumps", "a protocol"): "2.3",
        ("pickle.Pickler", "a protocol"): "2.3", ("shelve.open", "a protocol"): "2.3",
        ("re.findall", "flags"): "2.4", ("re.finditer", "flags"): "2.4",
        ("pprint.pprint", "an indent, width or depth"): "2.4",
        ("pprint.pformat", "an indent, width or depth"): "2.4",
        ("gettext.install", "a codeset"): "2.4", ("gettext.translation", "a codeset"): "2.4",
        ("gc.collect", "a generation"): "2.5", ("getpass.getpass", "a stream"): "2.5",
        ("locale.format", "the monetary argument"): "2.5",
        ("fileinput.input", "a mode"): "2.5",
        ("shutil.copytree", "an ignore function"): "2.6",
        ("re.sub", "flags"): "2.7", ("re.subn", "flags"): "2.7", ("re.split", "flags"): "2.7",
    },
    # 2.2 knows nested_scopes, generators and division (FUTURE_22).
    "future": {
        "absolute_import": "2.5", "with_statement": "2.5",
        "print_function": "2.6", "unicode_literals": "2.6",
    },
    "syntax": {
        "UTF-8 byte order mark": "2.3",
        "generators without the __future__ import": "2.3",
        "extended slice": "2.3",
        "function decorator": "2.4",
        "generator expression": "2.4",
        "parenthesized import list": "2.4",
        "positive hex and octal literals from 2**31": "2.4",
        "conditional expression": "2.5",
        "'with' statement": "2.5",
        "try/except/finally in one statement": "2.5",
        "'yield' as an expression": "2.5",
        "'yield' without a value": "2.5",
        "'yield' in the 'try' clause of a 'try'/'finally'": "2.5",
        "relative import": "2.5",
        "empty base list in 'class C():'": "2.5",
        "'except E as name'": "2.6",
        "class decorator": "2.6",
        "bytes literal": "2.6",
        "binary literal": "2.6",
        "octal literal with 0o": "2.6",
        "keyword argument after *args": "2.6",
        "set literal": "2.7",
        "dict comprehension": "2.7",
        "set comprehension": "2.7",
        "substring test": "2.3",
        "left shifts kept whole": "2.4",
    },
}

FUTURE_22 = ("nested_scopes", "generators", "division")

# The rows above that no note of the documentation dates, by (kind, key).
UNDOCUMENTED = frozenset([
    ("attribute", ("sys", "maxsize")), ("attribute", ("imp", "reload")),
    ("attribute", ("codecs", "BOM")), ("attribute", ("codecs", "StreamRecoder")),
    ("module", "trace"),
    # The library's internal modules, which the documentation never lists.
    ("module", "antigravity"), ("module", "genericpath"), ("module", "opcode"),
    ("module", "os2emxpath"), ("module", "pydoc_data"),
] + [("module", "unittest." + _name) for _name in
     "__main__ case loader main result runner signals suite util".split()])
# The most positional arguments that 2.2's callables take, and the form of
# NEW_IN["argument"] that one more is.
ARGUMENT_COUNTS = {
    "__import__": (4, "the level argument"),
    "enumerate": (1, "a start value"), "list.index": (1, "start and stop arguments"),
    "str.center": (1, "a fill character"), "str.ljust": (1, "a fill character"),
    "str.rjust": (1, "a fill character"),
    "math.log": (1, "a base"), "cmath.log": (1, "a base"),
    "pickle.dump": (2, "a protocol"), "pickle.dumps": (1, "a protocol"),
    "pickle.Pickler": (2, "a protocol"), "shelve.open": (2, "a protocol"),
    "re.findall": (2, "flags"), "re.finditer": (2, "flags"), "re.sub": (4, "flags"),
    "re.subn": (4, "flags"), "re.split": (3, "flags"),
    "pprint.pprint": (2, "an indent, width or depth"),
    "pprint.pformat": (1, "an indent, width or depth"),
    "gettext.install": (3, "a codeset"), "gettext.translation": (5, "a codeset"),
    "gc.collect": (0, "a generation"), "getpass.getpass": (1, "a stream"),
    "locale.format": (3, "the monetary argument"), "fileinput.input": (4, "a mode"),
    "shutil.copytree": (3, "an ignore function"),
}

# The modules of the runtime's library that 2.2 has and the device too (a
# package's submodules with it, unless NEW_IN lists them).
LIBRARY_22 = frozenset("""
    BaseHTTPServer Bastion CGIHTTPServer Canvas ConfigParser Cookie Dialog FileDialog
    FixTk HTMLParser MimeWriter Queue ScrolledText SimpleDialog SimpleHTTPServer
    SimpleXMLRPCServer SocketServer StringIO Tix Tkconstants Tkdnd Tkinter UserDict
    UserList UserString __builtin__ __future__ __main__ _codecs _hotshot _locale
    _socket _sre _symtable _testcapi _weakref aifc anydbm array asynchat asyncore
    atexit audiodev audioop base64 bdb binascii binhex bisect bsddb cPickle cStringIO
    calendar cgi cgitb chunk cmath cmd code codecs codeop colorsys compileall compiler
    copy copy_reg dbhash difflib dircache dis distutils doctest dumbdbm email encodings
    errno exceptions filecmp fileinput fnmatch formatter fpformat ftplib gc getopt
    getpass gettext glob gzip hmac hotshot htmlentitydefs htmllib httplib ihooks
    imageop imaplib imghdr imp imputil inspect keyword linecache locale macpath macurl2path
    mailbox mailcap markupbase marshal math md5 mhlib mimetools mimetypes mimify mmap
    multifile mutex netrc new nntplib ntpath nturl2path operator os parser pdb pickle
    pipes popen2 poplib posixpath pprint profile pstats py_compile pyclbr pydoc
    pyexpat quopri random re repr rexec rfc822 rlcompleter robotparser sched select
    sgmllib sha shelve shlex shutil signal site smtpd smtplib sndhdr socket sre
    sre_compile sre_constants sre_parse stat statvfs string stringold strop struct
    sunau sunaudio symbol symtable sys tabnanny telnetlib tempfile test this thread
    threading time tkColorChooser tkCommonDialog tkFileDialog tkFont tkMessageBox
    tkSimpleDialog toaiff token tokenize traceback turtle types unicodedata unittest
    urllib urllib2 urlparse user uu warnings wave weakref webbrowser whichdb xdrlib
    xml xmllib xmlrpclib xxsubtype zipfile zlib
""".split())

POSIX_ONLY = "POSIX only, never on Windows CE"
# Modules that no Windows CE device has, whatever its Python, with the reason.
NEVER_ON_DEVICE = {}
for _name in ("commands crypt curses dbm dl fcntl gdbm grp nis posix posixfile pty pwd "
              "readline resource spwd syslog termios tty _curses _curses_panel").split():
    NEVER_ON_DEVICE[_name] = POSIX_ONLY
for _name in "linuxaudiodev ossaudiodev CDROM DLFCN IN TYPES".split():
    NEVER_ON_DEVICE[_name] = "Linux only, never on Windows CE"
NEVER_ON_DEVICE["sitecustomize"] = "the desktop runtime's own site hook"
# Private modules that later versions' library is built on; 2.2's own are in
# LIBRARY_22.
for _name in ("_LWPCookieJar _MozillaCookieJar _abcoll _ast _bisect _bsddb _codecs_cn "
              "_codecs_hk _codecs_iso2022 _codecs_jp _codecs_kr _codecs_tw _collections "
              "_csv _ctypes _ctypes_test _elementtree _functools _hashlib _heapq _io _json "
              "_lsprof _md5 _multibytecodec _multiprocessing _osx_support _pyio _random "
              "_sha _sha256 _sha512 _sqlite3 _ssl _strptime _struct _sysconfigdata "
              "_sysconfigdata_d _sysconfigdata_nd _threading_local _warnings _weakrefset").split():
    NEVER_ON_DEVICE[_name] = "a private module of later versions"
del _name

# Functions of os that only POSIX hosts have.
OS_POSIX_ONLY = frozenset("""
    WCOREDUMP WEXITSTATUS WIFCONTINUED WIFEXITED WIFSIGNALED WIFSTOPPED WSTOPSIG
    WTERMSIG chflags chown chroot confstr ctermid fchdir fchmod fchown fdatasync fork
    forkpty fpathconf fstatvfs ftruncate getegid geteuid getgid getgroups getloadavg
    getlogin getpgid getpgrp getppid getresgid getresuid getsid getuid initgroups kill
    killpg lchflags lchmod lchown link major makedev minor mkfifo mknod nice openpty
    pathconf plock readlink setegid seteuid setgid setgroups setpgid setpgrp setregid
    setresgid setresuid setreuid setsid setuid spawnlp spawnlpe spawnvp spawnvpe
    statvfs symlink sysconf tcgetpgrp tcsetpgrp ttyname uname wait wait3 wait4
""".split())


# What a star import of each module of the device exports, as against the
# desktop's module: the desktop's exports (__all__, else the public names)
# less the names that the rows above date later (and for os the POSIX-only
# functions), by module, each with its reason. A module that the rows know
# by another name is read as that one: os.path is posixpath here, ntpath on
# the device.
MODULE_ALIASES = {"posixpath": "os.path", "ntpath": "os.path", "macpath": "os.path",
                  "os2emxpath": "os.path"}
STAR_LACKS = {"os": dict([(_name, POSIX_ONLY) for _name in OS_POSIX_ONLY]),
              "__builtin__": dict([(_name, "new in %s" % _version) for _name, _version
                                   in NEW_IN["builtin"].items()])}
for (_owner, _name), _version in NEW_IN["attribute"].items():
    STAR_LACKS.setdefault(_owner, {})[_name] = "new in %s" % _version
del _owner, _name, _version


# The device's built-in names: the desktop's less those that came later.
BUILTINS_22 = frozenset([_name for _name in dir(__builtin__) if _name not in NEW_IN["builtin"]])
del _name


def device_reason(kind, name, owner=None):
    """Why the device lacks something, as the text that a finding gives in
    parentheses ("new in 2.6", "POSIX only, never on Windows CE", ...), or
    None when the device has it. kind is "module" (a dotted name), "builtin",
    "method" (owner the type: "str", "dict", "file", ...), "attribute" (owner
    the module), "keyword" (owner the callable: "sorted", "list.sort",
    "dict"; name the keyword) or "argument" (an argument form)."""
    if kind == "module":
        parts = name.split(".")
        for i in range(len(parts), 0, -1):
            prefix = ".".join(parts[:i])
            if prefix in NEW_IN["module"]:
                return "new in %s" % NEW_IN["module"][prefix]
            if prefix in NEVER_ON_DEVICE:
                return NEVER_ON_DEVICE[prefix]
        return None
    if kind == "builtin":
        version = NEW_IN["builtin"].get(name)
    elif kind == "attribute":
        if owner == "os" and name in OS_POSIX_ONLY:
            return POSIX_ONLY
        version = NEW_IN["attribute"].get((owner, name))
        if version is None and owner is not None:
            return device_reason("module", owner)
    elif kind in ("method", "keyword", "argument"):
        table = NEW_IN[kind]
        owners = [owner]
        if owner is not None and owner.split(".")[0] == "unicode":
            owners.append("str" + owner[len("unicode"):])
        version = None
        for o in owners:
            version = table.get((o, name)) or (kind == "keyword" and table.get((o, "*")))
            if version:
                break
    else:
        raise ValueError("unknown kind %r" % (kind,))
    if not version:
        return None
    return "new in %s" % version
