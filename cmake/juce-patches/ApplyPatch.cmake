# Script mode: copies JUCE module sources into OUTPUT_DIR (same paths below the modules folder) and
# applies the patches to them. Any hunk that does not apply exactly stops the build: the patches are
# made for JUCE 7.0.5.
#
#   cmake -DMODULES_DIR=... -DFILES=a|b -DPATCH_FILES=x|y -DOUTPUT_DIR=... -DPATCH_EXECUTABLE=... -P ApplyPatch.cmake
#
# FILES are paths relative to MODULES_DIR; FILES and PATCH_FILES are separated by "|".

foreach(var MODULES_DIR FILES PATCH_FILES OUTPUT_DIR PATCH_EXECUTABLE)
  if(NOT ${var})
    message(FATAL_ERROR "ApplyPatch.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" patch_files "${PATCH_FILES}")
set(staging "${OUTPUT_DIR}.staging")

file(REMOVE_RECURSE "${staging}")

# JUCE ships its sources with CRLF line endings; the patches are kept with LF.
foreach(relative IN LISTS files)
  file(READ "${MODULES_DIR}/${relative}" source)
  string(REPLACE "\r\n" "\n" source "${source}")
  file(WRITE "${staging}/${relative}" "${source}")
endforeach()

foreach(patch_file IN LISTS patch_files)
  execute_process(
    COMMAND "${PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
            -p1 -d "${staging}" -i "${patch_file}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${staging}")
    message(FATAL_ERROR "${patch_file} does not apply to the sources in ${MODULES_DIR} "
                        "(made for JUCE 7.0.5):\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(RENAME "${staging}" "${OUTPUT_DIR}")
