# Sanitizer and fuzzing builds of our own code.
#
# ORVANEL_SANITIZE=ON builds every target defined after this point (ours:
# the rules, the assets, the shell, the tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer; LeakSanitizer comes with AddressSanitizer on
# Linux. Any report stops the program with a non-zero status, so a test that
# triggers one fails. raylib is a prebuilt static library and is not
# instrumented, but its allocations still go through the sanitizer's malloc.
#
# ORVANEL_FUZZ=ON (clang only) also adds libFuzzer's coverage instrumentation
# so fuzz targets can steer by the rules' branches.
option(ORVANEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORVANEL_FUZZ "Add libFuzzer coverage instrumentation (clang; implies ORVANEL_SANITIZE)" OFF)

if(ORVANEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVANEL_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16")
  endif()
  set(ORVANEL_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVANEL_SANITIZE)
  set(ORVANEL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang leaves these out of "undefined"; a float too big for its integer
    # or an unsigned wrap in the rules is worth knowing about.
    list(APPEND ORVANEL_SANITIZE_FLAGS -fsanitize=float-cast-overflow)
  endif()
  add_compile_options(${ORVANEL_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # The suppressions for third-party leaks, for scripts and tests to point
  # LSAN_OPTIONS at.
  set(ORVANEL_LSAN_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/tests/reliability/lsan.supp")
endif()
