# The README's source map against the tree (SOURCE_DIR): every path it
# names in backquotes exists, and every .h and .cpp file under src/ is named,
# by its path or, in the entry of its folder (one that names `src/DIR/`),
# by its name without the ending. The map is the list under the bullet
# "The source map", up to the next bullet of the section.
cmake_policy(VERSION 3.25)
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "\n- The source map" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md: no bullet \"The source map\"")
endif()
string(SUBSTRING "${readme}" ${start} -1 map)
string(SUBSTRING "${map}" 1 -1 map)
string(FIND "${map}" "\n- " end)
string(SUBSTRING "${map}" 0 ${end} map)
string(REPLACE ";" "," map "${map}")  # a list's separator
string(REGEX MATCHALL "\n  - [^\n]*(\n    [^\n]*)*" entries "${map}")

set(wrong "")
set(named "")  # paths, and FOLDER/STEM for the names in a folder's entry
foreach(entry ${entries})
  string(REGEX MATCHALL "`[^`]+`" quoted "${entry}")
  list(TRANSFORM quoted REPLACE "`" "")
  set(folder "")
  foreach(word ${quoted})
    if(word MATCHES "/")
      if(NOT EXISTS "${SOURCE_DIR}/${word}")
        string(APPEND wrong "\n  the map names ${word}, which is not there")
      endif()
      list(APPEND named "${word}")
      if(folder STREQUAL "" AND word MATCHES "/$")
        set(folder "${word}")
      endif()
    elseif(folder AND word MATCHES "^[a-z_0-9]+$")
      file(GLOB files "${SOURCE_DIR}/${folder}${word}.h" "${SOURCE_DIR}/${folder}${word}.cpp")
      if(NOT files)
        string(APPEND wrong "\n  the map names ${word} in ${folder}, which has no ${word}.h or ${word}.cpp")
      endif()
      list(APPEND named "${folder}${word}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
foreach(source ${sources})
  string(REGEX REPLACE "[.][a-z]+$" "" stem "${source}")
  if(NOT source IN_LIST named AND NOT stem IN_LIST named)
    string(APPEND wrong "\n  ${source} is not in the map")
  endif()
endforeach()

if(wrong)
  message(FATAL_ERROR "README.md's source map is stale:${wrong}")
endif()
