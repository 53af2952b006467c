# Runs PROGRAM with the list ARGS, under the command list WRAPPER when given, and checks all it
# did: standard output equal byte for byte to the file EXPECTED_STDOUT, exit status
# EXPECTED_STATUS, and standard error empty, or matching each regular expression of the list
# STDERR_MATCHES when given. Prints "SKIPPED: <reason>" and checks nothing when SKIP_REASON is
# set or the wrapper is not installed; the test's SKIP_REGULAR_EXPRESSION turns that into a skip.
cmake_minimum_required(VERSION 3.25)

if(WRAPPER)
  list(GET WRAPPER 0 wrapper_program)
  find_program(wrapper_path ${wrapper_program})
  if(NOT wrapper_path)
    set(SKIP_REASON "${wrapper_program} is not installed")
  endif()
endif()
if(SKIP_REASON)
  message("SKIPPED: ${SKIP_REASON}")
  return()
endif()

execute_process(COMMAND ${WRAPPER} ${PROGRAM} ${ARGS} RESULT_VARIABLE status
                OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
file(READ ${EXPECTED_STDOUT} expected)

# The 1-based number and the two texts of the first line where `actual` and `expected` differ.
function(first_different_line actual expected out)
  string(REGEX MATCHALL "[^\n]*\n|[^\n]+$" actual_lines "${actual}")
  string(REGEX MATCHALL "[^\n]*\n|[^\n]+$" expected_lines "${expected}")
  list(LENGTH actual_lines actual_count)
  list(LENGTH expected_lines expected_count)
  foreach(index RANGE ${actual_count})
    set(a "<end of output>")
    set(e "<end of output>")
    if(index LESS actual_count)
      list(GET actual_lines ${index} a)
    endif()
    if(index LESS expected_count)
      list(GET expected_lines ${index} e)
    endif()
    if(NOT a STREQUAL e)
      math(EXPR number "${index} + 1")
      set(${out} "line ${number}:\n  got:      ${a}\n  expected: ${e}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(problems "")
if(NOT status STREQUAL EXPECTED_STATUS)
  string(APPEND problems "exit status ${status}, expected ${EXPECTED_STATUS}\n")
endif()
if(NOT stdout STREQUAL expected)
  first_different_line("${stdout}" "${expected}" difference)
  string(APPEND problems "standard output differs at ${difference}\n")
endif()
if(STDERR_MATCHES)
  foreach(pattern IN LISTS STDERR_MATCHES)
    if(NOT stderr MATCHES "${pattern}")
      string(APPEND problems "standard error lacks \"${pattern}\"\n")
    endif()
  endforeach()
elseif(NOT stderr STREQUAL "")
  string(APPEND problems "standard error is not empty\n")
endif()

if(problems)
  message(FATAL_ERROR "${WRAPPER} ${PROGRAM} ${ARGS}\n${problems}"
                      "--- standard output\n${stdout}--- standard error\n${stderr}")
endif()
