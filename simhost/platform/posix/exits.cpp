// simhost on Linux: the ends of the process. The host's own library defines the C library's
// ways to end a process, ahead of the C library in the program's lookup order, so that the
// plugin's calls come here: called from the plugin's code, the call is the plugin's break, and
// the program goes on without it; called from anywhere else, the C library's own function
// ends the process as it would have. The host ends it at once after a break, through them.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "simhost/platform/posix/posix.h"
#include "simhost/platform/posix/sanitizers.h"
#include "simhost/simhost_internal.h"

// The C library's own, looked up the first time one is called: by then the C library is
// long loaded.
template <typename Function> static Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// What the plugin called, with the status it asked for, and its call: the record says it, and
// the plugin is left there, as after any fault in its code; a thread of its own stays there for
// good. Called by anyone else, it returns.
__attribute__((noinline)) static void PluginEnds(const char* function, int status, void* returnAddress)
{
    const auto call = reinterpret_cast<uintptr_t>(returnAddress);
    if (!PosixInPluginCode(call))
        return;
    static PosixChain chain;
    PosixReadChain(&chain, call, 0, 0);
    SimFault* const fault = PosixHost().claimFault(SimBreak::Exit);
    if (!fault)
        PosixLeaveOrPark(); // it had broken already, and ends the process on its way out
    SimCopyText(fault->name, sizeof fault->name, function);
    fault->code = status;
    PosixNoteChain(fault, chain);
    // Its call, not a place where something happened: the place is the plugin's call of it.
    fault->at = SimCodePlace();
    fault->caller = fault->chain[0];
    fault->caller.returnAddress = fault->chain[0].returnAddress = true;
    fault->loader = static_cast<uint8_t>(PosixLoaderRuns());
    if (PosixLoaderRuns() == 1) {
        fault->noWayBack = SimNoWayBack::Loader;
        PosixHost().publishFault(SimOutcome::Crashed);
        PosixHost().endInHandler(0);
    }
    PosixHost().publishFault(SimOutcome::Crashed);
    PosixLeaveOrPark();
}

// [SECTION] The C library's

extern "C" void exit(int status) noexcept
{
    PluginEnds("exit", status, __builtin_return_address(0));
    Next<void (*)(int)>("exit")(status);
    __builtin_unreachable();
}

// Declared by the C library without noexcept, as a point where a thread may be cancelled.
extern "C" void _exit(int status)
{
    PluginEnds("_exit", status, __builtin_return_address(0));
    Next<void (*)(int)>("_exit")(status);
    __builtin_unreachable();
}

extern "C" void _Exit(int status) noexcept
{
    PluginEnds("_Exit", status, __builtin_return_address(0));
    Next<void (*)(int)>("_Exit")(status);
    __builtin_unreachable();
}

extern "C" void quick_exit(int status) noexcept
{
    PluginEnds("quick_exit", status, __builtin_return_address(0));
    Next<void (*)(int)>("quick_exit")(status);
    __builtin_unreachable();
}

// [SECTION] The host's

void PlatformEndProcess(int status)
{
    std::fflush(nullptr);
#ifdef SIMHOST_ASAN
    __lsan_do_leak_check(); // what exit would have run, and what the tests of faults rely on
#endif
    _exit(status);
}
