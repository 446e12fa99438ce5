# -DKESTRUNE_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first report. The project's
# interpreter is not instrumented, so the Python tests load the sanitizer
# runtime into it with LD_PRELOAD; KESTRUNE_SANITIZER_ENV holds what a test
# needs in its environment.
option(KESTRUNE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(KESTRUNE_SANITIZER_ENV "")
if(KESTRUNE_SANITIZE)
  set(_ks_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_ks_flags})
  add_link_options(${_ks_flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # One shared runtime for the program and every module it loads.
    add_link_options(-shared-libasan)
    set(_ks_runtime_name libclang_rt.asan-x86_64.so)
  else()
    set(_ks_runtime_name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_ks_runtime_name}
                  OUTPUT_VARIABLE KESTRUNE_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${KESTRUNE_ASAN_RUNTIME}")
    message(FATAL_ERROR "No AddressSanitizer runtime found for ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(_ks_runtime_dir "${KESTRUNE_ASAN_RUNTIME}" DIRECTORY)
  add_link_options("-Wl,-rpath,${_ks_runtime_dir}")
  set(_ks_asan "abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1")
  # Programs of ours (the launcher, the C++ tests) are checked for leaks too.
  set(KESTRUNE_SANITIZER_OPTIONS
    "ASAN_OPTIONS=${_ks_asan}:detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0")
  # In the project's python2.7, which is not instrumented and does not free
  # its own objects at exit, leak reports would be the interpreter's; leaks
  # of Python objects and local blocks are proven by the reference-count
  # tests under the debug interpreter instead.
  set(KESTRUNE_SANITIZER_ENV "LD_PRELOAD=${KESTRUNE_ASAN_RUNTIME}"
    "ASAN_OPTIONS=${_ks_asan}:detect_leaks=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  message(STATUS "Sanitizers on; runtime ${KESTRUNE_ASAN_RUNTIME}")
endif()
