// Shared between the Linux port's files (port.h says what the port provides); not for the rest
// of simhost. Each file is one concern: modules.cpp (the plugin's module, the process's files),
// exits.cpp (the ends of the process, the plugin's and the host's), fiber.cpp, guards.cpp
// (signal handlers, the timer, the way back), fault_place.cpp (where a fault happened, read in
// its handler) and symbolizer.cpp (source lines, read after it).
#pragma once

#include <cstdint>

#include "simhost/port.h"

// [SECTION] Modules (modules.cpp)

const PlatformHost& PosixHost(); // as the host connected it

bool PosixInPluginCode(uintptr_t address); // async-signal-safe
// The loader runs the plugin's code, under its lock: 1 its static constructors (dlopen), 2
// its destructors (dlclose), 0 neither. Async-signal-safe.
int  PosixLoaderRuns();
void PosixLoaderLeft(); // a guard was left from inside the loader, which never returns there

// [SECTION] Fiber (fiber.cpp)

bool      PosixRunningScript();                // the script fiber runs on this thread; async-signal-safe
void      PosixLeaveScriptForGood();           // before a jump off the script's stack, which never runs again
void      PosixBackOnHost();                   // after that jump, on the host's stack
bool      PosixOnGuardPage(uintptr_t address); // the page below the script's stack
uintptr_t PosixScriptStackTop();               // 0 when there is no fiber

// [SECTION] Guards (guards.cpp)

// After the record is published, from a signal handler or a function the plugin called: on a
// guard's thread, back to the guard; on a thread of the plugin's own, the guard's thread is
// told to leave, and this thread stays where it is for good.
[[noreturn]] void PosixLeaveOrPark();

// [SECTION] Where a fault happened (fault_place.cpp)

void PosixPrepareFaultPlaces(); // once, outside any handler: what the handler's unwinding needs
// The calls that led to an instruction, as the unwinder finds them from a handler's own frame
// or a function's: the instruction first, then the return addresses, a run of the same frame
// kept once with its count. When the unwinder cannot get past the first, the first word up
// the stack (to stackTop, 0 for none) that points into the plugin's code stands for its caller.
struct PosixChain {
    uintptr_t frames[SimChainRoom];
    uint32_t  more[SimChainRoom];
    int       count;
};
void PosixReadChain(PosixChain* chain, uintptr_t instruction, uintptr_t stackPointer, uintptr_t stackTop);
// Whether a chain passes through the plugin's code, and its innermost frame there (0 for none).
uintptr_t PosixPluginFrame(const PosixChain& chain);
// Into the record: where it happened, the plugin's call when that is not in its code, and the
// chain to the plugin's outermost frame.
void PosixNoteChain(SimFault* fault, const PosixChain& chain);
// For a fault at instruction: SimNoWayBack::None when a jump back to the guard is safe.
SimNoWayBack PosixWhyNotLeave(int signal, uintptr_t instruction, const PosixChain& chain);
// A timer's or a fault's context, interrupted in a system call that waited (futex, sleep,
// read) and returned EINTR for the signal: a wait that a jump out of leaves no lock held.
bool PosixInterruptedWait(void* context);
