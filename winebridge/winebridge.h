// The wine bridge: how the replacement host on Linux runs a plugin that is a Windows DLL, under
// wine, with the same frames, fiber checks, world, trace and errors as a Linux module gets.
//
//   protocol.h       the messages between the two halves
//   loader.cpp       which files run under wine: the module loader a program sets
//   linux_half.cpp   the Linux half: stand-ins registered with simhost, the wine half's calls played into it
//   conversation.cpp the Linux half's messages with the wine process about one DLL, and how that ends
//   fault_copy.cpp   the fault record as bytes, for the wine half's report of a fault
//   wine_process.cpp the wine process: finding wine, its prefix, its environment, spawning, reading,
//                    writing, reaping; one per worker for programs that keep them warm
//   world_copy.cpp   the world as bytes, for the wine half's copy of it
//   wine_half.cpp    the wine half: a ScriptHookV.dll that answers host operations from that copy
//                    and sends every hook-library call to Linux; simhost's Windows port catches
//                    the plugin's faults there
#pragma once

#include <string>

#include "simhost/simhost.h"

// Linux: loads a 64-bit Windows DLL through the bridge, refuses other Windows files, and
// loads anything else as the platform does. Set with SimSetModuleLoader.
SimModuleLoader WineBridgeLoader();
bool            WineBridgeRunsUnderWine(const std::string& path); // a 64-bit Windows DLL

// Linux: programs that run one session after another keep the wine process between them. Each
// DLL is still loaded afresh, so nothing of one session's plugin is there for the next, but
// into a process that already runs. A plugin that crashes or hangs ends its process.
void WineBridgeKeepWarm(bool keep);
// Those that run each session in a child process keep one process per worker, in slots. Before
// it forks a session's child, the parent warms the worker's slot: its process started if none
// runs, and made the one the child's bridge speaks with. After unloading, the child says
// whether it left the process fit for the next session; if it did not, the parent retires it.
void WineBridgeWarmSlot(size_t slot);
bool WineBridgeLeftWarm();
void WineBridgeRetireSlot(size_t slot);
void WineBridgeRetireAll();

// Windows: the wine half's program; serves commands, for one DLL after another, until the
// Linux host's input ends (exit status 0 between DLLs) or breaks off.
int WineHalfMain();
