# One helper per kind of target, so that every package builds, warns and installs alike.
include_guard(GLOBAL)
include(GNUInstallDirs)

# Warnings live in one place; CI turns them into errors.
add_library(core_time_warnings INTERFACE)
target_compile_options(core_time_warnings INTERFACE -Wall -Wextra
                       $<$<BOOL:${CORE_TIME_WARNINGS_AS_ERRORS}>:-Werror>)

# The stricter set every library package compiles with (g++ and clang alike), beside the above.
add_library(core_time_strict_warnings INTERFACE)
target_compile_options(
  core_time_strict_warnings
  INTERFACE -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-qual -Wundef
            -Wmissing-declarations -Wnon-virtual-dtor -Wformat=2)
# Libraries that do not take the strict set yet, while they are being rebuilt.
set(CORE_TIME_STRICT_WARNINGS_PENDING core_fmt)

# core_add_library(<target> [INTERNAL] SOURCES <files...> [DEPS <targets...>])
# A static library whose public headers are found from the project root, e.g.
# <core/time/time.hpp>; exported as core_time::<target>. Unless INTERNAL, it is installed with
# every header of its folder, so that the headers its public header includes come along.
function(core_add_library target)
  cmake_parse_arguments(ARG "INTERNAL" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(core_time::${target} ALIAS ${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:core_time_warnings>)
  if(NOT target IN_LIST CORE_TIME_STRICT_WARNINGS_PENDING)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:core_time_strict_warnings>)
  endif()
  if(NOT ARG_INTERNAL)
    set_property(GLOBAL APPEND PROPERTY CORE_TIME_LIBRARIES ${target})
    _core_install_library(${target})
  endif()
endfunction()

# The library and the headers of the calling folder, at the same relative path under the
# prefix's include directory. Headers with "test" in their name serve the tests and stay behind.
function(_core_install_library target)
  if(NOT CORE_TIME_INSTALL)
    return()
  endif()
  install(TARGETS ${target} EXPORT core_time_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  list(FILTER headers EXCLUDE REGEX "test[^/]*$")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endfunction()

# core_install_package()
# After every package: the exported targets and the files that let another project say
# find_package(core_time) and link core_time::<target>.
function(core_install_package)
  if(NOT CORE_TIME_INSTALL)
    return()
  endif()
  include(CMakePackageConfigHelpers)
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/core_time)
  install(EXPORT core_time_targets NAMESPACE core_time:: FILE core_time_targets.cmake
          DESTINATION ${package_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/core_time-config.cmake.in
                                ${PROJECT_BINARY_DIR}/core_time-config.cmake
                                INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/core_time-config-version.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/core_time-config.cmake
                ${PROJECT_BINARY_DIR}/core_time-config-version.cmake DESTINATION ${package_dir})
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
