# Resource scripts: compiled by the resource compiler of Debian's
# binutils-mingw-w64 into a .res image, which is embedded in the program as
# the byte array host_program_resources (see launcher/entry/entry.h).

find_program(KESTRUNE_WINDRES NAMES x86_64-w64-mingw32-windres i686-w64-mingw32-windres windres
             REQUIRED)

# kestrune_add_resources(<target> <rc file> INCLUDE_DIRS <dirs>... DEPENDS <files>...)
function(kestrune_add_resources target rc)
  cmake_parse_arguments(KAR "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(rc_abs "${rc}" ABSOLUTE)
  get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
  get_filename_component(rc_name "${rc_abs}" NAME_WE)
  set(res "${CMAKE_CURRENT_BINARY_DIR}/${rc_name}.res")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${rc_name}_res.cpp")
  set(includes "")
  foreach(dir ${KAR_INCLUDE_DIRS})
    list(APPEND includes "--include-dir=${dir}")
  endforeach()
  # The script's preprocessor is the build machine's C compiler; the scripts include
  # only the project's own headers.
  add_custom_command(OUTPUT "${res}"
    COMMAND "${KESTRUNE_WINDRES}" "--preprocessor=${CMAKE_C_COMPILER}"
            --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            "--include-dir=${rc_dir}" ${includes} -O res -o "${res}" "${rc_abs}"
    WORKING_DIRECTORY "${rc_dir}"
    DEPENDS "${rc_abs}" ${KAR_DEPENDS}
    COMMENT "Compiling resources ${rc_name}.rc"
    VERBATIM)
  add_custom_command(OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${res} -DOUTPUT=${cpp}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS "${res}" "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${cpp}")
  set_property(TARGET ${target} PROPERTY KESTRUNE_RESOURCE_IMAGE "${res}")
endfunction()
