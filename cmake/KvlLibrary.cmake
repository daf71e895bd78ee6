include(${CMAKE_CURRENT_LIST_DIR}/KvlUnityAlone.cmake)

# A library's files compile in batches of eight, each batch one translation unit (a unity build):
# most of a small file's compile time is parsing the same headers, which a batch does once. Files
# listed in KVL_UNITY_ALONE, and generated sources, compile on their own. Off for builds that want
# one object a file.
option(KVL_LIBRARY_UNITY "Compile the libraries' files in unity batches" ON)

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
  if(KVL_LIBRARY_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
      if(relative IN_LIST KVL_UNITY_ALONE OR in_build EQUAL 0)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()
