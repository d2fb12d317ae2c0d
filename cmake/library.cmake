# The interpreter as a library: one set of objects, linked as a static and a
# shared library (with a versioned SONAME), installed with its C header, a
# CMake package exporting morvel::morvel and a pkg-config file.
add_library(morvel_objects OBJECT ${MORVEL_SOURCES})
set_target_properties(morvel_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(morvel_objects PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                 $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
target_compile_definitions(morvel_objects PRIVATE MORVEL_BUILDING)
if(NOT EMSCRIPTEN)
  find_package(Threads REQUIRED)
  target_link_libraries(morvel_objects PUBLIC Threads::Threads)
endif()

add_library(morvel_static STATIC $<TARGET_OBJECTS:morvel_objects>)
set_target_properties(morvel_static PROPERTIES OUTPUT_NAME morvel EXPORT_NAME morvel_static)
target_include_directories(morvel_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT EMSCRIPTEN)
  target_link_libraries(morvel_static PUBLIC Threads::Threads)
endif()
if(EMSCRIPTEN)
  return()
endif()

add_library(morvel_shared SHARED $<TARGET_OBJECTS:morvel_objects>)
set_target_properties(morvel_shared PROPERTIES OUTPUT_NAME morvel EXPORT_NAME morvel
                                               VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(morvel_shared PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(morvel_shared PRIVATE Threads::Threads)
add_library(morvel::morvel ALIAS morvel_shared)
add_library(morvel::morvel_static ALIAS morvel_static)

install(TARGETS morvel_static morvel_shared EXPORT morvel-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/morvel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT morvel-targets NAMESPACE morvel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)

include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvel-config.cmake.in
                              ${PROJECT_BINARY_DIR}/morvel-config.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvel-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvel-config.cmake ${PROJECT_BINARY_DIR}/morvel-config-version.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morvel)

configure_file(${PROJECT_SOURCE_DIR}/cmake/morvel.pc.in ${PROJECT_BINARY_DIR}/morvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
