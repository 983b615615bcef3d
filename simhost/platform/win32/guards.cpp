// simhost on Windows: the plugin runs straight, as in the game, unless the program asks for its
// faults to be caught (catchSignals), as the simulator does. Then the catcher (faults.cpp)
// hands what broke to the guard and brings the guard's thread back to it: from a fault of its
// own, on the script's fiber or its own stack, from the plugin's end of the process, from a
// stack that overflowed, from a fault of a thread of the plugin's, and out of a call past its
// limit; the guard returns false with the facts in the host's record. A program that runs a
// plugin DLL for the host in a process of its own (the wine bridge's wine half) catches its
// faults itself (win32.h), and its calls run straight.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "simhost/platform/win32/win32.h"

struct Guard {
    void*     jump[5]; // __builtin_setjmp's
    Guard*    outer;
    uintptr_t frame;   // of the guard's own function, on the stack it was entered on
    bool      onFiber; // entered on the script's fiber
};

static thread_local Guard* CurrentGuard = nullptr;
static thread_local int    GuardDepth = 0;
static bool                Catching = false;
static DWORD               GuardThreadId = 0;       // the one thread whose calls the catcher brings back
static Guard* volatile GuardOfThatThread = nullptr; // its innermost, for the watchdog to read

// What the catcher found, for the guard to put into the host's record on its own thread, where
// the host knows the call that was under way.
static SimFault      Caught;
static volatile LONG CaughtSet = 0;

[[noreturn]] static void ReturnToGuard();
static void              EscapeEntry();
static DWORD64           RoomToEscape(DWORD64 stackPointer);

static void Keep(const SimFault& fault)
{
    Caught = fault;
    InterlockedExchange(&CaughtSet, 1);
}

// The catcher's facts into the host's record, the host's own facts of the call kept.
static void TakeCaught()
{
    if (InterlockedExchange(&CaughtSet, 0) == 0)
        return;
    if (SimFault* fault = Win32Host().claimFault(Caught.kind)) {
        SimTakeFacts(fault, Caught);
        const bool stopped = Caught.kind == SimBreak::CutShort;
        Win32Host().publishFault(stopped                            ? SimOutcome::Stopped
                                 : Caught.kind == SimBreak::Overdue ? SimOutcome::Hung
                                                                    : SimOutcome::Crashed);
    }
    if (Caught.stackOverflow)
        _resetstkoflw(); // the thread's stack gets its guard page back
}

__attribute__((noinline)) static void Run(void (*call)(void* context), void* context)
{
    call(context);
}

bool PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals)
{
    if (!catchSignals) {
        ++GuardDepth;
        call(context);
        --GuardDepth;
        return true;
    }
    if (!Catching) {
        Catching = true;
        GuardThreadId = GetCurrentThreadId();
        Win32AfterLeavingScript(PlatformLeaveGuard);
        Win32SliceWaits();
        Win32CatchFaultsInGuards({Keep, ReturnToGuard, EscapeEntry, RoomToEscape}, Win32Host(), Win32PluginModule);
    }
    const bool outermost = GuardDepth == 0;
    Guard      guard{};
    guard.outer = CurrentGuard;
    guard.frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    guard.onFiber = Win32OnScriptFiber();
    CurrentGuard = &guard;
    ++GuardDepth;
    if (GetCurrentThreadId() == GuardThreadId)
        GuardOfThatThread = &guard;
    if (outermost && GetCurrentThreadId() == GuardThreadId)
        Win32GuardCallStarts(limitMs);
    const bool returned = __builtin_setjmp(guard.jump) == 0;
    if (returned)
        Run(call, context);
    if (outermost && GetCurrentThreadId() == GuardThreadId)
        Win32GuardCallEnds();
    CurrentGuard = guard.outer;
    --GuardDepth;
    if (GetCurrentThreadId() == GuardThreadId)
        GuardOfThatThread = guard.outer;
    if (!returned) {
        TakeCaught();
        Win32FaultTaken();
    }
    return returned;
}

[[noreturn]] static void ReturnToGuard()
{
    Guard* const guard = CurrentGuard;
    if (!guard) {
        std::fputs("simhost: the plugin broke outside any call of the host's\n", stderr);
        std::abort();
    }
    if (Win32OnScriptFiber() && !guard->onFiber)
        Win32LeaveScriptFiber(); // and on from the host's resume of it, back here
    __builtin_longjmp(guard->jump, 1);
}

void PlatformLeaveGuard()
{
    if (!Catching) {
        std::fputs("simhost: the plugin broke, and a Windows host cannot take control back from it\n", stderr);
        std::abort();
    }
    ReturnToGuard();
}

static void EscapeEntry()
{
    ReturnToGuard();
}

// For the guard's thread, from any thread: below the frames that will not run again, which the
// catcher has read, under the script's outermost frame or the guard's, with room for the way
// back; nearer the top, where a stack that overflowed has room again.
static DWORD64 RoomToEscape(DWORD64 stackPointer)
{
    constexpr DWORD64 Room = 16384, Below = 1024;
    const Guard*      guard = GuardOfThatThread;
    const bool        fiber = Win32ScriptResumed() && guard && !guard->onFiber;
    const DWORD64     top = fiber ? Win32ScriptFiberTop() : guard ? guard->frame : stackPointer;
    DWORD64           at = stackPointer - Below;
    if (top > Room && at < top - Room)
        at = top - Room;
    return (at & ~DWORD64{15}) - 8; // as a call leaves it
}

bool PlatformInGuard()
{
    return GuardDepth > 0;
}

bool PlatformOverdue()
{
    return Catching && GetCurrentThreadId() == GuardThreadId && Win32CallOverdue();
}

void PlatformCutShort()
{
    if (Catching)
        Win32CutShort();
}

void PlatformStopSoon(uint32_t graceMs)
{
    if (Catching)
        Win32StopSoon(graceMs);
}

void PlatformTakeOutSoon() {} // the catcher brings the guard's thread back itself

bool PlatformWasCutShort()
{
    return Catching && Win32CallCutShort();
}
