# install_into(PREFIX BUILD_DIR): a fresh install of the build into PREFIX.
function(install_into prefix build_dir)
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build_dir}" --prefix "${prefix}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed: ${status}")
  endif()
endfunction()
