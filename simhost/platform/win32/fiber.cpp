// simhost on Windows: the script runs on a Win32 fiber, which a thread becomes on its first
// resume.
#include "simhost/platform/win32/win32.h"

static void* HostFiber = nullptr;
static void* ScriptFiber = nullptr;
static void (*ScriptEntryPoint)() = nullptr;
static thread_local bool RunningScript = false;

static void WINAPI FiberMain(void*)
{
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
    SwitchToFiber(ScriptFiber);
    RunningScript = false;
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
