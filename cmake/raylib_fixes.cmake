# Two fixes the game's sound needs live in the raylib that scripts/setup.sh
# builds, and a raylib from elsewhere (RAYLIB_DIR, CMAKE_PREFIX_PATH) may
# lack them; without them the game still builds and plays, until:
# - PulseAudio (PipeWire's Pulse service while it restarts) answers the
#   device query with an error: miniaudio read the missing answer and the
#   game crashed (scripts/patches/raylib/miniaudio-pulse-info-error.patch);
# - the sound device comes back at another rate: without a fixed device rate
#   (-DAUDIO_DEVICE_SAMPLE_RATE=48000) the music plays at the wrong pitch.
# Neither shows from outside: the first is in static functions, the second a
# compile-time constant, and what they change needs a sound server that a
# build machine may not have. So each patch makes the library say what it
# has through a constant it exports, and a small program linked against the
# library (cmake/raylib_fixes_probe.c) reads them. A cross build runs it
# with its project's CMAKE_CROSSCOMPILING_EMULATOR (Wine, for Windows).
#
# Sets ORVANEL_RAYLIB_LACKS: empty when the library has both, else the one
# line that names what it lacks and how to build a raylib that has it (the
# caller stops with it); and ORVANEL_RAYLIB_MINIAUDIO_VERSION: the version
# of the miniaudio built into the library, or empty when the library does
# not export it.

# The revision of the sink query's fix the game needs (the patch's own
# ma_pulse_info_error_fixed), and the device rate the game counts in.
set(ORVANEL_SINK_FIX_REVISION 1)
set(ORVANEL_DEVICE_SAMPLE_RATE 48000)

# miniaudio talks to PulseAudio itself only where it is built with that
# backend: a Windows build plays through WASAPI (Wine's PulseAudio sits
# below it), and sets this OFF.
if(NOT DEFINED ORVANEL_CHECK_SINK_FIX)
  set(ORVANEL_CHECK_SINK_FIX ON)
endif()

function(orvanel_check_raylib_fixes)
  get_target_property(raylib_library raylib LOCATION)
  if(ORVANEL_CHECK_SINK_FIX)
    set(probe_sink_fix 1)
  else()
    set(probe_sink_fix 0)
  endif()
  # raylib's CMake package names SDL2 but not the maths library its audio
  # module calls (the game has it through the C++ runtime).
  try_run(probe_status probe_linked
    SOURCES "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/raylib_fixes_probe.c"
    LINK_LIBRARIES raylib m
    COMPILE_DEFINITIONS -DORVANEL_PROBE_SINK_FIX=${probe_sink_fix}
    NO_CACHE
    COMPILE_OUTPUT_VARIABLE probe_build_output
    RUN_OUTPUT_VARIABLE probe_output)
  if(NOT probe_linked)
    message(FATAL_ERROR "cannot link a program against raylib ${raylib_library} to check its fixes:\n${probe_build_output}")
  endif()
  # A Windows build's probe, run under the emulator its project names,
  # ends its lines as Windows does.
  string(REPLACE "\r\n" "\n" probe_output "${probe_output}")
  if(NOT probe_status EQUAL 0 OR NOT probe_output MATCHES "sink_fix=(-1|[0-9]+)\ndevice_rate=([0-9]+|none)\nminiaudio=([0-9.]*)\n")
    message(FATAL_ERROR "a program linked against raylib ${raylib_library} to check its fixes did not run (status ${probe_status}): ${probe_output}")
  endif()
  set(sink_fix "${CMAKE_MATCH_1}")
  set(device_rate "${CMAKE_MATCH_2}")
  set(ORVANEL_RAYLIB_MINIAUDIO_VERSION "${CMAKE_MATCH_3}" PARENT_SCOPE)

  set(missing)
  if(ORVANEL_CHECK_SINK_FIX AND sink_fix LESS ORVANEL_SINK_FIX_REVISION)
    list(APPEND missing "the fix for a PulseAudio device query answered with an error (miniaudio-pulse-info-error.patch)")
  endif()
  if(device_rate STREQUAL "none")
    list(APPEND missing "the fixed 48 kHz device rate (it does not tell its rate: raudio-device-sample-rate.patch)")
  elseif(device_rate EQUAL 0)
    list(APPEND missing "the fixed 48 kHz device rate (it was built to take each device's own)")
  elseif(NOT device_rate EQUAL ORVANEL_DEVICE_SAMPLE_RATE)
    list(APPEND missing "the fixed 48 kHz device rate (it was built for ${device_rate} Hz)")
  endif()
  set(ORVANEL_RAYLIB_LACKS "" PARENT_SCOPE)
  if(missing)
    list(JOIN missing " and " missing)
    set(ORVANEL_RAYLIB_LACKS "raylib ${raylib_library} lacks ${missing}: build raylib 6 with scripts/patches/raylib/*.patch applied and -DAUDIO_DEVICE_SAMPLE_RATE=48000 in its C flags, as scripts/setup.sh does, or leave RAYLIB_DIR unset and the set-up builds one" PARENT_SCOPE)
  elseif(ORVANEL_CHECK_SINK_FIX)
    message(STATUS "raylib ${raylib_library}: the sink query's fix and the fixed 48 kHz device rate are in")
  else()
    message(STATUS "raylib ${raylib_library}: the fixed 48 kHz device rate is in")
  endif()
endfunction()
orvanel_check_raylib_fixes()
