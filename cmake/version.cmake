# One version, the project's. The header's macros are what a host compiles
# against and compares with morvel_version(), which the library builds from
# them; a header that says another version stops the configure, so no build
# can carry two.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/morvel.h morvel_version_lines
     REGEX "^#define MORVEL_VERSION_(MAJOR|MINOR|PATCH) ")
set(morvel_header_version "")
foreach(part MAJOR MINOR PATCH)
  set(value "")
  foreach(line ${morvel_version_lines})
    if(line MATCHES "^#define MORVEL_VERSION_${part} +([0-9]+)$")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(APPEND morvel_header_version "${value}")
endforeach()
list(JOIN morvel_header_version "." morvel_header_version)
if(NOT morvel_header_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/morvel.h says version ${morvel_header_version}, the project ${PROJECT_VERSION}: "
                      "set MORVEL_VERSION_MAJOR, _MINOR and _PATCH to the project's version")
endif()
