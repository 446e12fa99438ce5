# Finds the project's Python 2.7 runtime.
#
# -DKESTRUNE_PYTHON_PREFIX=<prefix> names a Python 2.7 development install to
# use; otherwise the build reads .deps/python.cmake, which
# scripts/bootstrap-python writes (from python2.7-config on PATH, or from
# Debian's packages unpacked into .deps/). A cross build reads the one of its
# architecture, KESTRUNE_DEPS_DIR/python.cmake (cmake/KestruneCross.cmake).
#
# Defines:
#   kestrune_python_headers  interface target: the headers, for extension modules
#   kestrune_python_embed    interface target: headers and runtime library, for
#                            a program that embeds the interpreter
#   KESTRUNE_PYTHON_EXECUTABLE, KESTRUNE_PYTHON_HOME, KESTRUNE_PYTHON_LIBRARY,
#   KESTRUNE_MODULE_SUFFIX (".so", or "_d.so" for the debug interpreter),
#   KESTRUNE_RUNTIME_LIBRARIES (the runtime library and the libraries kept
#   beside it for the runtime's own extension modules, by soname), linked
#   into KESTRUNE_LIBRARY_DIR
#
# -DKESTRUNE_PYTHON_DEBUG=ON builds for Debian's debug interpreter instead
# (.deps/python-debug.cmake, from scripts/bootstrap-python --debug).

set(KESTRUNE_PYTHON_PREFIX "" CACHE PATH "A Python 2.7 development install to use")
option(KESTRUNE_PYTHON_DEBUG "Build for Debian's debug interpreter (reference-count tests)" OFF)
set(KESTRUNE_MODULE_SUFFIX ".so")
set(KESTRUNE_PYTHON_RUNTIME_LIBRARIES "")
if(NOT KESTRUNE_DEPS_DIR)
  set(KESTRUNE_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps")
endif()

if(KESTRUNE_PYTHON_DEBUG)
  set(_kp_file "${KESTRUNE_DEPS_DIR}/python-debug.cmake")
  if(NOT EXISTS "${_kp_file}")
    message(FATAL_ERROR "No debug interpreter: run scripts/bootstrap-python --debug first")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kp_file}")
  include("${_kp_file}")
  # The debug interpreter looks for name_d.so first; its object layout
  # differs, so its modules must never be mixed up with the others.
  set(KESTRUNE_MODULE_SUFFIX "_d.so")
elseif(KESTRUNE_PYTHON_PREFIX)
  set(KESTRUNE_PYTHON_EXECUTABLE "${KESTRUNE_PYTHON_PREFIX}/bin/python2.7")
  file(GLOB _kp_lib "${KESTRUNE_PYTHON_PREFIX}/lib/libpython2.7.so"
                    "${KESTRUNE_PYTHON_PREFIX}/lib/*/libpython2.7.so")
  list(GET _kp_lib 0 KESTRUNE_PYTHON_LIBRARY)
  set(KESTRUNE_PYTHON_INCLUDE_DIRS "${KESTRUNE_PYTHON_PREFIX}/include/python2.7;${KESTRUNE_PYTHON_PREFIX}/include")
  set(KESTRUNE_PYTHON_HOME "${KESTRUNE_PYTHON_PREFIX}")
  set(KESTRUNE_PYTHON_KIND "user-prefix")
else()
  set(_kp_file "${KESTRUNE_DEPS_DIR}/python.cmake")
  if(NOT EXISTS "${_kp_file}")
    message(FATAL_ERROR "No Python 2.7 runtime: run scripts/bootstrap-python first, "
                        "or pass -DKESTRUNE_PYTHON_PREFIX=<a Python 2.7 install>")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kp_file}")
  include("${_kp_file}")
endif()

foreach(_kp_dir ${KESTRUNE_PYTHON_INCLUDE_DIRS})
  if(NOT EXISTS "${_kp_dir}")
    message(FATAL_ERROR "Python include folder ${_kp_dir} is missing")
  endif()
endforeach()
foreach(_kp_lib ${KESTRUNE_PYTHON_RUNTIME_LIBRARIES})
  if(NOT EXISTS "${_kp_lib}")
    message(FATAL_ERROR "${_kp_lib} is missing: run scripts/bootstrap-python again")
  endif()
endforeach()
if(NOT EXISTS "${KESTRUNE_PYTHON_EXECUTABLE}" OR NOT EXISTS "${KESTRUNE_PYTHON_LIBRARY}")
  message(FATAL_ERROR "Python 2.7 interpreter or library missing: "
                      "${KESTRUNE_PYTHON_EXECUTABLE} ${KESTRUNE_PYTHON_LIBRARY}")
endif()
message(STATUS "Python 2.7 (${KESTRUNE_PYTHON_KIND}): ${KESTRUNE_PYTHON_EXECUTABLE}")

# Imported targets make the interpreter's headers system headers, so their own
# warnings do not show in the project's build.
add_library(kestrune_python_headers INTERFACE IMPORTED GLOBAL)
set_target_properties(kestrune_python_headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${KESTRUNE_PYTHON_INCLUDE_DIRS}")
add_library(kestrune_python_embed INTERFACE IMPORTED GLOBAL)
set_target_properties(kestrune_python_embed PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${KESTRUNE_PYTHON_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "${KESTRUNE_PYTHON_LIBRARY};pthread;dl;util;m")
if(KESTRUNE_PYTHON_DEBUG)
  # Debian's debug headers are links to the normal ones, and Python.h finds
  # the pyconfig.h beside the file it links to; the debug ABI is chosen here.
  set_property(TARGET kestrune_python_headers kestrune_python_embed
               PROPERTY INTERFACE_COMPILE_DEFINITIONS Py_DEBUG=1)
endif()

# The runtime library and the libraries kept beside it for the runtime's own
# extension modules, each as the name the dynamic loader looks for (the
# runtime library's real file is named by its soname, libpython2.7.so.1.0):
# the build tree's library folder links them, the installed tree carries them.
file(REAL_PATH "${KESTRUNE_PYTHON_LIBRARY}" _kp_real)
# For a runtime of the user's, they are the libraries that its own extension
# modules need, that the machine's loader does not find, and that lie beside
# its runtime library (a runtime built with an OpenSSL of its own, say).
if(NOT KESTRUNE_PYTHON_KIND MATCHES "^debian")
  get_filename_component(_kp_dir "${_kp_real}" DIRECTORY)
  file(GLOB _kp_dynload "${KESTRUNE_PYTHON_HOME}/lib/python2.7/lib-dynload/*.so")
  set(_kp_ldd "")
  if(_kp_dynload)
    execute_process(COMMAND ldd ${_kp_dynload} OUTPUT_VARIABLE _kp_ldd ERROR_QUIET)
  endif()
  string(REGEX MATCHALL "[^\t\n ]+ => not found" _kp_missing "${_kp_ldd}")
  foreach(_kp_entry ${_kp_missing})
    string(REPLACE " => not found" "" _kp_soname "${_kp_entry}")
    if(EXISTS "${_kp_dir}/${_kp_soname}")
      list(APPEND KESTRUNE_PYTHON_RUNTIME_LIBRARIES "${_kp_dir}/${_kp_soname}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES KESTRUNE_PYTHON_RUNTIME_LIBRARIES)
endif()
set(KESTRUNE_RUNTIME_LIBRARIES "${_kp_real}" ${KESTRUNE_PYTHON_RUNTIME_LIBRARIES})
file(MAKE_DIRECTORY "${KESTRUNE_LIBRARY_DIR}")
foreach(_kp_lib ${KESTRUNE_RUNTIME_LIBRARIES})
  get_filename_component(_kp_name "${_kp_lib}" NAME)
  file(REAL_PATH "${_kp_lib}" _kp_real)
  file(CREATE_LINK "${_kp_real}" "${KESTRUNE_LIBRARY_DIR}/${_kp_name}" SYMBOLIC)
endforeach()

# kestrune_runtime_program(<target>)
# A program that embeds the runtime, in bin/ of the build tree and of the
# installed tree. Its run path is the library folder beside it, the same in
# both trees (nothing to rewrite at install, and no empty entry, which the
# loader would take for the working folder). It is a DT_RPATH: the dynamic
# loader searches that for the libraries of every object loaded later too (a
# DT_RUNPATH serves the program's own needs only), so the runtime's extension
# modules find the libraries kept beside the runtime library (libssl.so.1.1
# for _ssl, ...). The folder holds nothing but the host layer, the runtime
# library and those, so none of the machine's own libraries is ever shadowed.
function(kestrune_runtime_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib/kestrune")
  target_link_options(${target} PRIVATE "LINKER:--disable-new-dtags")
  kestrune_private_cxx_runtime(${target})
endfunction()

# kestrune_private_cxx_runtime(<target>)
# Links the C++ run-time library (libstdc++, libgcc) into the target and
# keeps its symbols private, so a program of the system loads no
# libstdc++.so: loading and relocating it costs a start-up about a sixth of
# the bare runtime's whole run (bench/startup_bench.py). Nothing of the C++
# library crosses between such objects but strings of the same library's
# layout, allocated and freed through malloc; so every object of a program's
# process that uses the C++ library links it this way, or a checker that
# replaces the shared library's operator new and delete (valgrind) sees a
# block made by one copy's new (malloc to it) freed by the shared delete.
# Sanitized builds keep the shared library, whose operator new and delete
# the sanitizer replaces.
function(kestrune_private_cxx_runtime target)
  if(NOT KESTRUNE_SANITIZE AND NOT KESTRUNE_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        "LINKER:--exclude-libs,ALL")
  endif()
endfunction()

# kestrune_add_python_module(<name> <sources>...)
# Builds <name>.so exporting init<name>. On Linux an extension module does not
# link the runtime library itself: it takes the interpreter's symbols from the
# process that loads it (python2.7 or kestrune), as the interpreter expects.
function(kestrune_add_python_module name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE kestrune_python_headers)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "${KESTRUNE_MODULE_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${KESTRUNE_MODULE_DIR}"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# kestrune_copy_to_module_folder(<outputs variable> <files>...)
# Copies script modules (and the data files they read beside them) of the
# current source folder into the module folder, where the launcher imports
# them by name; the variable gets the copies, for a target to depend on.
function(kestrune_copy_to_module_folder outputs)
  set(copies "")
  foreach(file ${ARGN})
    add_custom_command(OUTPUT ${KESTRUNE_MODULE_DIR}/${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUNE_MODULE_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${file}
              ${KESTRUNE_MODULE_DIR}/${file}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file}
      COMMENT "Copying ${file} into the module folder")
    list(APPEND copies ${KESTRUNE_MODULE_DIR}/${file})
  endforeach()
  set(${outputs} ${copies} PARENT_SCOPE)
endfunction()

# kestrune_compile_in_module_folder(<outputs variable> <modules>...)
# Compiles the named script modules of the module folder there (module.pyc),
# so that a run that imports them does not compile them each time; the
# variable gets the compiled files, for a target to depend on. (A cross
# build runs its runtime under the emulator.)
function(kestrune_compile_in_module_folder outputs)
  set(compiled "")
  foreach(module ${ARGN})
    add_custom_command(OUTPUT ${KESTRUNE_MODULE_DIR}/${module}.pyc
      COMMAND ${CMAKE_COMMAND} -E env PYTHONHOME=${KESTRUNE_PYTHON_HOME} PYTHONPATH=
              ${CMAKE_CROSSCOMPILING_EMULATOR} ${KESTRUNE_PYTHON_EXECUTABLE} -m py_compile
              ${KESTRUNE_MODULE_DIR}/${module}.py
      DEPENDS ${KESTRUNE_MODULE_DIR}/${module}.py
      COMMENT "Compiling ${module}")
    list(APPEND compiled ${KESTRUNE_MODULE_DIR}/${module}.pyc)
  endforeach()
  set(${outputs} ${compiled} PARENT_SCOPE)
endfunction()

# A shell snippet for the project's scripts: the interpreter and what it needs
# to find its library and the freshly built modules.
file(WRITE "${CMAKE_BINARY_DIR}/python-env.sh"
"# Written by CMake; sourced by the project's scripts.
KESTRUNE_PYTHON='${KESTRUNE_PYTHON_EXECUTABLE}'
export PYTHONHOME='${KESTRUNE_PYTHON_HOME}'
export PYTHONPATH='${KESTRUNE_MODULE_DIR}'
export PYTHONDONTWRITEBYTECODE=1
")
