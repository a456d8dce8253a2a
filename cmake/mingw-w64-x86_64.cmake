# Cross-building for 64-bit Windows with Debian's mingw-w64, the
# posix-threads flavour (g++-mingw-w64-x86-64-posix): std::thread and
# std::mutex need its winpthreads, which the win32 flavour lacks.
#
# The compilers are named with their -posix suffix, so the build takes that
# flavour whatever the machine's update-alternatives choose for the plain
# x86_64-w64-mingw32-g++ name.
#
#   cmake -S windows -B build/windows-cmake -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# scripts/setup_windows.sh builds SDL2, raylib and giflib with this same
# file, into .deps/windows/, where find_package and find_library look first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANEL_MINGW}-windres)
# The gcc- wrappers understand the objects of a -flto build as well.
set(CMAKE_AR ${ORVANEL_MINGW}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${ORVANEL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

# Headers and libraries come from the mingw-w64 tree and from what the
# set-up cross-built, never from this machine's own /usr.
get_filename_component(ORVANEL_TOOLCHAIN_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ORVANEL_WINDOWS_DEPS "${ORVANEL_TOOLCHAIN_ROOT}/.deps/windows" CACHE PATH
  "Where scripts/setup_windows.sh installs SDL2, raylib and giflib for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANEL_MINGW}
  "${ORVANEL_WINDOWS_DEPS}/sdl2" "${ORVANEL_WINDOWS_DEPS}/raylib" "${ORVANEL_WINDOWS_DEPS}/giflib")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


# Flags every build with this file gets, the libraries' and the game's:
# - the repository's folder, then the build folder, mapped to "." in the
#   file names the compiler writes (assertions' __FILE__, debug
#   information), so neither where the checkout is nor what the build
#   folder is called ends up in the executable (the later map wins for a
#   build folder inside the repository);
# - the stack protector of Debian's hardening. Its runtime, libssp, is
#   linked statically with the rest. mingw-w64 10's headers have no checked
#   functions, so _FORTIFY_SOURCE would do nothing and is left out.
set(ORVANEL_WINDOWS_FLAGS
  "-ffile-prefix-map=${ORVANEL_TOOLCHAIN_ROOT}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=. -fstack-protector-strong")
set(CMAKE_C_FLAGS_INIT "${ORVANEL_WINDOWS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ORVANEL_WINDOWS_FLAGS}")
# A program made here runs on a Windows with nothing installed, so it
# carries everything that is not part of Windows: -static links libstdc++,
# libgcc, winpthread and libssp from their archives (the import libraries
# of Windows' own DLLs stay what they are). The linker writes no time into
# the PE header, so the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
