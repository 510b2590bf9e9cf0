# Makes Tonquill's 50-file Faust library set from the release texts (FaustRelease.cmake)
# and the plug-in's own resources/faust/tonquill.lib.
# Results:
#   FAUST_LIBRARY_SET  the paths of the 50 texts as embedded in the plug-in, in table order
#   FAUST_LIBRARY_DIR  the same texts with every load pinned into that folder (for tests)

set(FAUST_LIBRARY_DIR ${CMAKE_BINARY_DIR}/faust-libraries)

set(library_set_script ${CMAKE_CURRENT_LIST_DIR}/make-faust-library-set.mjs)
set(own_library ${PROJECT_SOURCE_DIR}/resources/faust/tonquill.lib)
execute_process(
  COMMAND ${NODE_COMMAND} ${library_set_script}
          ${FAUST_RELEASE_LIB_DIR} ${own_library} ${CMAKE_BINARY_DIR}/faust-library-set ${FAUST_LIBRARY_DIR}
  RESULT_VARIABLE library_set_result
  OUTPUT_VARIABLE FAUST_LIBRARY_SET
  ERROR_VARIABLE library_set_errors
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT library_set_result EQUAL 0)
  message(FATAL_ERROR "Making the Faust library set failed:\n${library_set_errors}")
endif()
string(REPLACE "\n" ";" FAUST_LIBRARY_SET "${FAUST_LIBRARY_SET}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${library_set_script} ${own_library})
