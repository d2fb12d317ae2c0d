# The facts include/morvel.h is the one source of, read from its
# `#define NAME NUMBER` lines: by the build (the version, before project()
# gives it to everything built) and by the tests that check the files which
# cannot derive them.
function(morvel_header_define header name result)
  file(STRINGS "${header}" lines REGEX "^#define ${name} ")
  if(NOT lines MATCHES "^#define ${name} +([0-9]+)( |$)")
    message(FATAL_ERROR "${header} has no line '#define ${name} NUMBER'")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# MAJOR.MINOR.PATCH from the MORVEL_VERSION_ macros.
function(morvel_header_version header result)
  set(parts "")
  foreach(part MAJOR MINOR PATCH)
    morvel_header_define("${header}" MORVEL_VERSION_${part} value)
    list(APPEND parts ${value})
  endforeach()
  list(JOIN parts "." version)
  set(${result} ${version} PARENT_SCOPE)
endfunction()
