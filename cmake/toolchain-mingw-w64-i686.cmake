# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (i686) and runs
# what it builds (tests, try_run) under Wine.
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake
#
# Code is compiled with the posix thread model of the compiler: its
# libstdc++ has std::mutex, std::condition_variable and std::thread, which
# GoogleTest (1.12: gtest-port.h) and the threaded tests need; GCC 12's
# win32 model has none of them, and GoogleTest does not compile with it.
# The test programs link the posix model's runtimes (winpthread among them)
# statically. Kelvarion.dll is linked with the win32 model's C and C++
# runtimes instead (KELVARION_MINGW_WIN32_CXX, CMakeLists.txt): the library
# itself uses no POSIX threads (base/mutex.h), so it carries no winpthread
# and imports only the system functions it calls.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KELVARION_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KELVARION_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KELVARION_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(KELVARION_MINGW_WIN32_CXX NAMES ${KELVARION_MINGW_TRIPLE}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELVARION_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${KELVARION_MINGW_TRIPLE}-gcc-ar-posix ${KELVARION_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${KELVARION_MINGW_TRIPLE}-gcc-ranlib-posix ${KELVARION_MINGW_TRIPLE}-ranlib REQUIRED)

# Libraries and headers come from the MinGW sysroot only; programs (code
# generators, the emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVARION_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles in SSE2 registers: x87's extended precision rounds some pixel
# sizes differently from the Linux build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The C and C++ runtimes (and winpthread in the posix model) linked in;
# system DLLs stay imports
# (their import libraries are the only form MinGW ships).
set(KELVARION_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KELVARION_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${KELVARION_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${KELVARION_MINGW_STATIC}")

# ctest, test discovery and try_run start Windows programs through Wine,
# quietly, in the prefix given here or by WINEPREFIX when CMake first runs
# (scripts/wine-prefix.sh makes one; empty: Wine's default, ~/.wine).
find_program(KELVARION_WINE NAMES wine REQUIRED)
set(KELVARION_WINEPREFIX "$ENV{WINEPREFIX}" CACHE PATH "Wine prefix that tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
if(KELVARION_WINEPREFIX)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR WINEPREFIX=${KELVARION_WINEPREFIX})
endif()
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR ${KELVARION_WINE})
