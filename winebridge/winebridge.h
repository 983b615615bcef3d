// The wine bridge: how the replacement host on Linux runs a plugin that is a Windows DLL, under
// wine, with the same frames, fiber checks, world, trace and errors as a Linux module gets.
//
//   protocol.h       the messages between the two halves
//   loader.cpp       which files run under wine: the module loader a program sets
//   linux_half.cpp   the Linux half: stand-ins registered with simhost, the wine half's calls played into it
//   wine_process.cpp the wine process: finding wine, its environment, spawning, reading, writing, reaping
//   wine_half.cpp    the wine half: a ScriptHookV.dll that forwards every hook-library call to Linux
#pragma once

#include "simhost/simhost.h"

// Linux: loads a 64-bit Windows DLL through the bridge, refuses other Windows files, and
// loads anything else as the platform does. Set with SimSetModuleLoader.
SimModuleLoader WineBridgeLoader();

// Windows: the wine half's program; serves commands until the DLL is unloaded or Linux goes,
// and gives the program's exit status.
int WineHalfMain();
