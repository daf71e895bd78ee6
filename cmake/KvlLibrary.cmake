# One static library per source folder; the folders' code includes headers by their path from the top.
#   LIBS        libraries on lower floors (scripts/check-layers.sh holds the floors) and outside ones.
#   SIDE_CALLS  libraries on its own floor whose code it calls (the game's rooms call each other).
#   CALLS_UP    libraries on higher floors whose code it still calls: each is a tie the layering does
#               not want, kept so that every program links whole.
function(kvl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SIDE_CALLS;CALLS_UP" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} ${ARG_SIDE_CALLS} ${ARG_CALLS_UP})
  # Side and upward calls make cycles of libraries, so a program links each cycle a few times over
  # to resolve every symbol whatever the order.
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
endfunction()
