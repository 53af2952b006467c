# Builds the README's two examples and tests/consumer/service.cpp as another project would, in
# WORK_DIR (emptied first), with the compiler and flags of the calling build; runs each and
# compares what it prints with the output the README (or service.expected) shows for it. One of,
# for where core_time comes from:
#   INSTALL_FROM:       a build tree to install into WORK_DIR/prefix, where find_package looks;
#   SHARED_FROM_SOURCE: a source tree built with BUILD_SHARED_LIBS=ON and installed there;
#   SOURCE_TREE:        a source tree that the consumer adds with add_subdirectory;
#   GIT_REPOSITORY:     a repository that the consumer fetches with FetchContent, at its HEAD.
# A subproject must build its libraries alone: no test_core_time and no test executable. With an
# install, service.cpp is also built as a Make or Meson project would build it: with the flags
# `pkg-config --cflags --libs core_time` gives.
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

# Runs `program` and compares what it prints with `expected`.
function(expect_output program expected)
  execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${status}, printed \"${out}\", expected \"${expected}\"")
  endif()
  message(STATUS "${program} printed:\n${out}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(READ ${README} readme)
set(from 0)
foreach(number 1 2)
  fenced_block(example "${readme}" cpp ${from})
  fenced_block(expected_${number} "${readme}" text ${example_end})
  set(from ${expected_${number}_end})
  file(WRITE ${WORK_DIR}/examples/example_${number}.cpp "${example}")
endforeach()

set(prefix ${WORK_DIR}/prefix)
if(INSTALL_FROM)
  run(${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${prefix})
  set(where -DCMAKE_PREFIX_PATH=${prefix})
elseif(SHARED_FROM_SOURCE)
  run(${CMAKE_COMMAND} -S ${SHARED_FROM_SOURCE} -B ${WORK_DIR}/library -G ${GENERATOR}
      -DBUILD_SHARED_LIBS=ON -DCORE_TIME_BUILD_TESTS=OFF -DCORE_TIME_BUILD_DRIVER=OFF
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/library -j 2)
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/library --prefix ${prefix})
  file(GLOB_RECURSE shared ${prefix}/*/libcore_time.so)
  file(GLOB_RECURSE static ${prefix}/*.a)
  if(NOT shared OR static)
    message(FATAL_ERROR "BUILD_SHARED_LIBS=ON installed shared \"${shared}\", static \"${static}\"")
  endif()
  set(where -DCMAKE_PREFIX_PATH=${prefix})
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
    -DEXAMPLE_DIR=${WORK_DIR}/examples -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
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

file(READ ${CONSUMER_SOURCE_DIR}/service.expected service_expected)
expect_output(${WORK_DIR}/build/example_1 "${expected_1}")
expect_output(${WORK_DIR}/build/example_2 "${expected_2}")
expect_output(${WORK_DIR}/build/service "${service_expected}")

if(NOT INSTALL_FROM AND NOT SHARED_FROM_SOURCE)
  return()
endif()
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/*/pkgconfig/core_time.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                        ${PKG_CONFIG} --cflags --libs core_time
                RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs core_time failed in ${pc_dir}:\n${flags}")
endif()
message(STATUS "pkg-config --cflags --libs core_time: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
set(program ${WORK_DIR}/service_by_pkg_config)
run(${CXX_COMPILER} ${cxx_flags} -std=c++20 -Wall -Wextra -Wpedantic -Werror
    ${CONSUMER_SOURCE_DIR}/service.cpp -o ${program} ${flags} ${linker_flags})
# A shared install is found as a Make user would find it: through the loader's path.
set(ENV{LD_LIBRARY_PATH} "${pc_dir}/..")
expect_output(${program} "${service_expected}")
