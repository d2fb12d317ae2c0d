# Packages, made by CPack from the install components of this build:
#
#   cmake -S . -B build-pkg -DCMAKE_INSTALL_PREFIX=/usr && cmake --build build-pkg -j4
#   cd build-pkg && cpack -G DEB          # morvel, libmorvel0, libmorvel-dev
#   cmake --build build-pkg --target dist # the source release, morvel-VERSION.tar.gz
#
# `morvel` takes the default component, so any command or manual page that a
# part of the tree installs without naming a component lands in it.

# The documents each Debian package carries: the copyright and the
# changelog compressed as the policy asks (gzip -9n: no name, no time), and
# lintian's overrides. Only a package's own install (a component asked for
# by name) puts them in: a prefix install stays as it was.
set(morvel_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${morvel_changelog_gz} RESULT_VARIABLE morvel_gzip_status)
if(NOT morvel_gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on packaging/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
foreach(entry "Unspecified;morvel" "lib;libmorvel${PROJECT_VERSION_MAJOR}" "dev;libmorvel-dev")
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${morvel_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides ${PROJECT_SOURCE_DIR}/packaging/lintian/${package})
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VENDOR "the morvel developers")
set(CPACK_PACKAGE_CONTACT "morvel maintainers <maintainers@morvel.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified lib dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shlibs file, for the packages of hosts linked against libmorvel0; only
# that package holds a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Manual pages compressed in the packages only, by whoever installs them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/compress-man.cmake)

set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME morvel)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION interpreters)
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "interpreter for a small subset of C
morvel runs programs written in a small subset of C (int and char
variables, functions, if, while, do, for and return, and a few built-in
input and output functions) straight from their text, with no compilation
step. morvel-trace runs a program and shows each statement it executes,
with the variables and the calls.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libmorvel${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libmorvel0/triggers)
set(CPACK_COMPONENT_LIB_DESCRIPTION "interpreter for a small subset of C - shared library
morvel runs programs written in a small subset of C straight from their
text. This package holds the interpreter as a shared library, for programs
that run morvel programs themselves.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmorvel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The same version exactly: the header, the static library and the shared
# one are one build.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libmorvel${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "interpreter for a small subset of C - development files
morvel runs programs written in a small subset of C straight from their
text. This package holds what building a host program needs: the C header
<morvel.h>, the static library, a pkg-config file and a CMake package
(find_package(morvel), target morvel::morvel).")

# The source release: the tree as it is, less what builds, tools and git
# leave in it.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME morvel-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/node_modules/" "/fuzz/corpus[^/]*/"
    "/fuzz/crash-" "/__pycache__/" "~$" "\\\\.swp$" "/\\\\.cache/")
include(CPack)
add_custom_target(dist COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake
                  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} COMMENT "Making the source release" VERBATIM)

# The packages' own tests, labelled `packages` (packaging/ci runs them): the
# Debian packages made and checked by lintian, installed in a fresh Debian
# chroot (root and a mirror needed, else skipped), and the source release
# built and tested on its own. MORVEL_NPM_TARBALL, when set, is also run in
# the chroot's Node.
option(MORVEL_PACKAGE_TESTS "Test the packages (lintian, a Debian chroot, the source release)" OFF)
set(MORVEL_NPM_TARBALL "" CACHE FILEPATH "The npm package to run in the Debian chroot's Node")
if(MORVEL_PACKAGE_TESTS)
  enable_testing()
  add_test(NAME packages.deb COMMAND ${CMAKE_CPACK_COMMAND} -G DEB WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  add_test(NAME packages.lintian COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/lintian_test.sh ${PROJECT_BINARY_DIR}
                                         ${PROJECT_VERSION})
  add_test(NAME packages.debian COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/debian_test.sh ${PROJECT_BINARY_DIR}
                                        ${PROJECT_BINARY_DIR}/debian-test ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
                                        ${MORVEL_NPM_TARBALL})
  add_test(NAME packages.dist.make COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target dist)
  add_test(NAME packages.dist COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/dist_test.sh
                                      ${PROJECT_BINARY_DIR}/morvel-${PROJECT_VERSION}.tar.gz ${PROJECT_BINARY_DIR}/dist-test)
  set_tests_properties(packages.deb PROPERTIES FIXTURES_SETUP morvel_debs)
  set_tests_properties(packages.lintian packages.debian PROPERTIES FIXTURES_REQUIRED morvel_debs)
  set_tests_properties(packages.dist.make PROPERTIES FIXTURES_SETUP morvel_dist)
  # The limits guard against a hang, not a slow build: CI builds the
  # release and the chroot beside its other parts.
  set_tests_properties(packages.dist PROPERTIES FIXTURES_REQUIRED morvel_dist TIMEOUT 1800)
  set_tests_properties(packages.lintian packages.debian PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(packages.debian PROPERTIES TIMEOUT 1800)
  set_tests_properties(packages.deb packages.lintian packages.debian packages.dist.make packages.dist
                       PROPERTIES LABELS packages)
endif()
