# Builds each layer probe: <target>=<header> must fail, finding no <header>
# (the compiler's "No such file");
# <target>= (a control) must compile.
#   cmake -DBUILD_DIR=<build tree> -DPROBES=<target>=<header>;... -P probe.cmake
set(failures 0)
list(LENGTH PROBES count)
foreach(probe ${PROBES})
  string(FIND "${probe}" "=" at)
  string(SUBSTRING "${probe}" 0 ${at} target)
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${probe}" ${after} -1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(header STREQUAL "")
    if(NOT result EQUAL 0)
      message("FAIL ${target}: a layer's own headers and those of the layers it uses do not compile:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0)
    message("FAIL ${target}: compiles, so ${header} is on the layer's include path")
    math(EXPR failures "${failures} + 1")
  # GCC says "<header>: No such file or directory", clang "'<header>' file
  # not found".
  elseif(NOT output MATCHES "${header}(: No such file|' file not found)")
    message("FAIL ${target}: does not compile, but not for want of ${header}:\n${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message("ok   ${target}: no ${header}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${count} layer probes failed")
endif()
message("all ${count} layer probes as they should be")
