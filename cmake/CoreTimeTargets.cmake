# One helper per kind of target, so that every package builds, warns and installs alike.
include_guard(GLOBAL)

# Warnings live in one place; CI turns them into errors.
add_library(core_time_warnings INTERFACE)
target_compile_options(core_time_warnings INTERFACE -Wall -Wextra
                       $<$<BOOL:${CORE_TIME_WARNINGS_AS_ERRORS}>:-Werror>)

# core_add_library(<target> SOURCES <files...> [DEPS <targets...>])
# A static library whose public headers are found from the project root, e.g.
# <core/time/time.hpp>; exported as core_time::<target>.
function(core_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(core_time::${target} ALIAS ${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:include>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:core_time_warnings>)
  set_property(GLOBAL APPEND PROPERTY CORE_TIME_LIBRARIES ${target})
endfunction()

# core_add_test(<target> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with ctest; nothing when tests are off.
function(core_add_test target)
  if(NOT CORE_TIME_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                          core_time_warnings)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
