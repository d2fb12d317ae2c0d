# The interpreter as a library: one set of objects, linked as a static and a
# shared library (with a versioned SONAME), installed with its C header, a
# CMake package exporting morvel::morvel and a pkg-config file.
add_library(morvel_objects OBJECT ${MORVEL_SOURCES})
set_target_properties(morvel_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# A host sees include/ alone; src/ holds the interpreter's own headers.
target_include_directories(morvel_objects PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                          PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(morvel_objects PRIVATE MORVEL_BUILDING)
if(NOT EMSCRIPTEN)
  find_package(Threads REQUIRED)
  target_link_libraries(morvel_objects PUBLIC Threads::Threads)
endif()

add_library(morvel_static STATIC $<TARGET_OBJECTS:morvel_objects>)
set_target_properties(morvel_static PROPERTIES OUTPUT_NAME morvel EXPORT_NAME morvel_static)
target_include_directories(morvel_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT EMSCRIPTEN)
  target_link_libraries(morvel_static PUBLIC Threads::Threads)
endif()
# The library with its internal headers (src/), for what is built with it
# and may reach inside: the front ends and the tests, each privately. It is
# never installed or exported.
add_library(morvel_internal INTERFACE)
target_include_directories(morvel_internal INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(morvel_internal INTERFACE morvel_static)
if(EMSCRIPTEN)
  return()
endif()

# An installed command that links the shared library finds it from its own
# place, wherever the prefix is: such commands get the run path
# $ORIGIN/../lib, set once every directory has defined its targets. The
# others get none (a statically linked command has no place for one). In a
# system prefix (the packages') the library folder is the loader's own.
function(morvel_links_shared target result)
  set(${result} OFF PARENT_SCOPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib ${libs})
    if(lib STREQUAL "morvel_shared" OR lib STREQUAL "morvel::morvel")
      set(${result} ON PARENT_SCOPE)
      return()
    elseif(TARGET ${lib} AND NOT lib MATCHES "::")
      morvel_links_shared(${lib} through)
      if(through)
        set(${result} ON PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()
function(morvel_set_run_paths dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      morvel_links_shared(${target} shared)
      if(shared)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    morvel_set_run_paths(${subdir})
  endforeach()
endfunction()
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" morvel_system_libdir)
if(morvel_system_libdir EQUAL -1 AND NOT EMSCRIPTEN)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL morvel_set_run_paths ${PROJECT_SOURCE_DIR})
endif()

add_library(morvel_shared SHARED $<TARGET_OBJECTS:morvel_objects>)
set_target_properties(morvel_shared PROPERTIES OUTPUT_NAME morvel EXPORT_NAME morvel
                                               VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(morvel_shared PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(morvel_shared PRIVATE Threads::Threads)
add_library(morvel::morvel ALIAS morvel_shared)
add_library(morvel::morvel_static ALIAS morvel_static)

# Install components, one per Debian package: `lib` the shared library
# alone (libmorvel0), `dev` what building against it needs (libmorvel-dev).
# Everything else (the commands, their pages) stays in the default component.
install(TARGETS morvel_static morvel_shared EXPORT morvel-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/morvel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT morvel-targets NAMESPACE morvel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel COMPONENT dev)

include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvel-config.cmake.in
                              ${PROJECT_BINARY_DIR}/morvel-config.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvel-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvel-config.cmake ${PROJECT_BINARY_DIR}/morvel-config-version.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel COMPONENT dev)

# The .pc file finds the prefix from its own place, so one file serves any
# --prefix; the way up depends on how deep the library folder is
# (lib/x86_64-linux-gnu under /usr).
file(RELATIVE_PATH morvel_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/morvel.pc.in ${PROJECT_BINARY_DIR}/morvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
