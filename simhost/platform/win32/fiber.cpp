// simhost on Windows: the script runs on a Win32 fiber, which a thread becomes on its first
// resume.
#include "simhost/platform/win32/win32.h"

static void* HostFiber = nullptr;
static void* ScriptFiber = nullptr;
static void (*ScriptEntryPoint)() = nullptr;
static thread_local bool RunningScript = false;
static void (*AfterLeaving)() = nullptr;    // the guards' way back, once the fiber is left
static uintptr_t     ScriptFiberTop = 0;    // the outermost frame of the script's stack
static volatile bool ScriptResumed = false; // on whichever thread
static bool          LeavingScript = false; // the way back to a guard left the script's fiber for good

static void WINAPI FiberMain(void*)
{
    ScriptFiberTop = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ScriptEntryPoint();
    for (;;)
        SwitchToFiber(HostFiber);
}

void FiberCreate(void (*entry)())
{
    ScriptEntryPoint = entry;
    ScriptFiber = CreateFiber(1 << 20, FiberMain, nullptr);
    if (!ScriptFiber)
        Win32Host().recordError("CreateFiber failed with error " + std::to_string(GetLastError()));
}

bool FiberExists()
{
    return ScriptFiber != nullptr;
}

void FiberResume()
{
    if (!ScriptFiber)
        return;
    HostFiber = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    RunningScript = true;
    ScriptResumed = true;
    SwitchToFiber(ScriptFiber);
    RunningScript = false;
    ScriptResumed = false;
    if (LeavingScript) { // on the thread's own stack again, with the thread's own stack bounds
        LeavingScript = false;
        AfterLeaving();
    }
}

bool Win32OnScriptFiber()
{
    return ScriptFiber && RunningScript && GetCurrentFiber() == ScriptFiber;
}

bool Win32ScriptResumed()
{
    return ScriptResumed;
}

uintptr_t Win32ScriptFiberTop()
{
    return ScriptFiberTop;
}

void Win32AfterLeavingScript(void (*then)())
{
    AfterLeaving = then;
}

void Win32LeaveScriptFiber()
{
    LeavingScript = true;
    SwitchToFiber(HostFiber);
    for (;;) // the fiber is never resumed
        Sleep(INFINITE);
}

void FiberYield()
{
    SwitchToFiber(HostFiber);
}

void FiberDelete()
{
    if (!ScriptFiber)
        return;
    DeleteFiber(ScriptFiber);
    ScriptFiber = nullptr;
}

bool FiberIsCurrent()
{
    return RunningScript;
}
