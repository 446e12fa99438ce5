# The installed tree (cmake --install <build> --prefix <prefix>):
#   bin/kestrune, bin/kestrune-python
#   lib/kestrune/   libkestplatform.so, libkestplatform_shell.so,
#                   libkestwindow.so (the window library, opened by the
#                   host layer beside it), the Python runtime library and the
#                   libraries kept beside it for the runtime's own modules
#   lib/kestrune/modules/   ostrel.so, quorvel.so, halvern.so, and every other
#                   file of the build's module folder (kestshell.py,
#                   kestcheck.py with its grammar and parsing tables, ...)
#   lib/kestrune/python/lib/python2.7/   the runtime's standard library
#   share/man/man1/kestrune.1.gz, kestrune-python.1.gz   the manual pages
#                   (docs/man/CMakeLists.txt)
#   share/applications/kestrune.desktop   the desktop entry that lets a file
#                   manager open a Python script with kestrune ("Open With")
#   share/bash-completion/completions/kestrune   kestrune's bash completion
# The programs find the runtime and the modules from their own place, so the
# tree works wherever it is put.
include(GNUInstallDirs)
if(TARGET kestrune)
  install(TARGETS kestrune kestrune-python RUNTIME DESTINATION bin)
  install(FILES "${PROJECT_SOURCE_DIR}/launcher/kestrune.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${PROJECT_SOURCE_DIR}/launcher/completion/kestrune"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(TARGETS kestplatform kestplatform_shell LIBRARY DESTINATION lib/kestrune)
  set_target_properties(kestplatform kestplatform_shell PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET kestwindow)
    install(TARGETS kestwindow LIBRARY DESTINATION lib/kestrune)
  endif()
  foreach(module ostrel quorvel halvern)
    if(TARGET ${module})
      install(TARGETS ${module} LIBRARY DESTINATION lib/kestrune/modules)
      set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    endif()
  endforeach()
  # The module folder's other files, whatever the build put there; compiled
  # files come only through their targets above (with the installed tree's
  # run path, and no test module).
  install(DIRECTORY "${KESTRUNE_MODULE_DIR}/" DESTINATION lib/kestrune/modules
          PATTERN "*.so" EXCLUDE PATTERN "*.py[co]" EXCLUDE)
  # The runtime library and the libraries kept with it, each under the name
  # the loader looks for, and the runtime's standard library.
  foreach(library ${KESTRUNE_RUNTIME_LIBRARIES})
    get_filename_component(name "${library}" NAME)
    file(REAL_PATH "${library}" real)
    install(FILES "${real}" DESTINATION lib/kestrune RENAME "${name}")
  endforeach()
  install(DIRECTORY "${KESTRUNE_PYTHON_HOME}/lib/python2.7" DESTINATION lib/kestrune/python/lib
          USE_SOURCE_PERMISSIONS PATTERN "*.pyc" EXCLUDE PATTERN "config-*" EXCLUDE)
  # The library's own programs (pydoc.py, timeit.py, ...) start with a "#!"
  # line naming the system's python2.7, which need not exist: they name the
  # tree's own interpreter instead, so they run with the runtime they belong
  # to.
  install(CODE [[
    set(_kin_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE _kin_files "${_kin_root}/lib/kestrune/python/lib/python2.7/*.py")
    foreach(_kin_file ${_kin_files})
      if(IS_SYMLINK "${_kin_file}")
        continue()
      endif()
      file(STRINGS "${_kin_file}" _kin_first LIMIT_COUNT 1)
      if(_kin_first MATCHES "^#![^\n]*python")
        file(READ "${_kin_file}" _kin_text)
        string(REGEX REPLACE "^#![^\n]*" "#!${CMAKE_INSTALL_PREFIX}/bin/kestrune-python" _kin_text "${_kin_text}")
        file(WRITE "${_kin_file}" "${_kin_text}")
      endif()
    endforeach()
  ]])
endif()
