include(${CMAKE_CURRENT_LIST_DIR}/KvlUnityGroups.cmake)

# A library's files compile in groups, each group one translation unit (a unity build): most of a
# small file's compile time is parsing the same headers, which a group does once. The groups are in
# cmake/KvlUnityGroups.cmake, made by scripts/check-unity.py so that no file's own names can change
# the meaning of another file of its group; a file in no group (a new one, a generated one) compiles
# on its own. Off for a build that wants one object a file.
option(KVL_LIBRARY_UNITY "Compile the libraries' files in unity groups" ON)

# One static library per source folder; the folders' code includes headers by their path from the top.
#   LIBS        libraries on lower floors or rooms (scripts/check-layers.sh holds their order) and
#               outside ones.
#   SIDE_CALLS  libraries of rooms beside its own whose code it calls (the game's rooms call each other).
# Nothing calls up: where lower code must reach higher code, the higher floor installs a hook at
# start-up (scripts/check-layers.sh checks the includes, scripts/check-links.sh the built calls).
function(kvl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SIDE_CALLS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} ${ARG_SIDE_CALLS})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kvl_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # Side calls make cycles of libraries, so a program links each cycle a few times over to resolve
  # every symbol whatever the order.
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
  if(KVL_LIBRARY_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    # scripts/check-unity.py --write-groups reads every library's sources from the build tree.
    set_property(GLOBAL APPEND PROPERTY KVL_LIBRARY_SOURCES "${name}\t${path}")
    if(KVL_LIBRARY_UNITY AND DEFINED "KVL_UNITY_GROUP_${relative}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${KVL_UNITY_GROUP_${relative}}")
    endif()
  endforeach()
endfunction()
