// The Windows port (port.h says what every port provides): modules.cpp (LoadLibrary, the
// plugin's imports pointed at the virtual clock), fiber.cpp, guards.cpp (calls run straight),
// and faults.cpp, the catcher that a program running a plugin DLL for the host uses (the wine
// bridge's wine half), with what it asks beyond port.h.
#pragma once

#include <cstdint>

#include "platform.h"
#include "simhost/port.h"
#include "simhost/simhost_internal.h"

const PlatformHost& Win32Host();         // as the host connected it (modules.cpp)
void*               Win32PluginModule(); // the plugin's: the one that registered its script, else the last loaded

// [SECTION] The script's fiber (fiber.cpp)

bool      Win32OnScriptFiber();  // the calling thread runs the script's fiber now
bool      Win32ScriptResumed();  // some thread does (the guard's thread, as the simulator runs it)
uintptr_t Win32ScriptFiberTop(); // the outermost frame of its stack
// From the script's fiber to the thread's own stack, for good: the thread goes on from the
// host's resume of the script, which calls then (the guards' way back, set once).
[[noreturn]] void Win32LeaveScriptFiber();
void              Win32AfterLeavingScript(void (*then)());

// [SECTION] The catcher (faults.cpp)

// A program that catches the plugin's faults as the host (simhost's guards, guards.cpp) has
// the thread that runs the plugin's calls brought back to the guard it runs in, with the facts
// of what broke handed to keep first, instead of a report that ends the process. A call past
// its limit, or under way when the program is asked to end, is taken out of the plugin's code
// or a wait of its own; stuck elsewhere, the program ends with the host's last words. Set on
// the thread that runs the plugin's calls.
// The guards' own ways back, and the host's for where there is none (its last words); plugin
// gives the plugin's module.
struct Win32Guards {
    void (*keep)(const SimFault& fault);           // the facts, for the guard
    void (*returnToGuard)();                       // on the guard's thread, from wherever it is; never returns
    void (*escapeEntry)();                         // where a thread brought back starts again
    DWORD64 (*roomToEscape)(DWORD64 stackPointer); // a stack pointer the way back can use
};
void Win32CatchFaultsInGuards(const Win32Guards& guards, const PlatformHost& host, void* (*plugin)());
void Win32FaultTaken();                      // by the guard: the next plugin's faults are caught again
void Win32GuardCallStarts(uint32_t limitMs); // the outermost guard's call, limitMs 0 for none
void Win32GuardCallEnds();
bool Win32CallOverdue();  // past its limit, or cut short
bool Win32CallCutShort(); // and that is why
void Win32CutShort();     // from any thread
void Win32StopSoon(uint32_t graceMs);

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

// [SECTION] The plugin's waits (waits.cpp)

// From here on the plugin's waits from KERNEL32.dll (Sleep, SleepEx, WaitForSingleObject(Ex),
// WaitForMultipleObjects(Ex)) are replaced, as it registers its script, by the same waits cut
// into slices, so that a thread brought back to its guard does not stay in one.
void  Win32SliceWaits();
void* Win32WaitReplacement(const char* module, const char* function); // null for any other import
