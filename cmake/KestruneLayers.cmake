# The layers of the code, and the include path that keeps them apart.
#
# kestrune_layer(<name> [USES <layer>...])
# Declares the layer <name> of the current source folder: the interface
# library layer_<name>, which every target of the folder's code links. It
# names the layers below that the layer may use (USES), and its include path
# holds one entry: a folder of the build tree with a single link, <name>,
# to the source folder. So the layer's code and its users include its
# headers by folder ("host/display.h"), and a layer sees the headers of
# itself and of the layers it uses alone: an include of any other layer's
# header fails to compile with "No such file". The declarations are the one
# statement of the layer order: scripts/check-layers reads them, so each
# stays on one line.
#
# An interface library carries the include path and the uses without any
# code: the code of base/, host/ and user/ becomes the one shared library
# kestplatform, shell/ kestplatform_shell, and the layers on top modules and
# programs, and no target takes in another layer's objects by linking it.
set(KESTRUNE_LAYER_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/layers")

function(kestrune_layer name)
  cmake_parse_arguments(KL "" "" "USES" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT folder STREQUAL name)
    message(FATAL_ERROR "The layer ${name} is declared in the folder ${folder}")
  endif()
  set(include_dir "${KESTRUNE_LAYER_INCLUDE_ROOT}/${name}")
  file(MAKE_DIRECTORY "${include_dir}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_dir}/${name}" SYMBOLIC)
  add_library(layer_${name} INTERFACE)
  target_include_directories(layer_${name} INTERFACE "${include_dir}")
  foreach(used ${KL_USES})
    target_link_libraries(layer_${name} INTERFACE layer_${used})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_LAYERS ${name})
  set_property(GLOBAL PROPERTY KESTRUNE_LAYER_USES_${name} ${KL_USES})
  set_property(GLOBAL PROPERTY KESTRUNE_LAYER_FOLDER_${name} "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
