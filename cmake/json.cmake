# nlohmann's JSON library (Debian's nlohmann-json3-dev) for the protocol
# servers and their fuzz targets, found once here so that every directory
# below sees the same result. Without it the servers are left out and
# everything else builds as before.
find_package(nlohmann_json 3.9 QUIET)

# In a server's CMakeLists.txt: without the library, says so (naming the
# tools/setup-deps group that installs it) and returns from that file; a
# macro, so that its return() leaves the caller.
macro(morvel_needs_json server group)
  if(NOT nlohmann_json_FOUND)
    message(STATUS "nlohmann-json3-dev not found: ${server} is not built (tools/setup-deps ${group} installs it)")
    return()
  endif()
endmacro()
