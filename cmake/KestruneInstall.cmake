# The installed tree (cmake --install <build> --prefix <prefix>):
#   bin/kestrune
#   lib/kestrune/libkestplatform.so, the Python runtime library
#   lib/kestrune/modules/   ostrel.so, quorvel.so, halvern.so, kestshell.py,
#                           kestcheck.py with its grammar and parsing tables
#   lib/kestrune/python/lib/python2.7/   the runtime's standard library
# The program's entry finds the runtime and the modules from its own place,
# so the tree works wherever it is put.
include(GNUInstallDirs)
if(TARGET kestrune)
  install(TARGETS kestrune RUNTIME DESTINATION bin)
  install(TARGETS kestplatform LIBRARY DESTINATION lib/kestrune)
  set_target_properties(kestplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
  foreach(module ostrel quorvel halvern)
    if(TARGET ${module})
      install(TARGETS ${module} LIBRARY DESTINATION lib/kestrune/modules)
      set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    endif()
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/kestshell/kestshell.py ${PROJECT_SOURCE_DIR}/kestshell/kestcheck.py
                ${PROJECT_SOURCE_DIR}/kestshell/grammar22.txt ${KESTRUNE_MODULE_DIR}/kestcheck-tables.pickle
          DESTINATION lib/kestrune/modules)
  # The runtime library under its own soname (the name of the file the
  # development link points to: libpython2.7.so.1.0, or libpython2.7_d.so.1.0
  # for the debug interpreter), and its standard library.
  file(REAL_PATH "${KESTRUNE_PYTHON_LIBRARY}" kestrune_python_real)
  install(FILES "${kestrune_python_real}" DESTINATION lib/kestrune)
  install(DIRECTORY "${KESTRUNE_PYTHON_HOME}/lib/python2.7" DESTINATION lib/kestrune/python/lib
          USE_SOURCE_PERMISSIONS PATTERN "*.pyc" EXCLUDE PATTERN "config-*" EXCLUDE)
endif()
