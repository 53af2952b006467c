# Builds the README's example as another project would, in WORK_DIR (emptied first), with the
# compiler and flags of the calling build; runs it and compares what it prints with the output
# the README shows for it. One of, for where core_time comes from:
#   INSTALL_FROM:   a build tree to install into WORK_DIR/prefix, where find_package looks;
#   SOURCE_TREE:    a source tree that the consumer adds with add_subdirectory;
#   GIT_REPOSITORY: a repository that the consumer fetches with FetchContent, at its HEAD.
# A subproject must build its libraries alone: no test_core_time and no test executable.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

# The lines between the first line "```<language>" at or after offset `from` of `text` and the
# next line "```"; <out>_end is the offset after them.
function(fenced_block out text language from)
  string(SUBSTRING "${text}" ${from} -1 rest)
  set(fence "\n```${language}\n")
  string(FIND "${rest}" "${fence}" start)
  if(start LESS 0)
    message(FATAL_ERROR "README.md: no ```${language} block")
  endif()
  string(LENGTH "${fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" length)
  math(EXPR length "${length} + 1")
  string(SUBSTRING "${rest}" 0 ${length} block)
  set(${out} "${block}" PARENT_SCOPE)
  math(EXPR end "${from} + ${start} + ${length}")
  set(${out}_end ${end} PARENT_SCOPE)
endfunction()

file(READ ${README} readme)
fenced_block(example "${readme}" cpp 0)
fenced_block(expected "${readme}" text ${example_end})

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/example.cpp "${example}")
if(INSTALL_FROM)
  run(${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${WORK_DIR}/prefix)
  set(where -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
elseif(SOURCE_TREE)
  set(where -DCORE_TIME_SOURCE_DIR=${SOURCE_TREE})
else()
  execute_process(COMMAND git -C ${GIT_REPOSITORY} rev-parse HEAD RESULT_VARIABLE status
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0)
    message("SKIPPED: ${GIT_REPOSITORY} is not a git repository")
    return()
  endif()
  set(where -DCORE_TIME_GIT_REPOSITORY=${GIT_REPOSITORY} -DCORE_TIME_GIT_TAG=${commit})
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} ${where}
    -DEXAMPLE_SOURCE=${WORK_DIR}/example.cpp -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
# Everything the consumer's build builds by default, as its own `all` would.
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 2)

file(GLOB_RECURSE built LIST_DIRECTORIES false ${WORK_DIR}/build/*)
foreach(file IN LISTS built)
  get_filename_component(name ${file} NAME)
  if(name STREQUAL "test_core_time" OR name MATCHES "_test$")
    message(FATAL_ERROR "the consumer's build made ${file}: a subproject builds only libraries")
  endif()
endforeach()

execute_process(COMMAND ${WORK_DIR}/build/example RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "example: status ${status}, printed \"${out}\", expected \"${expected}\"")
endif()
message(STATUS "example printed: ${out}")
