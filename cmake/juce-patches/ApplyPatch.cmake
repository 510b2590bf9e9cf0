# Script mode: copies JUCE's VST3 wrapper source into OUTPUT_DIR and applies PATCH_FILE to it.
# Any hunk that does not apply exactly stops the build: the patch is made for JUCE 7.0.5.
#
#   cmake -DMODULES_DIR=... -DPATCH_FILE=... -DOUTPUT_DIR=... -DPATCH_EXECUTABLE=... -P ApplyPatch.cmake

foreach(var MODULES_DIR PATCH_FILE OUTPUT_DIR PATCH_EXECUTABLE)
  if(NOT ${var})
    message(FATAL_ERROR "ApplyPatch.cmake: ${var} is not set")
  endif()
endforeach()

set(client "${MODULES_DIR}/juce_audio_plugin_client")
set(staging "${OUTPUT_DIR}.staging")

file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}/juce_audio_plugin_client/VST3")

# JUCE ships the file with CRLF line endings; the patch is kept with LF.
file(READ "${client}/VST3/juce_VST3_Wrapper.cpp" source)
string(REPLACE "\r\n" "\n" source "${source}")
file(WRITE "${staging}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" "${source}")

execute_process(
  COMMAND "${PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
          -p1 -d "${staging}" -i "${PATCH_FILE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${staging}")
  message(FATAL_ERROR "${PATCH_FILE} does not apply to ${client}/VST3/juce_VST3_Wrapper.cpp "
                      "(made for JUCE 7.0.5):\n${output}")
endif()

file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(RENAME "${staging}" "${OUTPUT_DIR}")
