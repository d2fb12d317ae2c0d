# Every place that shows the version shows the project's (VERSION): the
# header's macros, morvel_version() and --version through each command in
# COMMANDS, every manual page's title line, the Debian changelog and the
# packages CPack makes (BUILD_DIR's CPackConfig.cmake), the npm manifests
# and lock files, and the READMEs' names made from it. The header is the
# source the build reads: a build configured before it changed is stale.
set(wrong "")
macro(expect what got)
  if(NOT "${got}" STREQUAL "${VERSION}")
    string(APPEND wrong "\n  ${what}: '${got}'")
  endif()
endmacro()

include("${SOURCE_DIR}/cmake/header.cmake")
morvel_header_version("${SOURCE_DIR}/include/morvel.h" header)
expect("include/morvel.h" "${header}")

foreach(command ${COMMANDS})
  get_filename_component(name "${command}" NAME)
  execute_process(COMMAND "${command}" --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^${name} ([^\n]*)\n$")
    string(APPEND wrong "\n  ${name} --version: status ${status}, '${out}'")
  else()
    expect("${name} --version" "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(GLOB pages "${SOURCE_DIR}/man/*.[1-9]")
if(NOT pages)
  string(APPEND wrong "\n  no manual page in man/")
endif()
foreach(page ${pages})
  file(STRINGS "${page}" th REGEX "^\\.TH " LIMIT_COUNT 1)
  get_filename_component(name "${page}" NAME)
  if(th MATCHES "^\\.TH +[^ ]+ +[0-9]+ +\"[^\"]*\" +\"morvel ([^\"]*)\"")
    expect("man/${name}" "${CMAKE_MATCH_1}")
  else()
    string(APPEND wrong "\n  man/${name}: no \"morvel VERSION\" in its .TH line: ${th}")
  endif()
endforeach()

file(STRINGS "${SOURCE_DIR}/packaging/changelog" top LIMIT_COUNT 1)
string(REGEX REPLACE "^morvel \\(([^)]*)\\).*" "\\1" top "${top}")
expect("packaging/changelog" "${top}")

include("${BUILD_DIR}/CPackConfig.cmake")
expect("CPACK_PACKAGE_VERSION" "${CPACK_PACKAGE_VERSION}")
expect("CPACK_DEBIAN_PACKAGE_VERSION" "${CPACK_DEBIAN_PACKAGE_VERSION}")

# The npm manifests and their lock files, the playground's and the editor
# extension's.
foreach(manifest web/package.json web/package-lock.json editors/vscode/package.json
                 editors/vscode/package-lock.json)
  file(READ "${SOURCE_DIR}/${manifest}" json)
  string(JSON npm ERROR_VARIABLE json_error GET "${json}" version)
  expect("${manifest}" "${npm}")
  if(manifest MATCHES "lock")
    string(JSON npm ERROR_VARIABLE json_error GET "${json}" packages "" version)
    expect("${manifest} (its own package)" "${npm}")
  endif()
endforeach()

# What the READMEs show of it: the offline cache's name, the npm tarball's.
foreach(entry "README.md;morvel-playground-([0-9][0-9.]*[0-9])" "web/README.md;morvel-([0-9][0-9.]*[0-9])\\.tgz")
  list(GET entry 0 file)
  list(GET entry 1 pattern)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX MATCHALL "${pattern}" shown "${text}")
  if(NOT shown)
    string(APPEND wrong "\n  ${file}: no ${pattern}")
  endif()
  foreach(one ${shown})
    string(REGEX REPLACE "${pattern}" "\\1" one "${one}")
    expect("${file}" "${one}")
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "not version ${VERSION}:${wrong}")
endif()
