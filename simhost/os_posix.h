// Shared between simhost's Linux files (os_posix*.cpp); not for the rest of simhost.
#pragma once

#include <cstdint>

#include "simhost/os.h"

bool PosixInPluginCode(uintptr_t address); // async-signal-safe
bool PosixInLoader();                      // the loader runs the plugin's code: its lock is held

// [SECTION] Where a fault happened (os_posix_fault_place.cpp)

void PosixPrepareFaultPlaces(); // once, outside any handler: what the handler's unwinding needs
// In the handler: the chain from the unwinder, from the faulting instruction out; when the
// unwinder cannot get past it, the first word up the stack (to stackTop) that points into
// the plugin's code stands for its caller.
void PosixReadChain(PlatformFault* fault, uintptr_t stackPointer, uintptr_t stackTop);
// In the handler: null when the guard may jump out of the fault safely, else where the fault was
// in words ("in the C library").
const char* PosixWhyNotLeave(const PlatformFault& fault);
// In the handler: the report and the program's end, for a fault the guard may not leave.
[[noreturn]] void PosixLastWords(const PlatformFault& fault, const char* why);
