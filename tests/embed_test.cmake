# Installs into PREFIX, then builds two hosts against the installed files
# as a user would: the README's C host with pkg-config, and the C++ host of
# tests/embed with find_package(morvel). Each must print what it should,
# and the prefix holds no header but the public one.
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
install_into("${PREFIX}" "${BUILD_DIR}")
if(NOT LIBDIR)
  set(LIBDIR lib)
endif()
string(REGEX REPLACE "[.].*" "" MAJOR "${VERSION}")
foreach(file include/morvel.h ${LIBDIR}/pkgconfig/morvel.pc ${LIBDIR}/cmake/morvel/morvel-config.cmake
             ${LIBDIR}/cmake/morvel/morvel-config-version.cmake ${LIBDIR}/libmorvel.a ${LIBDIR}/libmorvel.so.${MAJOR})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The README's host program and the output shown after it.
file(READ "${README}" readme)
string(FIND "${readme}" "```c host\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no ```c host block in the README")
endif()
math(EXPR start "${start} + 10")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```\n" end)
string(SUBSTRING "${rest}" 0 ${end} host_c)
string(SUBSTRING "${rest}" ${end} -1 rest)
string(FIND "${rest}" "```output\n" out_start)
math(EXPR out_start "${out_start} + 10")
string(SUBSTRING "${rest}" ${out_start} -1 rest)
string(FIND "${rest}" "```\n" out_end)
string(SUBSTRING "${rest}" 0 ${out_end} host_expected)
file(WRITE "${WORK}/host.c" "${host_c}")

set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs morvel OUTPUT_VARIABLE flags RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config morvel failed")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
# Found at run time through its rpath, as the README says; no loader path.
execute_process(COMMAND cc -std=c99 -Wall -Wextra -Wpedantic -Werror host.c ${flags} -Wl,-rpath,${PREFIX}/${LIBDIR} -o host_c
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's C host does not build with pkg-config's flags: ${flags}")
endif()
# The public header is all a host gets: nothing else is installed beside
# it, and the interpreter's own headers are out of reach.
file(GLOB installed_headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/*")
if(NOT installed_headers STREQUAL "morvel.h")
  message(FATAL_ERROR "installed in include/: ${installed_headers} (only morvel.h should be)")
endif()
file(WRITE "${WORK}/internal.c" "#include \"interp.h\"\nint main(void) { return 0; }\n")
execute_process(COMMAND cc -fsyntax-only internal.c ${flags} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "a host built with pkg-config's flags can include interp.h")
endif()
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND "${WORK}/host_c" OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL host_expected)
  message(FATAL_ERROR "C host: status ${status}, output:\n${out}\nexpected:\n${host_expected}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/embed" -B "${WORK}/cpp"
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DMORVEL_WANTED=${VERSION} OUTPUT_QUIET RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/cpp" OUTPUT_QUIET RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C++ host does not build with find_package(morvel)")
endif()
execute_process(COMMAND "${WORK}/cpp/host" OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "C++ host: status ${status}\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
