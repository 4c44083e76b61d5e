# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# The posix thread model is required: JUCE's WaitableEvent needs std::mutex
# and std::condition_variable, which the win32 model lacks.
#
# VORLEK_WINDOWS_DEPS_DIR (cache variable or environment variable) names the
# prefix of the static libpng and libjpeg built by scripts/build-windows-deps.sh;
# it joins the find root so that find_package (PNG) and find_package (JPEG)
# look there and nowhere on the build machine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLEK_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${VORLEK_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VORLEK_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORLEK_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${VORLEK_MINGW_TRIPLE}-gcc-ar-posix ${VORLEK_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${VORLEK_MINGW_TRIPLE}-gcc-ranlib-posix ${VORLEK_MINGW_TRIPLE}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLEK_MINGW_TRIPLE})

if(NOT VORLEK_WINDOWS_DEPS_DIR AND DEFINED ENV{VORLEK_WINDOWS_DEPS_DIR})
    set(VORLEK_WINDOWS_DEPS_DIR "$ENV{VORLEK_WINDOWS_DEPS_DIR}")
endif()
if(VORLEK_WINDOWS_DEPS_DIR)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VORLEK_WINDOWS_DEPS_DIR}")
endif()

# Programs (code generators, juceaide) come from the build machine; headers,
# libraries and packages only from the target's roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's JUCE package serves the cross build as it is: its CMake files
# (outside the find root, hence named here) run its prebuilt native juceaide.
if(NOT JUCE_DIR)
    set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Folder of JUCE's CMake package")
endif()

# The project sets CMAKE_CROSSCOMPILING_EMULATOR itself (Wine, with a prefix
# inside the build folder): see VorlekWindows.cmake.
