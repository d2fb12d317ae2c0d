# The facts that the C++ side and the playground's JavaScript must agree on,
# where JavaScript cannot include the header that states them: each is
# read from its source (include/morvel.h, web/morvel.mjs) and from every
# file that restates it, and all must match. Each restatement carries a
# note naming its source.
include("${SOURCE_DIR}/cmake/header.cmake")
set(header "${SOURCE_DIR}/include/morvel.h")
set(wrong "")

# A JavaScript file's `const NAME = VALUE;` (VALUE as written).
function(js_const file name result)
  file(READ "${SOURCE_DIR}/${file}" text)
  if(text MATCHES "const ${name} = ([^;]*);")
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${result} "(no const ${name})" PARENT_SCOPE)
  endif()
endfunction()
function(expect what got want)
  if(NOT got STREQUAL want)
    set(wrong "${wrong}\n  ${what}: ${got}, not ${want}" PARENT_SCOPE)
  endif()
endfunction()

# The program size limit: the page's note on a text longer than morvel loads.
morvel_header_define("${header}" MORVEL_TEXT_MAX text_max)
js_const(web/page.mjs LOADED_BYTES page_max)
expect("web/page.mjs LOADED_BYTES" "${page_max}" "${text_max}")

# The observer's event kinds, in the enum's order: the recording's numbers.
file(STRINGS "${header}" kinds REGEX "^  MORVEL_EVENT_[A-Z]+")
list(TRANSFORM kinds REPLACE "^  MORVEL_EVENT_([A-Z]+).*" "\\1")
list(TRANSFORM kinds TOLOWER)
list(TRANSFORM kinds REPLACE "(.+)" "'\\1'")
list(JOIN kinds ", " kinds)
js_const(web/recording.mjs KINDS js_kinds)
expect("web/recording.mjs KINDS" "${js_kinds}" "[${kinds}]")

# The check's severities by number (the enum gives each its value).
set(severities "''")
foreach(value 1 2 3)
  file(STRINGS "${header}" found REGEX "^  MORVEL_SEVERITY_[A-Z]+ = ${value}([, ]|$)")
  string(REGEX MATCH "MORVEL_SEVERITY_([A-Z]+)" found "${found}")
  string(TOLOWER "${CMAKE_MATCH_1}" name)
  list(APPEND severities "'${name}'")
endforeach()
list(JOIN severities ", " severities)
js_const(web/morvel.mjs SEVERITIES js_severities)
expect("web/morvel.mjs SEVERITIES" "${js_severities}" "[${severities}]")

# The recording's default bound, which the module's types document.
js_const(web/morvel.mjs DEFAULT_MAX_EVENTS max_events)
file(STRINGS "${SOURCE_DIR}/web/morvel.d.ts" documented REGEX "The most events recorded")
string(REGEX MATCH "default ([0-9]+)" documented "${documented}")
expect("web/morvel.d.ts, maxEvents' default" "${CMAKE_MATCH_1}" "${max_events}")

if(wrong)
  message(FATAL_ERROR "restated facts that disagree with their source:${wrong}")
endif()
