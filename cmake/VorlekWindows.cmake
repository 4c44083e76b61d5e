# Settings of the 64-bit Windows build (MinGW-w64, see toolchain-mingw64.cmake),
# included by the top-level CMakeLists.txt before any target is made.

# Link the C and C++ runtimes and winpthread into every binary: the plug-in
# and the test programs then load without MinGW DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# Debian's JUCE reads PNG and JPEG images through the system's libpng and
# libjpeg instead of its bundled copies. On Linux its CMake code links them;
# for Windows they are the static builds of scripts/build-windows-deps.sh.
# zlib (which libpng needs) is MinGW's static libz.a, not its import library.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# Runs once the top-level CMakeLists.txt has defined the plug-in. JUCE's CMake
# code gives only apps a resource file; the plug-in DLL gets the same one
# (version, company, product and description), made by juceaide from the
# plug-in's settings. Release builds of the DLL carry no symbol table.
function(vorlek_finish_windows_plugin)
    _juce_add_resources_rc(Vorlek Vorlek_VST)
    # WaitOnAddress and WakeByAddressAll (src/editor/WakeSignal.cpp).
    target_link_libraries(Vorlek PRIVATE synchronization)
    target_link_options(Vorlek_VST PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vorlek_finish_windows_plugin)

# Windows programs that the build or CTest runs (test discovery, the tests)
# run under Wine, in a Wine prefix of their own inside the build tree and
# without Wine's debug output.
if(CMAKE_CROSSCOMPILING)
    find_program(VORLEK_WINE_PROGRAM NAMES wine64 wine)
    if(VORLEK_WINE_PROGRAM)
        set(VORLEK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the programs the build runs")
        set(wine_run "${CMAKE_BINARY_DIR}/wine-run.sh")
        file(CONFIGURE OUTPUT "${wine_run}" @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine.
export WINEPREFIX="@VORLEK_WINE_PREFIX@"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec "@VORLEK_WINE_PROGRAM@" "$@"
]])
        file(CHMOD "${wine_run}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${wine_run}")
    endif()
endif()
