# The Debian package of the installed tree: `cpack -G DEB` in the build
# folder writes kestrune_<version>-1_<architecture>.deb, which installs the
# tree under /usr (/usr/bin/kestrune, /usr/bin/kestrune-python,
# /usr/lib/kestrune/...). Its dependencies are computed when it is made
# (KestrunePackageDepends.cmake).
#
# The version is the shell module's VERSION, so `kestrune --version` and the
# package always agree.
file(STRINGS "${PROJECT_SOURCE_DIR}/kestshell/kestshell.py" _kpk_line REGEX "^VERSION = \"")
string(REGEX REPLACE "^VERSION = \"([^\"]+)\".*" "\\1" KESTRUNE_VERSION "${_kpk_line}")
if(NOT KESTRUNE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "No VERSION found in kestshell/kestshell.py")
endif()

# The default names no real mailbox: a package for others to install is
# configured with its maintainer's own (-DKESTRUNE_PACKAGE_MAINTAINER=...).
set(_kpk_maintainer "Kestrune maintainers <maintainers@kestrune.example>")
set(KESTRUNE_PACKAGE_MAINTAINER "${_kpk_maintainer}" CACHE STRING
    "The Debian package's Maintainer field: name <address>")
# A build folder configured before keeps the earlier default, which lintian
# refuses (a host that is not routable); it gets the new one.
if(KESTRUNE_PACKAGE_MAINTAINER STREQUAL "Kestrune maintainers <kestrune@localhost>")
  set(KESTRUNE_PACKAGE_MAINTAINER "${_kpk_maintainer}" CACHE STRING
      "The Debian package's Maintainer field: name <address>" FORCE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION "${KESTRUNE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runs Python 2 scripts written for Windows CE handhelds")
set(CPACK_PACKAGE_DESCRIPTION
"Kestrune is a launcher that embeds a Python 2 interpreter and runs scripts
written for 32-bit ARM Windows CE handhelds, with the modules they import:
ostrel (binary records by format string), quorvel (shell functions) and
halvern (system functions). This package runs them on a Linux desktop over a
host layer built on GLib, GIO and gdk-pixbuf, so scripts can be written and
tested before they go to a device.
.
It carries its own Python 2.7 runtime (Debian 11's, with the libraries its
modules need that Debian 12 no longer has) under /usr/lib/kestrune, and
kestrune-python, that runtime's interpreter with the modules set up, for
debuggers and IDEs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRUNE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# As Debian's own Python packages do, the package compiles its Python files
# once installed and removes the compiled files before it goes
# (packaging/debian/postinst.in and prerm.in).
set(KESTRUNE_PACKAGE_NAME "${CPACK_PACKAGE_NAME}")
set(KESTRUNE_PACKAGE_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/postinst.in" "${CMAKE_BINARY_DIR}/package/postinst" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/prerm.in" "${CMAKE_BINARY_DIR}/package/prerm" @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/package/postinst;${CMAKE_BINARY_DIR}/package/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KestrunePackageDepends.cmake")
# File types and default applications come from the desktop's MIME database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS shared-mime-info)
include(KestrunePackageDocs)
include(CPack)
