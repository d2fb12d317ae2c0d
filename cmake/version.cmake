# One version, the project's: the header's macros, which a host compiles
# against and compares with morvel_version() (the library builds it from
# them). Read here before project(), which hands it to the libraries, the
# packages and every command's --version; the version test checks the
# files that cannot derive it (the manual pages, the changelog, the npm
# and editor manifests).
include(${CMAKE_CURRENT_LIST_DIR}/header.cmake)
morvel_header_version(${CMAKE_CURRENT_LIST_DIR}/../include/morvel.h MORVEL_VERSION)
# A new version in the header configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../include/morvel.h)
