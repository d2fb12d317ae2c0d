# Link-time and profile-guided optimisation (owned by the performance work).
#
# LTO is on by default in optimised builds: the evaluator's levels, the
# tokenizer's cached path and the variable store live in different files
# and gain most from being inlined across them. The sanitizer and fuzz
# builds keep plain objects, so their reports stay readable.
#
# PGO is a two-pass option: configure with MORVEL_PGO=generate, run the
# training programs (bench/pgo-build does both passes; it trains on
# examples/ and the test programs, never on bench/), then configure again
# with MORVEL_PGO=use. The profile lives in MORVEL_PGO_DIR.
option(MORVEL_LTO "Link-time optimisation in optimised builds" ON)
set(MORVEL_PGO "off" CACHE STRING "Profile-guided optimisation: off, generate or use")
set_property(CACHE MORVEL_PGO PROPERTY STRINGS off generate use)
set(MORVEL_PGO_DIR "${PROJECT_BINARY_DIR}/pgo-profile" CACHE PATH "Where the training profile is kept")

if(MORVEL_LTO AND NOT MORVEL_SANITIZE AND NOT MORVEL_FUZZ AND NOT EMSCRIPTEN
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT morvel_ipo_ok OUTPUT morvel_ipo_why LANGUAGES CXX)
  if(morvel_ipo_ok)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    # One partition: the run-time path is small and inlined as a whole.
    # Fat objects: the installed static library must also link into a host
    # built without LTO, or by another compiler version.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-flto-partition=one> $<$<COMPILE_LANGUAGE:CXX>:-ffat-lto-objects>)
    add_link_options("$<$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>:-flto-partition=one;-flto=auto>")
    # The whole-program pass is run only for what runs learners' programs
    # at speed: the command, the trace and the shared library. Every other
    # executable (servers, tests, tools) links the fat objects' plain code,
    # which spares a build a minute or more of optimisation per link.
    function(morvel_link_others_plainly dir)
      get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS targets)
        get_property(type TARGET ${target} PROPERTY TYPE)
        if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^(morvel|morvel-trace)$")
          set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
        endif()
      endforeach()
      get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
      foreach(subdir IN LISTS subdirs)
        morvel_link_others_plainly(${subdir})
      endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL morvel_link_others_plainly ${PROJECT_SOURCE_DIR})
  else()
    message(STATUS "LTO not supported here: ${morvel_ipo_why}")
  endif()
endif()

if(MORVEL_PGO STREQUAL "generate")
  add_compile_options(-fprofile-generate -fprofile-update=atomic "-fprofile-dir=${MORVEL_PGO_DIR}")
  add_link_options(-fprofile-generate)
elseif(MORVEL_PGO STREQUAL "use")
  add_compile_options(-fprofile-use -fprofile-partial-training -Wno-missing-profile
                      "-fprofile-dir=${MORVEL_PGO_DIR}")
elseif(NOT MORVEL_PGO STREQUAL "off")
  message(FATAL_ERROR "MORVEL_PGO is off, generate or use, not ${MORVEL_PGO}")
endif()

# The command linked statically where the toolchain can: no dynamic loader
# work at start-up (symbol lookups and relocations were most of a short
# run's instructions) and none of the C library's shared pages in its
# resident memory. The executable is defined after this file is read, so
# the option is added once the directory is done.
option(MORVEL_STATIC_EXE "Link the morvel command statically" ON)
if(MORVEL_STATIC_EXE AND NOT MORVEL_SANITIZE AND NOT EMSCRIPTEN AND NOT APPLE)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static -pthread)
  check_cxx_source_compiles("#include <thread>
int main() { std::thread t([] {}); t.join(); }" MORVEL_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(MORVEL_CAN_LINK_STATIC)
    function(morvel_link_command_statically)
      if(TARGET morvel)
        target_link_options(morvel PRIVATE -static)
      endif()
      # The trace too: the loader mapping the C library needs more stack
      # than a 16 KB limit leaves, now and then.
      if(TARGET morvel-trace)
        target_link_options(morvel-trace PRIVATE -static)
      endif()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL morvel_link_command_statically)
  endif()
endif()

# GCC's straight-line vectoriser merges the token's and the cursor's stores
# into one vector store, which takes more instructions to assemble than it
# saves: without it the benchmarks run 2-3% fewer instructions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-tree-slp-vectorize>)
  add_link_options(-fno-tree-slp-vectorize)
endif()
