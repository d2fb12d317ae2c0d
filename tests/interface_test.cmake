# What a host built beside the library sees: each target's interface
# include directories (INCLUDES, one list per target in TARGETS) hold the
# public header and not the interpreter's own ones in src/. A source that
# includes morvel.h compiles with them; one that includes interp.h does not.
# The lists come joined by '|', as a test's command line cannot carry ';'.
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/public.cpp" "#include \"morvel.h\"\nint main() { return morvel_version() ? 0 : 1; }\n")
file(WRITE "${WORK}/internal.cpp" "#include \"interp.h\"\nint main() { return 0; }\n")
set(wrong "")
string(REPLACE "|" ";" TARGETS "${TARGETS}")
foreach(target ${TARGETS})
  set(flags "")
  string(REPLACE "|" ";" dirs "${INCLUDES_${target}}")
  foreach(dir ${dirs})
    if(dir MATCHES "^${SOURCE_DIR}/src(/|$)")
      string(APPEND wrong "\n  ${target} hands hosts ${dir}")
    endif()
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(probe public internal)
    execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only ${flags} "${WORK}/${probe}.cpp"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(probe STREQUAL "public" AND NOT status EQUAL 0)
      string(APPEND wrong "\n  ${target}: a host cannot include morvel.h")
    elseif(probe STREQUAL "internal" AND status EQUAL 0)
      string(APPEND wrong "\n  ${target}: a host can include interp.h")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(wrong)
  message(FATAL_ERROR "the library's interface reaches inside:${wrong}")
endif()
