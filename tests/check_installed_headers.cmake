# Installs the build tree INSTALL_FROM into WORK_DIR (emptied first) and checks that the headers
# it installs are exactly the public ones, EXPECTED (paths from the project root), all under
# include/core_time: no internal header, no test support, nothing in a generic include/core.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${out}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/include
     ${WORK_DIR}/include/*)
set(expected_paths "")
foreach(header IN LISTS EXPECTED)
  list(APPEND expected_paths core_time/${header})
endforeach()
list(SORT installed)
list(SORT expected_paths)
if(NOT installed STREQUAL expected_paths)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected_paths})
  set(missing ${expected_paths})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "installed headers differ from the public list.\n"
                      "Not public but installed: ${extra}\nPublic but not installed: ${missing}")
endif()
list(LENGTH installed count)
message(STATUS "${count} public headers installed under include/core_time")
