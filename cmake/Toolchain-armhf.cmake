# Cross build for Debian's armhf: 32-bit little-endian ARM, the device's CPU
# class (scripts/cross armhf).
set(KESTRUNE_CROSS_ARCH armhf)
set(KESTRUNE_CROSS_HOST arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRUNE_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/KestruneCross.cmake)
