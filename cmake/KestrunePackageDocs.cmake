# What the Debian package carries beside the installed tree, made when the
# build is configured: /usr/share/doc/kestrune with the machine-readable
# copyright file, the Debian changelog (gzip -9n) and the reference pages,
# and lintian's overrides for the carried runtime.
#
# The copyright file lists Kestrune's own files and each component the
# package carries, with its licence; each licence's full text is the
# copyright file of the Debian package the component comes from, read from
# the runtime's home (share/doc/<package>/copyright).
set(_kpc_source "${PROJECT_SOURCE_DIR}/packaging/debian")
set(_kpc_out "${CMAKE_BINARY_DIR}/package/doc")
file(MAKE_DIRECTORY "${_kpc_out}")

# The changelog's newest entry must be this version's, or the package would
# describe another release.
file(STRINGS "${_kpc_source}/changelog" _kpc_top LIMIT_COUNT 1)
if(NOT _kpc_top MATCHES "^kestrune \\(${KESTRUNE_VERSION}-1\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not ${KESTRUNE_VERSION}-1: ${_kpc_top}")
endif()

# A licence text as a paragraph's continuation lines: each line indented by
# one space, an empty line written as " .".
function(_kpc_indent file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()

file(READ "${_kpc_source}/copyright-header" _kpc_text)
set(_kpc_licences "")
# A carried component: its files in the package, its licence's short name,
# the Debian package it comes from and its copyright lines (separated by
# "|", written one a line).
function(_kpc_component files licence package copyright)
  string(REPLACE "|" "\n " copyright "${copyright}")
  set(doc "${KESTRUNE_PYTHON_HOME}/share/doc/${package}")
  set(version "")
  if(EXISTS "${doc}/changelog.Debian.gz")
    execute_process(COMMAND gzip -dc "${doc}/changelog.Debian.gz"
                    COMMAND head -n 1 OUTPUT_VARIABLE head)
    if(head MATCHES "^[^ ]+ \\(([^)]+)\\)")
      set(version " ${CMAKE_MATCH_1}")
    endif()
  endif()
  string(APPEND _kpc_text "\nFiles: ${files}\nCopyright: ${copyright}\n"
         "License: ${licence}\nComment: from Debian 11's package ${package}${version}\n")
  if(EXISTS "${doc}/copyright")
    _kpc_indent("${doc}/copyright" body)
  else()
    set(body " The runtime was not taken from Debian's packages: see its own licence files.")
  endif()
  string(APPEND _kpc_licences "\nLicense: ${licence}\n"
         " The copyright file of Debian's package ${package}:\n .\n${body}\n")
  set(_kpc_text "${_kpc_text}" PARENT_SCOPE)
  set(_kpc_licences "${_kpc_licences}" PARENT_SCOPE)
endfunction()
_kpc_component("usr/lib/kestrune/python/* usr/lib/kestrune/libpython2.7.so.1.0" PSF-2 libpython2.7
  "2001-2020 Python Software Foundation|1995-2001 Corporation for National Research Initiatives|1991-1995 Stichting Mathematisch Centrum")
_kpc_component("usr/lib/kestrune/libssl.so.1.1 usr/lib/kestrune/libcrypto.so.1.1" OpenSSL libssl1.1
  "1998-2019 The OpenSSL Project|1995-1998 Eric A. Young, Tim J. Hudson")
_kpc_component("usr/lib/kestrune/libffi.so.7" Expat libffi7
  "1996-2019 Anthony Green, Red Hat, Inc and others")
_kpc_indent("${_kpc_source}/license-kestrune" _kpc_own)
string(APPEND _kpc_text "${_kpc_licences}\nLicense: Kestrune\n${_kpc_own}\n")
file(WRITE "${_kpc_out}/copyright" "${_kpc_text}")

execute_process(COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" "${_kpc_source}/changelog"
                        "${_kpc_out}/changelog.Debian.gz" RESULT_VARIABLE _kpc_status)
if(NOT _kpc_status EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/debian/changelog failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${_kpc_source}/changelog" "${_kpc_source}/copyright-header"
             "${_kpc_source}/license-kestrune")

install(FILES "${_kpc_out}/copyright" "${_kpc_out}/changelog.Debian.gz"
              docs/kestrune.md docs/ostrel.md docs/quorvel.md docs/halvern.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${_kpc_source}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kestrune)
