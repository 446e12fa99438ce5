# Cross build for Debian's s390x: a 64-bit big-endian host (scripts/cross
# s390x).
set(KESTRUNE_CROSS_ARCH s390x)
set(KESTRUNE_CROSS_HOST s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTRUNE_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/KestruneCross.cmake)
