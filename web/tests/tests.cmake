# The playground's tests, labelled `web`: the Node comparison with the native
# morvel (built by a fixture with the same nesting limit) and the page in
# headless Chromium, served by the README's python3 command.

set(web_native_dir ${CMAKE_BINARY_DIR}/native)
add_test(NAME web.native COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/native.sh ${PROJECT_SOURCE_DIR}
                                 ${web_native_dir} ${MORVEL_WEB_NEST_LIMIT})
set_tests_properties(web.native PROPERTIES FIXTURES_SETUP web_native LABELS web TIMEOUT 900)

set(web_test_env MORVEL_WEB_DIR=${web_site_dir} MORVEL_EXAMPLES=${PROJECT_SOURCE_DIR}/examples
    MORVEL_NEST_LIMIT=${MORVEL_WEB_NEST_LIMIT} MORVEL_OWN_STACK_NEST_LIMIT=${MORVEL_WEB_OWN_STACK_NEST_LIMIT})

add_test(NAME web.node COMMAND ${NODE_EXECUTABLE} --test
                               ${CMAKE_CURRENT_SOURCE_DIR}/tests/node.test.mjs)
set_tests_properties(web.node PROPERTIES FIXTURES_REQUIRED web_native LABELS web TIMEOUT 600
                     ENVIRONMENT "${web_test_env};MORVEL_NATIVE=${web_native_dir}/morvel;MORVEL_SEEDS=${web_native_dir}/seeds")

add_test(NAME web.browser COMMAND ${NODE_EXECUTABLE} --test
                                  ${CMAKE_CURRENT_SOURCE_DIR}/tests/browser.test.mjs)
set_tests_properties(web.browser PROPERTIES LABELS web TIMEOUT 600
                     ENVIRONMENT "${web_test_env};MORVEL_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots")

# Random options and texts through run(), for a short time; `node
# tests/fuzz.mjs --seconds 1800` with the same environment is the long run.
set(MORVEL_WEB_FUZZ_SECONDS 30 CACHE STRING "Seconds the web.fuzz test fuzzes morvel.mjs for")
add_test(NAME web.fuzz COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz.mjs
                               --seconds ${MORVEL_WEB_FUZZ_SECONDS} --out ${CMAKE_BINARY_DIR}/fuzz-findings)
set_tests_properties(web.fuzz PROPERTIES FIXTURES_REQUIRED web_native LABELS web TIMEOUT 300
                     ENVIRONMENT "${web_test_env};MORVEL_NATIVE=${web_native_dir}/morvel;MORVEL_SEEDS=${web_native_dir}/seeds;MORVEL_CORPUS=${PROJECT_SOURCE_DIR}/fuzz/corpus;MORVEL_DICT=${PROJECT_SOURCE_DIR}/fuzz/morvel.dict")
