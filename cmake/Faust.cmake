# libfaust 2.54.9 from Debian: headers in /usr/include/faust, library libfaust.so.2.
find_path(FAUST_INCLUDE_DIR faust/dsp/llvm-dsp.h REQUIRED)
find_library(FAUST_LIBRARY NAMES libfaust.so.2 faust REQUIRED)
find_program(FAUST_COMMAND faust REQUIRED)

if(NOT TARGET Faust::libfaust)
  add_library(Faust::libfaust SHARED IMPORTED)
  set_target_properties(Faust::libfaust PROPERTIES
    IMPORTED_LOCATION "${FAUST_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FAUST_INCLUDE_DIR}")
endif()
