# The common part of the cross toolchain files (Toolchain-<arch>.cmake),
# which set KESTRUNE_CROSS_ARCH (the Debian architecture), KESTRUNE_CROSS_HOST
# (its GNU type, the cross compilers' prefix), CMAKE_SYSTEM_PROCESSOR and
# KESTRUNE_CROSS_QEMU (the qemu-user program), then include this file.
# scripts/cross makes what it names: the sysroot .deps/<arch>/sysroot
# (scripts/bootstrap-sysroot) and the runtime .deps/<arch>/python.cmake
# (scripts/bootstrap-python --arch).
set(CMAKE_SYSTEM_NAME Linux)
get_filename_component(KESTRUNE_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../.deps/${KESTRUNE_CROSS_ARCH}" ABSOLUTE)
set(CMAKE_SYSROOT "${KESTRUNE_DEPS_DIR}/sysroot")
set(CMAKE_C_COMPILER ${KESTRUNE_CROSS_HOST}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRUNE_CROSS_HOST}-g++)

# Libraries, headers and CMake packages from the sysroot only; programs
# (pkg-config, windres, tmux) from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/${KESTRUNE_CROSS_HOST}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

# The built programs run under qemu-user with the sysroot as its prefix:
# CTest starts the test programs through it, and the kernel starts through it
# every program of the architecture that a test starts (python2.7, kestrune),
# by the binfmt handler scripts/setup --cross registers; that qemu reads the
# prefix from the environment. The GIO of the sysroot starts applications
# through its launch helper, which it would look for on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRUNE_CROSS_QEMU};-L;${CMAKE_SYSROOT}")
set(KESTRUNE_EMULATOR_ENV
  "QEMU_LD_PREFIX=${CMAKE_SYSROOT}"
  "GIO_LAUNCH_DESKTOP=${CMAKE_SYSROOT}/usr/lib/${KESTRUNE_CROSS_HOST}/glib-2.0/gio-launch-desktop")
