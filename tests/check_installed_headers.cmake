# Installs the build tree INSTALL_FROM into WORK_DIR (emptied first) and checks that the headers
# it installs are exactly the public ones, EXPECTED (paths from the project root), all under
# include/core_time: no internal header, no test support, nothing in a generic include/core.
# Then compiles them all with CXX_COMPILER from the installed folder alone, so that no public
# header leans on one that stays behind.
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
set(every_header "")
foreach(header IN LISTS EXPECTED)
  string(APPEND every_header "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK_DIR}/every_header.cpp "${every_header}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -I${WORK_DIR}/include/core_time
                        ${WORK_DIR}/every_header.cpp
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed headers do not compile on their own:\n${out}")
endif()
list(LENGTH installed count)
message(STATUS "${count} public headers installed under include/core_time")
