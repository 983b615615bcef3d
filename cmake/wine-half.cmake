# The wine half of the bridge for this Linux build's simulator (winebridge/), cross-built with
# mingw-w64: a Windows build of this project inside this build folder, wine-half-build/, that
# writes wine-bridge/autoheli-wine-bridge.exe and its ScriptHookV.dll, and the mingw-w64 DLL
# that the simulator's DLL tests run (WINE_HALF_PLUGIN_DLL), with the broken plugins of its
# tests of faults (WINE_HALF_BROKEN_DIR). Included from the root.
#
# Target wine_half, which is not part of the simulator: what needs it (the DLL tests, make
# demo-dll) depends on it. It builds again when a file it may read has changed.
set(WINE_HALF_DIR ${CMAKE_BINARY_DIR}/wine-bridge)
set(wine_half_build ${CMAKE_BINARY_DIR}/wine-half-build)
set(WINE_HALF_PLUGIN_DLL ${wine_half_build}/plugin/autoheli.asi)
set(WINE_HALF_BROKEN_DIR ${wine_half_build}/tests/broken)
include(${PROJECT_SOURCE_DIR}/tests/broken/faults.cmake)
list(TRANSFORM BROKEN_FAULTS PREPEND broken_ OUTPUT_VARIABLE wine_half_broken_targets)
set(wine_half_broken ${BROKEN_FAULTS})
list(TRANSFORM wine_half_broken PREPEND ${WINE_HALF_BROKEN_DIR}/broken_)
list(TRANSFORM wine_half_broken APPEND .asi)

find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(MINGW_CXX)
  file(GLOB_RECURSE wine_half_inputs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/* ${PROJECT_SOURCE_DIR}/simhost/* ${PROJECT_SOURCE_DIR}/winebridge/*
    ${PROJECT_SOURCE_DIR}/cmake/* ${PROJECT_SOURCE_DIR}/tests/broken/*)
  add_custom_command(
    OUTPUT ${wine_half_build}/built
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${wine_half_build} -G ${CMAKE_GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
            # Release's code, with the debug information that names a fault's source line.
            "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g"
            -DAUTOHELI_TESTS=OFF -DAUTOHELI_WINE_BRIDGE=ON -DAUTOHELI_WINE_HALF_DIR=${WINE_HALF_DIR}
    COMMAND ${CMAKE_COMMAND} --build ${wine_half_build} --target autoheli-wine-bridge autoheli
            ${wine_half_broken_targets}
    COMMAND ${CMAKE_COMMAND} -E touch ${wine_half_build}/built
    BYPRODUCTS ${WINE_HALF_DIR}/autoheli-wine-bridge.exe ${WINE_HALF_DIR}/ScriptHookV.dll ${WINE_HALF_PLUGIN_DLL}
               ${wine_half_broken}
    DEPENDS ${wine_half_inputs} ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "The wine half of the bridge and the mingw-w64 DLL, cross-built in ${wine_half_build}"
    VERBATIM)
  add_custom_target(wine_half DEPENDS ${wine_half_build}/built)
else()
  # Whatever needs it fails with the reason, rather than a test finding no DLL to run.
  add_custom_target(wine_half
    COMMAND ${CMAKE_COMMAND} -E echo "the wine half of the bridge is cross-built with mingw-w64, which is not installed: apt-get install g++-mingw-w64-x86-64-posix (make test-dev and make demo-dll install it), then configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
