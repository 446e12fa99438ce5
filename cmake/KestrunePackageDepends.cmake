# Run by cpack once the package's files are staged (CPACK_PRE_BUILD_SCRIPTS):
# the package's Depends, computed by dpkg-shlibdeps from every ELF program and
# library staged, the runtime's own extension modules included. The libraries
# the package carries in its own lib/kestrune (the host layer, the runtime
# library and the libraries kept beside it) need no package.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS does the same, but finds the ELF
# files by starting the `file` tool for each of the package's ~700 files,
# which takes longer than all the rest; here an ELF file is told by its
# first four bytes.
set(_kpd_root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE _kpd_files LIST_DIRECTORIES false RELATIVE "${_kpd_root}" "${_kpd_root}/*")
set(_kpd_elf "")
foreach(_kpd_file ${_kpd_files})
  if(NOT IS_SYMLINK "${_kpd_root}/${_kpd_file}")
    file(READ "${_kpd_root}/${_kpd_file}" _kpd_magic LIMIT 4 HEX)
    if(_kpd_magic STREQUAL "7f454c46")
      list(APPEND _kpd_elf "${_kpd_file}")
    endif()
  endif()
endforeach()

# The window library is opened only on a desktop: what it needs (GTK)
# is recommended, not required, so a machine without a desktop installs the
# package without GTK.
set(_kpd_window ${_kpd_elf})
list(FILTER _kpd_window INCLUDE REGEX "/libkestwindow\\.so$")
list(FILTER _kpd_elf EXCLUDE REGEX "/libkestwindow\\.so$")
if(_kpd_window)
  set(_kpd_window -dRecommends ${_kpd_window})
endif()

# dpkg-shlibdeps wants a source package's control file in the folder it runs
# in, and a DEBIAN folder at the package's root to resolve $ORIGIN there.
file(MAKE_DIRECTORY "${_kpd_root}/DEBIAN" "${_kpd_root}/debian")
file(WRITE "${_kpd_root}/debian/control" "")
execute_process(
  COMMAND dpkg-shlibdeps --ignore-missing-info
          "-l${_kpd_root}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/kestrune" -O ${_kpd_elf}
          ${_kpd_window}
  WORKING_DIRECTORY "${_kpd_root}"
  RESULT_VARIABLE _kpd_status OUTPUT_VARIABLE _kpd_out ERROR_VARIABLE _kpd_err
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${_kpd_root}/DEBIAN" "${_kpd_root}/debian")
if(NOT _kpd_status EQUAL 0 OR NOT _kpd_out MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${_kpd_status}):\n${_kpd_err}")
endif()
string(REGEX MATCH "^shlibs:Depends=[^\n]*" _kpd_depends "${_kpd_out}")
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${_kpd_depends}")
if(_kpd_out MATCHES "\nshlibs:Recommends=([^\n]*)")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
endif()
