# -DKESTRUNE_FUZZ=ON builds the libFuzzer harnesses of fuzz/ (clang). Every
# object of the build then carries libFuzzer's coverage instrumentation
# (-fsanitize=fuzzer-no-link), so the fuzzer's feedback sees the code a
# harness drives and not only the harness; the harness itself is compiled and
# linked with -fsanitize=fuzzer (fuzz/CMakeLists.txt). scripts/fuzz configures
# this together with the sanitizers.
#
# -DKESTRUNE_FUZZ_COVERAGE=ON (with KESTRUNE_FUZZ, without the sanitizers)
# builds the same harnesses with source-based coverage instead, for
# replaying a corpus and reporting which lines it reaches
# (scripts/fuzz-coverage).
option(KESTRUNE_FUZZ "Build the libFuzzer harnesses (clang)" OFF)
option(KESTRUNE_FUZZ_COVERAGE "Build the harnesses with source-based coverage" OFF)
if(KESTRUNE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz build needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(KESTRUNE_FUZZ_COVERAGE)
    set(_kf_flags -fprofile-instr-generate -fcoverage-mapping)
    add_compile_options(${_kf_flags})
    add_link_options(${_kf_flags})
  else()
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
elseif(KESTRUNE_FUZZ_COVERAGE)
  message(FATAL_ERROR "KESTRUNE_FUZZ_COVERAGE needs KESTRUNE_FUZZ")
endif()
