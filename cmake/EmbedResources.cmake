# cmake -DINPUT=<file.res> -DOUTPUT=<file.cpp> -P EmbedResources.cmake
# Writes the bytes of a .res image as the program's resource array.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Written by the build from the compiled resources; do not edit.
#include <cstddef>
extern \"C\" {
alignas(16) extern const unsigned char host_program_resources[] = {
${bytes}
};
extern const size_t host_program_resources_size = ${size};
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
