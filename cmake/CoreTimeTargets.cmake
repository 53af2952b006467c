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

# Folder under the prefix's include directory that holds every installed header.
set(CORE_TIME_INCLUDE_FOLDER core_time)

# core_add_library(<target> [INTERNAL] SOURCES <files...> [HEADERS <files...>] [DEPS <targets...>])
# A library, static unless BUILD_SHARED_LIBS asks for shared ones, whose public headers are found
# from the project root, e.g.
# "core/time/time.hpp"; exported as core_time::<target> and linked by core_time::all. Unless
# INTERNAL, it is installed with the headers that HEADERS lists, paths relative to the calling
# folder: the package's public header and every header it includes, never internal headers or
# test support. They land under <prefix>/include/core_time/<folder>/, which the installed
# targets name as their include directory, so that users write the same include lines.
function(core_add_library target)
  cmake_parse_arguments(ARG "INTERNAL" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  add_library(${target} ${ARG_SOURCES})
  add_library(core_time::${target} ALIAS ${target})
  # Installed shared libraries find each other in their own folder.
  set_target_properties(
    ${target} PROPERTIES VERSION ${PROJECT_VERSION}
                         SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
                         INSTALL_RPATH $ORIGIN)
  target_include_directories(
    ${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                     $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${CORE_TIME_INCLUDE_FOLDER}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:core_time_warnings>)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:core_time_strict_warnings>)
  if(NOT ARG_INTERNAL)
    if(NOT ARG_HEADERS)
      message(FATAL_ERROR "core_add_library(${target}): list its public headers with HEADERS")
    endif()
    set_property(GLOBAL APPEND PROPERTY CORE_TIME_LIBRARIES ${target})
    set_property(GLOBAL PROPERTY CORE_TIME_DEPS_${target} ${ARG_DEPS})
    _core_install_library(${target} ${ARG_HEADERS})
  endif()
endfunction()

# The library and the listed headers of the calling folder, at the same relative path under
# include/core_time. Each header is also recorded, path from the project root, in the global
# property CORE_TIME_PUBLIC_HEADERS, which the install test compares with what was installed.
function(_core_install_library target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "core_add_library(${target}): no header ${folder}/${header}")
    endif()
    set_property(GLOBAL APPEND PROPERTY CORE_TIME_PUBLIC_HEADERS ${folder}/${header})
  endforeach()
  if(NOT CORE_TIME_INSTALL)
    return()
  endif()
  install(TARGETS ${target} EXPORT core_time_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
                                                     LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${ARGN}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${CORE_TIME_INCLUDE_FOLDER}/${folder})
endfunction()

# <out>: the libraries in an order a static link takes them in, each before those it links to.
function(_core_link_order out)
  get_property(pending GLOBAL PROPERTY CORE_TIME_LIBRARIES)
  set(order "")
  # Repeatedly take a library that no pending library links to.
  while(pending)
    foreach(candidate IN LISTS pending)
      set(needed OFF)
      foreach(other IN LISTS pending)
        get_property(deps GLOBAL PROPERTY CORE_TIME_DEPS_${other})
        if(candidate IN_LIST deps)
          set(needed ON)
        endif()
      endforeach()
      if(NOT needed)
        list(APPEND order ${candidate})
        list(REMOVE_ITEM pending ${candidate})
        break()
      endif()
    endforeach()
  endwhile()
  set(${out} ${order} PARENT_SCOPE)
endfunction()

# The pkg-config file, core_time.pc, for projects built with Make, Meson or anything else that
# asks `pkg-config --cflags --libs core_time`. Its prefix is found from where the file lies, so
# that an install can move.
function(_core_install_pkg_config)
  _core_link_order(libraries)
  list(TRANSFORM libraries PREPEND -l)
  list(JOIN libraries " " libs)
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH to_prefix /prefix/${pc_dir} /prefix)
  set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/${CORE_TIME_INCLUDE_FOLDER})
  file(
    WRITE ${PROJECT_BINARY_DIR}/core_time.pc
    "prefix=\${pcfiledir}/${to_prefix}\n"
    "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
    "includedir=\${prefix}/${include_dir}\n\n"
    "Name: core_time\n"
    "Description: Dates, instants, zones and formatting in C++20 (compile with -std=c++20)\n"
    "Version: ${PROJECT_VERSION}\n"
    "Cflags: -I\${includedir}\n"
    "Libs: -L\${libdir} ${libs}\n")
  install(FILES ${PROJECT_BINARY_DIR}/core_time.pc DESTINATION ${pc_dir})
endfunction()

# core_install_package()
# After every package: the exported targets and the files that let another project say
# find_package(core_time) and link core_time::all, the umbrella of every library, or
# core_time::<target>, and the pkg-config file.
function(core_install_package)
  get_property(libraries GLOBAL PROPERTY CORE_TIME_LIBRARIES)
  add_library(core_time_all INTERFACE)
  add_library(core_time::all ALIAS core_time_all)
  set_target_properties(core_time_all PROPERTIES EXPORT_NAME all)
  target_link_libraries(core_time_all INTERFACE ${libraries})
  if(NOT CORE_TIME_INSTALL)
    return()
  endif()
  install(TARGETS core_time_all EXPORT core_time_targets)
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
  _core_install_pkg_config()
endfunction()

# core_add_test(<target> [THREADS] SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with ctest; nothing when tests are off. Each links the test
# support of tests/support/ (a death test's child writes its coverage profile before its trap).
# THREADS: the program starts threads; its tests are labelled `threads` and it is part of
# core_time_thread_tests, which the ThreadSanitizer preset builds and runs.
function(core_add_test target)
  if(NOT CORE_TIME_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET core_time_test_support)
    # Objects, so that the linker keeps them though nothing refers to them.
    add_library(core_time_test_support OBJECT
                ${PROJECT_SOURCE_DIR}/tests/support/profile_before_trap.cpp)
    target_link_libraries(core_time_test_support PRIVATE core_time_warnings)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                          core_time_warnings core_time_test_support)
  # The tests of a program that starts threads carry the label the ThreadSanitizer build runs.
  set(labels "")
  if(ARG_THREADS)
    set(labels PROPERTIES LABELS threads)
    add_dependencies(core_time_thread_tests ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${labels})
endfunction()
