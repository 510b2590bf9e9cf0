# Makes Tonquill's 50-file Faust library set from the release texts (FaustRelease.cmake)
# and the plug-in's own tonquill.lib.
# Results:
#   FAUST_LIBRARY_SET_DIR  the 50 texts as embedded in the plug-in
#   FAUST_LIBRARY_DIR      the same texts with every load pinned into that folder (for tests)
#   FAUST_LIBRARY_SET      the 50 file paths in FAUST_LIBRARY_SET_DIR, in table order

set(FAUST_LIBRARY_SET_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make-faust-library-set.mjs)
set(FAUST_LIBRARY_SET_DIR ${CMAKE_BINARY_DIR}/faust-library-set)
set(FAUST_LIBRARY_DIR ${CMAKE_BINARY_DIR}/faust-libraries)

function(tonquill_make_faust_library_set own_library)
  execute_process(
    COMMAND ${NODE_COMMAND} ${FAUST_LIBRARY_SET_SCRIPT}
            ${FAUST_RELEASE_LIB_DIR} ${own_library} ${FAUST_LIBRARY_SET_DIR} ${FAUST_LIBRARY_DIR}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Making the Faust library set failed:\n${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FAUST_LIBRARY_SET_SCRIPT} ${own_library})

  set(names
    aanl all analyzers basics compressors debug delays demos dx7 effect env envelopes fds
    filter filters hoa hysteresis instruments interpolators lfo linearalgebra math maths
    maxmsp misceffects music noises operator oscillator oscillators phaflangers physmodels
    pitchenv platform tonquill quantizers reducemaps reverbs routes sf signals soundfiles
    spats stdfaust synths tonestacks vaeffects version wdmodels webaudio)
  set(files)
  foreach(name IN LISTS names)
    list(APPEND files ${FAUST_LIBRARY_SET_DIR}/${name}.lib)
  endforeach()
  set(FAUST_LIBRARY_SET ${files} PARENT_SCOPE)
endfunction()
