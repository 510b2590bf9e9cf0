# Extracts the Faust release library texts (library version 2.74.0) from the
# pinned @grame/faustwasm npm package into the build tree.
# Result: FAUST_RELEASE_LIB_DIR, a folder holding the 53 release .lib files.

set(FAUSTWASM_DIR ${CMAKE_CURRENT_LIST_DIR}/faustwasm)
set(FAUSTWASM_PKG ${FAUSTWASM_DIR}/node_modules/@grame/faustwasm/libfaust-wasm)
set(FAUST_RELEASE_LIB_DIR ${CMAKE_BINARY_DIR}/faust-release)

find_program(NODE_COMMAND node REQUIRED)
find_program(NPM_COMMAND npm REQUIRED)

# Installed again whenever the lock file differs from the one last installed.
set(faustwasm_lock ${FAUSTWASM_DIR}/package-lock.json)
set(faustwasm_installed_lock ${FAUSTWASM_DIR}/node_modules/.tonquill-package-lock.json)
file(READ ${faustwasm_lock} wanted_lock)
set(installed_lock "")
if(EXISTS ${faustwasm_installed_lock} AND EXISTS ${FAUSTWASM_PKG}/libfaust-wasm.data)
  file(READ ${faustwasm_installed_lock} installed_lock)
endif()
if(NOT installed_lock STREQUAL wanted_lock)
  message(STATUS "Installing @grame/faustwasm from its lock file")
  execute_process(
    COMMAND ${NPM_COMMAND} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${FAUSTWASM_DIR}
    RESULT_VARIABLE npm_result)
  if(NOT npm_result EQUAL 0 OR NOT EXISTS ${FAUSTWASM_PKG}/libfaust-wasm.data)
    message(FATAL_ERROR "npm ci in ${FAUSTWASM_DIR} failed")
  endif()
  file(WRITE ${faustwasm_installed_lock} "${wanted_lock}")
endif()

execute_process(
  COMMAND ${NODE_COMMAND} ${CMAKE_CURRENT_LIST_DIR}/extract-faust-libs.mjs
          ${FAUSTWASM_PKG} ${FAUST_RELEASE_LIB_DIR}
  RESULT_VARIABLE extract_result)
if(NOT extract_result EQUAL 0)
  message(FATAL_ERROR "Extracting the Faust release libraries failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/extract-faust-libs.mjs ${faustwasm_lock})
