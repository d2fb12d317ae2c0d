# The npm package `morvel`: the module, its WebAssembly core, the types, the
# package's README and the license, staged in build-web/npm/morvel and packed
# by npm into build-web/npm/morvel-VERSION.tgz. The manifest is
# web/package.json, whose version must be the project's.
find_program(NPM_EXECUTABLE NAMES npm)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/package.json npm_manifest)
string(JSON npm_version GET "${npm_manifest}" version)
if(NOT npm_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "web/package.json says version ${npm_version}, the project ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/package.json)

if(NOT NPM_EXECUTABLE)
  message(STATUS "npm not found: the npm package is not made (tools/setup-deps web installs it)")
  return()
endif()
set(npm_dir ${CMAKE_BINARY_DIR}/npm)
set(npm_stage ${npm_dir}/morvel)
set(npm_tarball ${npm_dir}/morvel-${PROJECT_VERSION}.tgz)
file(MAKE_DIRECTORY ${npm_dir})
# The module and the modules it imports from beside itself, found by
# following its imports (the core is the build's own output).
set(npm_modules morvel.mjs)
set(npm_todo morvel.mjs)
while(npm_todo)
  list(POP_FRONT npm_todo name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${name} imports REGEX "from '\\./[A-Za-z0-9_.-]+\\.mjs'")
  foreach(line ${imports})
    string(REGEX REPLACE ".*from '\\./([A-Za-z0-9_.-]+\\.mjs)'.*" "\\1" imported "${line}")
    if(NOT imported IN_LIST npm_modules AND NOT imported STREQUAL "morvel_core.mjs")
      list(APPEND npm_modules ${imported})
      list(APPEND npm_todo ${imported})
    endif()
  endforeach()
endwhile()
list(TRANSFORM npm_modules PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE npm_module_paths)
set(npm_sources ${CMAKE_CURRENT_SOURCE_DIR}/package.json ${CMAKE_CURRENT_SOURCE_DIR}/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/morvel.d.ts ${PROJECT_SOURCE_DIR}/LICENSE ${npm_module_paths})
add_custom_command(OUTPUT ${npm_tarball}
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${npm_stage}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_stage}
                   COMMAND ${CMAKE_COMMAND} -E copy ${npm_sources} ${web_site_dir}/morvel_core.mjs
                           ${web_site_dir}/morvel_core.wasm ${npm_stage}
                   COMMAND ${NPM_EXECUTABLE} pack --silent --ignore-scripts --pack-destination ${npm_dir} ${npm_stage}
                   WORKING_DIRECTORY ${npm_dir}
                   DEPENDS ${npm_sources} morvel_core
                   COMMENT "Packing the npm package")
add_custom_target(npm_package ALL DEPENDS ${npm_tarball})

# The package as a user gets it: installed from the tarball into a new
# project, type-checked, run in Node and, bundled, in headless Chromium.
add_test(NAME web.package COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package-test/run.sh ${npm_tarball}
                                  ${CMAKE_BINARY_DIR}/package-test ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(web.package PROPERTIES LABELS "web;package" TIMEOUT 300 SKIP_RETURN_CODE 77)
