# Installs the build tree INSTALL_FROM into WORK_DIR (emptied first) and checks that the headers
# it installs are exactly the public ones, EXPECTED (paths from the project root), all under
# include/core_time: no internal header, no test support, nothing in a generic include/core.
# Then compiles them from the installed folder alone, so that no public header leans on one that
# stays behind.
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
# Each compiler of COMPILERS (g++ and clang++, say) compiles them all under the warnings a careful
# user turns on, as errors; and each alone under C++17, where it must stop at once with the
# error that names C++20: at most that error and the fatal one that ends the compilation.
set(every_header "")
foreach(header IN LISTS EXPECTED)
  string(APPEND every_header "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK_DIR}/every_header.cpp "${every_header}")
foreach(compiler IN LISTS COMPILERS)
  execute_process(COMMAND ${compiler} -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only
                          -I${WORK_DIR}/include/core_time ${WORK_DIR}/every_header.cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed headers are not clean for ${compiler} with "
                        "-Wall -Wextra -Wpedantic:\n${out}")
  endif()
  foreach(header IN LISTS EXPECTED)
    file(WRITE ${WORK_DIR}/cpp17.cpp "#include \"${header}\"\n")
    execute_process(COMMAND ${compiler} -std=c++17 -fsyntax-only -I${WORK_DIR}/include/core_time
                            ${WORK_DIR}/cpp17.cpp
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX MATCHALL "[^\n]*error: [^\n]*" errors "${out}")
    list(LENGTH errors count)
    list(GET errors 0 first)
    if(status EQUAL 0 OR count GREATER 2 OR NOT first MATCHES "C\\+\\+20")
      message(FATAL_ERROR "${header} under C++17 with ${compiler}: ${count} errors, the first "
                          "\"${first}\"; expected the one that names C++20:\n${out}")
    endif()
  endforeach()
endforeach()
list(LENGTH installed count)
message(STATUS "${count} public headers installed under include/core_time, clean for ${COMPILERS}")
