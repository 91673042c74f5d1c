# One place for the standard, warnings and sanitizer hooks of every target.

include(GNUInstallDirs)

set(CASINO_WARNINGS -Wall -Wextra -Wnon-virtual-dtor -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND CASINO_WARNINGS -Wshadow=local)
endif()
if(CASINO_WERROR)
  list(APPEND CASINO_WARNINGS -Werror)
endif()

if(CASINO_FUZZ)
  # Instrument the libraries for coverage; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CASINO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CASINO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(casino_target_defaults target)
  target_compile_options(${target} PRIVATE ${CASINO_WARNINGS})
endfunction()

# casino_library(<name> [STATIC] [ONLY <regex>] [EXCLUDE <regex>] [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# A library is its folder: every .cpp below it, except those under tests/ (and those whose path
# matches EXCLUDE, such as a program's entry point), is a source. ONLY keeps the sources whose
# path matches it, for a folder that builds more than one library from its subfolders.
# Headers sit beside their sources and are included as "<folder>/<area>/<file>.h"
# from the libs/ (or clients/, tools/) root.
function(casino_library name)
  cmake_parse_arguments(ARG "STATIC" "ONLY;EXCLUDE" "PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(ARG_ONLY)
    list(FILTER sources INCLUDE REGEX "${ARG_ONLY}")
  endif()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(ARG_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  # Installed, the headers keep these folders under include/.
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The installed pkg-config files name the same standard (cmake/CasinoInstall.cmake).
  target_compile_features(${name} PUBLIC cxx_std_${CMAKE_CXX_STANDARD})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  # The install takes the library's headers by the same filters (cmake/CasinoInstall.cmake).
  set_target_properties(${name} PROPERTIES CASINO_SOURCES_ONLY "${ARG_ONLY}" CASINO_SOURCES_EXCLUDE "${ARG_EXCLUDE}")
  casino_target_defaults(${name})
endfunction()

# casino_tests(<library> [LINKS ...]): one GoogleTest binary from <folder>/tests/*.cpp.
function(casino_tests library)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # tests/fixtures/ holds helper programs and libraries that tests build on their own.
  list(FILTER sources EXCLUDE REGEX "/tests/fixtures/")
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The folders go into a generated header rather than onto the command line: a path on the
  # command line differs between checkouts and would keep every test file out of the compiler
  # cache; only the files that include the header miss it.
  set(paths_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  file(GENERATE OUTPUT ${paths_dir}/casino_test_paths.h CONTENT
"#pragma once
#define CASINO_SHARED_DIR \"${PROJECT_SOURCE_DIR}/../shared\"
#define CASINO_TEST_DATA_DIR \"${CMAKE_CURRENT_SOURCE_DIR}/tests/data\"
")
  target_include_directories(${target} PRIVATE ${paths_dir})
  casino_target_defaults(${target})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${library})
endfunction()
