# Builds some targets of this project again, in a sub-build configured with another compiler and
# flags, as one step of the main build (the sanitizer and fuzz builds under tests/).
#
#   tonquill_add_sub_build(<name> BINARY_DIR <dir> C_COMPILER <cc> CXX_COMPILER <cxx>
#                          TARGETS <target>... [CMAKE_ARGS <arg>...])
#
# The sub-build never builds the benchmarks or sub-builds of its own.

include(ExternalProject)

function(tonquill_add_sub_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;C_COMPILER;CXX_COMPILER" "TARGETS;CMAKE_ARGS")

  if(CMAKE_GENERATOR MATCHES "Make")
    # Regenerate first, so that targets added since the last configure are known; both
    # share the parent's job slots.
    set(build_command $(MAKE) cmake_check_build_system COMMAND $(MAKE) ${arg_TARGETS})
  else()
    set(build_command ${CMAKE_COMMAND} --build <BINARY_DIR>)
    foreach(target IN LISTS arg_TARGETS)
      list(APPEND build_command --target ${target})
    endforeach()
  endif()

  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${arg_BINARY_DIR}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCMAKE_C_COMPILER=${arg_C_COMPILER}
      -DCMAKE_CXX_COMPILER=${arg_CXX_COMPILER}
      -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
      -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
      -DTONQUILL_BUILD_BENCHMARKS=OFF
      -DTONQUILL_SANITIZER_TESTS=OFF
      -DTONQUILL_FUZZ_TESTS=OFF
      -DTONQUILL_COMPILER_HELPER=$<TARGET_FILE:tonquill-compiler>
      ${arg_CMAKE_ARGS}
    BUILD_COMMAND ${build_command}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # The sub-build's engine starts the main build's helper, built without its flags.
  add_dependencies(${name} tonquill-compiler)
endfunction()
