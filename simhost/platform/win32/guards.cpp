// simhost on Windows: the plugin runs straight, as in the game: a fault ends the program,
// unless a program that runs the plugin for the host catches it first (win32.h, as the wine
// bridge's wine half does), and no call is timed.
#include <cstdio>
#include <cstdlib>

#include "simhost/platform/win32/win32.h"

static thread_local int GuardDepth = 0;

bool PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals)
{
    (void)limitMs, (void)catchSignals;
    ++GuardDepth;
    call(context);
    --GuardDepth;
    return true;
}

void PlatformLeaveGuard()
{
    std::fputs("simhost: the plugin broke, and a Windows host cannot take control back from it\n", stderr);
    std::abort();
}

bool PlatformInGuard()
{
    return GuardDepth > 0;
}

bool PlatformOverdue()
{
    return false;
}

void PlatformCutShort() {}

void PlatformStopSoon(uint32_t) {}

void PlatformTakeOutSoon() {}

bool PlatformWasCutShort()
{
    return false;
}
