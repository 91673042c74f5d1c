# What `cmake --install` lays out under the prefix:
#   lib/                       the libraries, each with an SONAME of the major version
#   include/<folder>/...       their headers, by the folders the code includes them by
#   lib/cmake/CasinoClient/    the package: one CasinoClient::<library> target per library
#   lib/pkgconfig/             casinoclient-<library>.pc for builds without CMake
#   bin/                       the programs with libraiseguard.so beside them, where they load it
# Nothing of the demo and nothing the tests, benchmarks or fuzz targets build is installed.

include(CMakePackageConfigHelpers)

# In link order: each library links only those before it.
set(CASINO_INSTALLED_LIBRARIES platform platform_window platform_audio groundwork groundwork_sound xml config wirelink db timer common feltscene lobbyware hubframe)

# Headers that stay in the tree: the test helpers under testing/ (they start threads, servers
# and displays for tests and are no interface of a library), and two headers that only their
# own sources include and that need a private dependency (bzip2, GnuTLS) the package does not
# hand on.
set(CASINO_INTERNAL_HEADERS "/(tests|testing|sessiontesting)/|/common/clientupdate/bzipstreamreader\\.h$|/common/chat/chattls\\.h$")

# What an exported target's public link (a package whose headers the library's headers include)
# names in the package file and in pkg-config: _FIND looks for it quietly and defines the target
# when it is there, _WHAT names it in a message, _PC is its pkg-config module. A new public
# dependency must be added here, or the package would name a target nobody defines. The package
# looks for one only when a library that needs it, or one that links such a library, is asked
# for, so that a module of groundwork, xml and db alone needs neither Boost nor gloox. Boost
# stays private today (only a source includes it).
set(CASINO_DEPENDENCY_Boost::boost_FIND "find_package(Boost QUIET)")
set(CASINO_DEPENDENCY_Boost::boost_WHAT "Boost")
set(CASINO_DEPENDENCY_Boost::boost_PC "")
set(CASINO_DEPENDENCY_PkgConfig::GLOOX_FIND "casinoclient_pkg_dependency(GLOOX gloox)")
set(CASINO_DEPENDENCY_PkgConfig::GLOOX_WHAT "gloox (pkg-config)")
set(CASINO_DEPENDENCY_PkgConfig::GLOOX_PC "gloox")

set(casino_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CasinoClient)
set(casino_exported "")
set(casino_dependencies "")
set(casino_package_lines "")
# "<library> <header>" for each installed header: the header check compiles each header against
# the target of the library that installs it.
set(casino_installed_headers "")
foreach(library IN LISTS CASINO_INSTALLED_LIBRARIES)
  if(NOT TARGET ${library})
    continue()
  endif()
  get_target_property(type ${library} TYPE)
  get_target_property(source_dir ${library} SOURCE_DIR)
  get_filename_component(folder ${source_dir} NAME)
  if(type STREQUAL "SHARED_LIBRARY")
    # The libraries find each other in the folder they are installed to, and are built so.
    set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  else()
    # "libconfig.a" is another project's name in the system's library folders.
    set_target_properties(${library} PROPERTIES OUTPUT_NAME casino${library})
  endif()
  install(TARGETS ${library} EXPORT CasinoClientTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  list(APPEND casino_exported ${library})

  # A library's headers are those of its folder that pass the filters of its sources, so that each
  # library of a folder that builds several (the platform's) installs the headers of its own part.
  file(GLOB_RECURSE paths CONFIGURE_DEPENDS ${source_dir}/*.h)
  get_target_property(only ${library} CASINO_SOURCES_ONLY)
  get_target_property(exclude ${library} CASINO_SOURCES_EXCLUDE)
  if(only)
    list(FILTER paths INCLUDE REGEX "${only}")
  endif()
  if(exclude)
    list(FILTER paths EXCLUDE REGEX "${exclude}")
  endif()
  set(headers "")
  foreach(path IN LISTS paths)
    file(RELATIVE_PATH header ${source_dir} ${path})
    list(APPEND headers ${header})
  endforeach()
  foreach(header IN LISTS headers)
    if(NOT "/${folder}/${header}" MATCHES "${CASINO_INTERNAL_HEADERS}")
      get_filename_component(subfolder ${header} DIRECTORY)
      install(FILES ${source_dir}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}/${subfolder})
      list(APPEND casino_installed_headers "${library} ${folder}/${header}")
    endif()
  endforeach()

  # pkg-config: the same public links as the target's, named as pkg-config knows them. The
  # package file: the outside packages the library's headers need, with those of the libraries
  # it links (they come before it).
  get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  set(requires "")
  set(casino_needs_${library} "")
  if(links)
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<LINK_ONLY:\\$<BUILD_INTERFACE:")
        # A static library's build-only private link: nothing installed uses it.
        continue()
      elseif(link IN_LIST CASINO_INSTALLED_LIBRARIES)
        list(APPEND requires casinoclient-${link})
        list(APPEND casino_needs_${library} ${casino_needs_${link}})
      elseif(DEFINED CASINO_DEPENDENCY_${link}_FIND)
        if(CASINO_DEPENDENCY_${link}_PC)
          list(APPEND requires ${CASINO_DEPENDENCY_${link}_PC})
        endif()
        list(APPEND casino_needs_${library} ${link})
        list(APPEND casino_dependencies ${link})
      else()
        message(FATAL_ERROR "${library} links ${link} publicly: say in cmake/CasinoInstall.cmake how the package finds it")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES casino_needs_${library})
  if(casino_needs_${library})
    string(APPEND casino_package_lines "set(_casinoclient_needs_${library} ${casino_needs_${library}})\n")
  endif()
  list(JOIN requires ", " requires)
  get_target_property(output_name ${library} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${library})
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/pkgconfig/casinoclient-${library}.pc
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: casinoclient-${library}
Description: The casino client's ${library} library
Version: ${PROJECT_VERSION}
Requires: ${requires}
Libs: -L\${libdir} -l${output_name}
Cflags: -I\${includedir} -std=c++${CMAKE_CXX_STANDARD}
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/casinoclient-${library}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

list(REMOVE_DUPLICATES casino_dependencies)
foreach(dependency IN LISTS casino_dependencies)
  string(APPEND casino_package_lines "set(_casinoclient_find_${dependency} \"${CASINO_DEPENDENCY_${dependency}_FIND}\")\n"
    "set(_casinoclient_what_${dependency} \"${CASINO_DEPENDENCY_${dependency}_WHAT}\")\n")
endforeach()
list(JOIN casino_exported " " casino_exported)
string(PREPEND casino_package_lines "set(_casinoclient_libraries ${casino_exported})\n")
string(STRIP "${casino_package_lines}" casino_package_lines)
install(EXPORT CasinoClientTargets NAMESPACE CasinoClient:: DESTINATION ${casino_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CasinoClientConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/CasinoClientConfig.cmake INSTALL_DESTINATION ${casino_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/CasinoClientConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/CasinoClientConfig.cmake
  ${PROJECT_BINARY_DIR}/package/CasinoClientConfigVersion.cmake DESTINATION ${casino_package_dir})

# The programs as the installation holds them: one folder with libraiseguard.so, which they load
# from their own folder, and the libraries one folder over.
# Whatever is installed is also built with its installed search path, which the build's bin/ and
# lib/ serve as well: CMake would otherwise end the build's path with an empty entry, kept free
# for the path the install writes in, and the loader takes an empty entry for the current folder,
# so every program that links these libraries would load a library of that name from whatever
# folder it was started in.
foreach(program setupdesk patchrunner frontgate removalgate stagehand)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
      BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET raiseguard)
  # It links none of the build's libraries.
  set_target_properties(raiseguard PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS raiseguard LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The install tests: this build installed into a prefix of its own (the libraries as they are
# built, nothing compiled again), every installed header compiled alone against it,
# examples/tablegame built against it alone and run, and a module of groundwork, xml and db built
# as on a machine without Boost and gloox. A sanitizer build's libraries need the
# sanitizer's runtime in the programs that link them, so the example takes the same flags; the
# header check only checks each header's syntax, without them, so every tree shares its cached
# answers.
if(NOT CASINO_FUZZ)
  set(casino_example_flags "")
  if(CASINO_SANITIZE)
    set(casino_example_flags "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
  elseif(CASINO_TSAN)
    set(casino_example_flags "-fsanitize=thread -fno-omit-frame-pointer")
  endif()
  set(casino_install_test ${PROJECT_SOURCE_DIR}/scripts/lib/install-test.sh)
  set(casino_install_dir ${PROJECT_BINARY_DIR}/install-test)
  list(JOIN casino_installed_headers "\n" casino_header_lines)
  file(WRITE ${casino_install_dir}/headers.txt "${casino_header_lines}\n")
  add_test(NAME Install.IntoAPrefixOfItsOwn COMMAND ${casino_install_test} install --build ${PROJECT_BINARY_DIR}
    --source ${PROJECT_SOURCE_DIR} --prefix ${casino_install_dir}/prefix)
  add_test(NAME Install.TableGameBuildsAgainstThePrefixAndPlaysARound COMMAND ${casino_install_test} example
    --prefix ${casino_install_dir}/prefix --work ${casino_install_dir}/tablegame
    --project ${PROJECT_SOURCE_DIR}/examples/tablegame --cxx ${CMAKE_CXX_COMPILER} --flags "${casino_example_flags}")
  add_test(NAME Install.AModuleOfGroundworkXmlAndDbNeedsNeitherBoostNorGloox COMMAND ${casino_install_test} bare
    --prefix ${casino_install_dir}/prefix --work ${casino_install_dir}/bare --cxx ${CMAKE_CXX_COMPILER}
    --flags "${casino_example_flags}")
  add_test(NAME Install.EveryHeaderCompilesAlone COMMAND ${casino_install_test} headers
    --prefix ${casino_install_dir}/prefix --work ${casino_install_dir}/headers
    --headers ${casino_install_dir}/headers.txt --cxx ${CMAKE_CXX_COMPILER})
  set_tests_properties(Install.IntoAPrefixOfItsOwn PROPERTIES FIXTURES_SETUP CasinoInstalled LABELS install)
  set_tests_properties(Install.EveryHeaderCompilesAlone PROPERTIES
    FIXTURES_REQUIRED CasinoInstalled LABELS install TIMEOUT 900)
  set_tests_properties(Install.TableGameBuildsAgainstThePrefixAndPlaysARound PROPERTIES
    FIXTURES_REQUIRED CasinoInstalled LABELS install TIMEOUT 600)
  set_tests_properties(Install.AModuleOfGroundworkXmlAndDbNeedsNeitherBoostNorGloox PROPERTIES
    FIXTURES_REQUIRED CasinoInstalled LABELS install TIMEOUT 600)
endif()
