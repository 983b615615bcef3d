// The Windows port (port.h says what every port provides): modules.cpp (LoadLibrary, the
// plugin's imports pointed at the virtual clock), fiber.cpp, guards.cpp (calls run straight),
// and faults.cpp, the catcher that a program running a plugin DLL for the host uses (the wine
// bridge's wine half), with what it asks beyond port.h.
#pragma once

#include <cstdint>

#include "platform.h"
#include "simhost/port.h"
#include "simhost/simhost_internal.h"

const PlatformHost& Win32Host(); // as the host connected it (modules.cpp)

// [SECTION] The catcher (faults.cpp)

// From here on every fault of the process is the plugin's, with its facts in a record handed
// to report, which must end the process: a fault of the system's, abort() and a stack
// overflow on any thread, the functions that end the process when the plugin calls them
// (through its imports, pointed here as it registers its script), a C++ exception that
// escapes a call (Win32Guarded), and a call that runs past the time limit (Win32CallStarts):
// the thread that runs it is suspended and read where it is, never while it holds reportLock,
// which report takes. plugin gives the plugin's module, null before it loads.
void Win32CatchFaults(void (*report)(const SimFault& fault), void* (*plugin)(), CRITICAL_SECTION* reportLock);
// The replacement of an import that ends the process, for the plugin's imports; null for one
// that does not, or before faults are caught.
void* Win32ExitReplacement(const char* module, const char* function);
// The calls into the plugin that this thread makes: each may run limitMs (0: for ever).
void              Win32CallStarts(uint32_t limitMs);
void              Win32CallEnds();
[[noreturn]] void Win32ReportEscape(); // inside a catch of what escaped the plugin

// Runs plugin code; a C++ exception that escapes it is the plugin's fault.
template <typename Call> void Win32Guarded(Call call)
{
    try {
        call();
        return;
    } catch (...) {
        Win32ReportEscape();
    }
}
