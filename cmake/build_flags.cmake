# The ordinary build's compiler and linker flags: Debian's hardening and
# reproducible-builds flags from scripts/build_flags.sh (which asks
# dpkg-buildflags, and builds raylib with the same ones), and the build
# folder mapped to "." like the source folder, so neither where the
# repository is nor what the build folder is called ends up in a binary.
#
# Sanitizer and fuzzing builds keep their own flags: FORTIFY_SOURCE's checked
# functions and the sanitizers' interceptors get in each other's way, and
# those builds are never shipped.
if(ORVANEL_SANITIZE)
  return()
endif()

# dpkg-buildflags leaves FORTIFY_SOURCE out of a build without optimisation,
# where it would only bring a warning.
set(ORVANEL_FLAGS_MODE "")
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(ORVANEL_FLAGS_MODE noopt)
endif()
execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build_flags.sh" ${ORVANEL_FLAGS_MODE}
  OUTPUT_VARIABLE flag_lines ERROR_VARIABLE flag_error RESULT_VARIABLE flag_status)
if(NOT flag_status EQUAL 0)
  message(FATAL_ERROR "scripts/build_flags.sh failed: ${flag_error}")
endif()

# NAME=flags lines into ORVANEL_CPPFLAGS, ORVANEL_CFLAGS, ...
string(REPLACE "\n" ";" flag_lines "${flag_lines}")
foreach(line IN LISTS flag_lines)
  if(line MATCHES "^([A-Z]+)=(.*)$")
    set(ORVANEL_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()

set(build_map "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
string(APPEND CMAKE_C_FLAGS " ${ORVANEL_CPPFLAGS} ${ORVANEL_CFLAGS} ${build_map}")
string(APPEND CMAKE_CXX_FLAGS " ${ORVANEL_CPPFLAGS} ${ORVANEL_CXXFLAGS} ${build_map}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ORVANEL_LDFLAGS}")
endforeach()
