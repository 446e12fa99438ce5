# How the suite's tests are declared: one helper per kind of test, each
# giving its tests the environment their kind needs, so that a folder's
# CMakeLists.txt names only what is the test's own (its script, arguments,
# extra variables, labels, time limit).
#
# Every CTest test is named <area>.<case>: the area is the part under test
# (the folder of tests/ it lives in, or bench, fuzz, memcheck), the case
# what it checks, in lower case with underscores (ostrel.format,
# launcher.typical_run, platform.dialogs). The helpers refuse any other
# name, and kestrune_check_test_names() at the end of the top-level
# CMakeLists.txt refuses a test declared around them with one.
#
# The helpers, each with [ENVIRONMENT var=value...] [LABELS label...]
# [TIMEOUT seconds] [SKIP_RETURN_CODE code]:
#   kestrune_add_python_test(<name> <script> [ARGS args...] [PROGRAM])
#       a Python unittest file run by the project's interpreter (-B) in its
#       folder, with the built modules and tests/pylib on its path; with
#       PROGRAM, KESTRUNE_PROGRAM names the built kestrune, which it runs
#   kestrune_add_gtest(<name> <target>)
#       a GoogleTest program of the build
#   kestrune_add_script_test(<name> <script> [ARGS args...] [PROGRAM_ENVIRONMENT])
#       a script of the test's folder; with PROGRAM_ENVIRONMENT it runs the
#       built programs and gets what a GoogleTest program gets
#   kestrune_add_tmux_test(<name> <script> [ARGS args...])
#       a script that drives kestrune in a real terminal (tmux); its first
#       argument is the built kestrune. Declared only where tmux is found.
#   kestrune_add_window_test(<name> <script>)
#       a Python test of the windows on the desktop on a private X server:
#       label "window", the tools it drives in its environment, status 77
#       for a machine without them (a skip), 300 seconds, unless
#       SKIP_RETURN_CODE or TIMEOUT say otherwise
#   kestrune_add_bench_test(<name> <interpreter arguments>...)
#       a benchmark's untimed check run by the project's interpreter (-B),
#       with only the sanitizer and emulator settings added to ENVIRONMENT
#
# Every kind also gets the build's sanitizer settings (KESTRUNE_SANITIZER_ENV
# for the uninstrumented interpreter, KESTRUNE_SANITIZER_OPTIONS for our own
# programs) and a cross build's emulator settings (KESTRUNE_EMULATOR_ENV),
# but a plain script, which gets only its ENVIRONMENT.

# Tests run off the desktop: a DISPLAY or WAYLAND_DISPLAY inherited from a
# developer's session would show their boxes as windows. A test of windows
# sets its own display.
set(KESTRUNE_HEADLESS_ENV "DISPLAY=;WAYLAND_DISPLAY=")
# For the host layer's own tests: boxes are neither shown nor answered nor
# recorded by the settings a developer's shell may hold.
set(KESTRUNE_NO_DISPLAY_ENV "KESTRUNE_DISPLAY=none;KESTRUNE_ANSWERS=;KESTRUNE_TRANSCRIPT=")

# The tools that some kinds need; a machine without them declares none of
# the tests that need them, or skips them (the window tests).
find_program(KESTRUNE_TMUX tmux)
find_program(KESTRUNE_XVFB Xvfb)
find_program(KESTRUNE_XDOTOOL xdotool)
find_program(KESTRUNE_XWD xwd)
find_program(KESTRUNE_VALGRIND valgrind)

set(_kt_name_pattern "^[a-z]+\\.[a-z0-9_]+$")
set(_kt_options WORKING_DIRECTORY TIMEOUT SKIP_RETURN_CODE)
set(_kt_lists ENVIRONMENT LABELS)

# _kestrune_add_test(<name> COMMAND <command>... [ENVIRONMENT ...] [LABELS ...]
#                    [WORKING_DIRECTORY dir] [TIMEOUT s] [SKIP_RETURN_CODE c])
# What every helper ends in. The arguments are read as given (PARSE_ARGV),
# so a command argument that holds a ";" (Python code) reaches the test
# whole; ENVIRONMENT and LABELS may be given as lists.
function(_kestrune_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 KT "" "${_kt_options}" "COMMAND;${_kt_lists}")
  if(NOT name MATCHES "${_kt_name_pattern}")
    message(FATAL_ERROR "Test name ${name}: tests are named <area>.<case>, "
                        "in lower case with underscores (see cmake/KestruneTesting.cmake)")
  endif()
  if(KT_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "Test ${name}: unknown arguments ${KT_UNPARSED_ARGUMENTS}")
  endif()
  if(KT_WORKING_DIRECTORY)
    add_test(NAME ${name} COMMAND ${KT_COMMAND} WORKING_DIRECTORY ${KT_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${KT_COMMAND})
  endif()
  foreach(property ${_kt_lists})
    string(REPLACE "\\;" ";" value "${KT_${property}}")
    if(NOT value STREQUAL "")
      set_tests_properties(${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  foreach(property TIMEOUT SKIP_RETURN_CODE)
    if(DEFINED KT_${property})
      set_tests_properties(${name} PROPERTIES ${property} ${KT_${property}})
    endif()
  endforeach()
endfunction()

# The arguments every helper passes on as they are.
macro(_kt_pass_on prefix)
  set(_kt_pass ENVIRONMENT ${${prefix}_ENVIRONMENT} LABELS ${${prefix}_LABELS})
  foreach(_kt_option TIMEOUT SKIP_RETURN_CODE)
    if(DEFINED ${prefix}_${_kt_option})
      list(APPEND _kt_pass ${_kt_option} ${${prefix}_${_kt_option}})
    endif()
  endforeach()
endmacro()

# What a program of ours needs in a test's environment.
set(KESTRUNE_PROGRAM_TEST_ENV
  "${KESTRUNE_HEADLESS_ENV};${KESTRUNE_SANITIZER_OPTIONS};${KESTRUNE_EMULATOR_ENV}")

function(kestrune_add_python_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 KPT "PROGRAM" "TIMEOUT;SKIP_RETURN_CODE" "ARGS;${_kt_lists}")
  if(KPT_PROGRAM)
    set(KPT_ENVIRONMENT "KESTRUNE_PROGRAM=$<TARGET_FILE:kestrune>" ${KPT_ENVIRONMENT})
  endif()
  set(KPT_ENVIRONMENT
    "PYTHONHOME=${KESTRUNE_PYTHON_HOME};PYTHONPATH=${KESTRUNE_MODULE_DIR}:${CMAKE_SOURCE_DIR}/tests/pylib;PYTHONDONTWRITEBYTECODE=1;${KESTRUNE_HEADLESS_ENV};${KESTRUNE_SANITIZER_ENV};${KESTRUNE_EMULATOR_ENV}"
    ${KPT_ENVIRONMENT})
  _kt_pass_on(KPT)
  _kestrune_add_test(${name} COMMAND ${KESTRUNE_PYTHON_EXECUTABLE} -B ${script} ${KPT_ARGS}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${_kt_pass})
endfunction()

function(kestrune_add_gtest name target)
  cmake_parse_arguments(PARSE_ARGV 2 KAG "" "TIMEOUT;SKIP_RETURN_CODE" "${_kt_lists}")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "kestrune_add_gtest(${name} ${target}): ${target} is not a target of the build")
  endif()
  set(KAG_ENVIRONMENT "${KESTRUNE_PROGRAM_TEST_ENV}" ${KAG_ENVIRONMENT})
  _kt_pass_on(KAG)
  _kestrune_add_test(${name} COMMAND ${target} ${_kt_pass})
endfunction()

function(kestrune_add_script_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 KAS "PROGRAM_ENVIRONMENT" "TIMEOUT;SKIP_RETURN_CODE"
                        "ARGS;${_kt_lists}")
  if(KAS_PROGRAM_ENVIRONMENT)
    set(KAS_ENVIRONMENT "${KESTRUNE_PROGRAM_TEST_ENV}" ${KAS_ENVIRONMENT})
  endif()
  if(NOT IS_ABSOLUTE "${script}")
    set(script ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  endif()
  _kt_pass_on(KAS)
  _kestrune_add_test(${name} COMMAND ${script} ${KAS_ARGS} ${_kt_pass})
endfunction()

function(kestrune_add_tmux_test name script)
  if(NOT KESTRUNE_TMUX)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 KAT "" "TIMEOUT;SKIP_RETURN_CODE" "ARGS;${_kt_lists}")
  _kt_pass_on(KAT)
  kestrune_add_script_test(${name} ${script} ARGS $<TARGET_FILE:kestrune> ${KAT_ARGS}
                           PROGRAM_ENVIRONMENT ${_kt_pass})
endfunction()

# The window tests' folder (tests/window) builds wm_close, which closes a
# window as a window manager does.
function(kestrune_add_window_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 KAW "" "TIMEOUT;SKIP_RETURN_CODE" "${_kt_lists}")
  if(NOT DEFINED KAW_TIMEOUT)
    set(KAW_TIMEOUT 300)
  endif()
  if(NOT DEFINED KAW_SKIP_RETURN_CODE)
    set(KAW_SKIP_RETURN_CODE 77)
  endif()
  kestrune_add_python_test(${name} ${script} PROGRAM
    ENVIRONMENT
      "KESTRUNE_WM_CLOSE=$<TARGET_FILE:wm_close>"
      "KESTRUNE_XVFB=${KESTRUNE_XVFB}" "KESTRUNE_XDOTOOL=${KESTRUNE_XDOTOOL}" "KESTRUNE_XWD=${KESTRUNE_XWD}"
      "KESTRUNE_DESKTOP_ENTRY=${PROJECT_SOURCE_DIR}/launcher/kestrune.desktop"
      # GTK opens slowly under valgrind and the sanitizers.
      "KESTRUNE_DISPLAY_WAIT=300"
      ${KAW_ENVIRONMENT}
    LABELS ${KAW_LABELS} window SKIP_RETURN_CODE ${KAW_SKIP_RETURN_CODE} TIMEOUT ${KAW_TIMEOUT})
endfunction()

function(kestrune_add_bench_test name)
  cmake_parse_arguments(PARSE_ARGV 1 KAB "" "TIMEOUT;SKIP_RETURN_CODE" "${_kt_lists}")
  set(KAB_ENVIRONMENT ${KAB_ENVIRONMENT} "${KESTRUNE_SANITIZER_ENV};${KESTRUNE_EMULATOR_ENV}")
  _kt_pass_on(KAB)
  _kestrune_add_test(${name} COMMAND ${KESTRUNE_PYTHON_EXECUTABLE} -B ${KAB_UNPARSED_ARGUMENTS}
                     ${_kt_pass})
endfunction()

# kestrune_check_test_names()
# Fails the configuration when a test anywhere in the tree, declared by a
# helper or not, has a name of another scheme.
function(kestrune_check_test_names)
  set(folders ${CMAKE_SOURCE_DIR})
  set(wrong "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    foreach(test ${tests})
      if(NOT test MATCHES "${_kt_name_pattern}")
        list(APPEND wrong ${test})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  if(wrong)
    list(JOIN wrong " " wrong)
    message(FATAL_ERROR "Tests not named <area>.<case> (see cmake/KestruneTesting.cmake): ${wrong}")
  endif()
endfunction()
