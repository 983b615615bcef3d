// simhost on Windows: the plugin's waits, cut into slices where a program takes control back
// from it (guards.cpp). A thread that the catcher brings back to its guard goes there when its
// wait returns to the program, which a long wait of the system's would hold off for as long as
// it lasts: a plugin asleep or locked out counts as hung where it waits, as on Linux. The
// plugin's imports of these functions from KERNEL32.dll are pointed here; each slice is the
// system's own wait, so a wait ends as the plugin's would, at the same moment, with the same
// result.
#include <cstring>

#include "simhost/platform/win32/win32.h"

static bool Slicing = false;

void Win32SliceWaits()
{
    Slicing = true;
}

constexpr DWORD SliceMs = 20;

// waitMs, slice by slice: a slice's result unless it timed out before waitMs passed.
template <typename Wait> static DWORD Sliced(DWORD waitMs, Wait wait)
{
    const ULONGLONG start = GetTickCount64(); // the real clock: the plugin's own is the virtual one
    for (;;) {
        const ULONGLONG waited = GetTickCount64() - start;
        const DWORD left = waitMs == INFINITE ? SliceMs : waited >= waitMs ? 0 : static_cast<DWORD>(waitMs - waited);
        const DWORD result = wait(left < SliceMs ? left : SliceMs);
        if (result != WAIT_TIMEOUT || (waitMs != INFINITE && GetTickCount64() - start >= waitMs))
            return result;
    }
}

static void WINAPI SlicedSleep(DWORD waitMs)
{
    if (waitMs == 0)
        return Sleep(0); // a yield
    Sliced(waitMs, [](DWORD slice) {
        Sleep(slice);
        return static_cast<DWORD>(WAIT_TIMEOUT);
    });
}

static DWORD WINAPI SlicedSleepEx(DWORD waitMs, BOOL alertable)
{
    const DWORD result = Sliced(waitMs, [alertable](DWORD slice) {
        const DWORD slept = SleepEx(slice, alertable);
        return slept == 0 ? static_cast<DWORD>(WAIT_TIMEOUT) : slept;
    });
    return result == WAIT_TIMEOUT ? 0 : result;
}

static DWORD WINAPI SlicedWaitForSingleObject(HANDLE handle, DWORD waitMs)
{
    return Sliced(waitMs, [handle](DWORD slice) { return WaitForSingleObject(handle, slice); });
}

static DWORD WINAPI SlicedWaitForSingleObjectEx(HANDLE handle, DWORD waitMs, BOOL alertable)
{
    return Sliced(waitMs, [=](DWORD slice) { return WaitForSingleObjectEx(handle, slice, alertable); });
}

static DWORD WINAPI SlicedWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD waitMs)
{
    return Sliced(waitMs, [=](DWORD slice) { return WaitForMultipleObjects(count, handles, all, slice); });
}

static DWORD WINAPI SlicedWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL all, DWORD waitMs,
                                                   BOOL alertable)
{
    return Sliced(waitMs, [=](DWORD slice) { return WaitForMultipleObjectsEx(count, handles, all, slice, alertable); });
}

struct WaitReplacement {
    const char* function;
    void*       instead;
};

void* Win32WaitReplacement(const char* module, const char* function)
{
    static const WaitReplacement replacements[] = {
        {"Sleep", reinterpret_cast<void*>(&SlicedSleep)},
        {"SleepEx", reinterpret_cast<void*>(&SlicedSleepEx)},
        {"WaitForSingleObject", reinterpret_cast<void*>(&SlicedWaitForSingleObject)},
        {"WaitForSingleObjectEx", reinterpret_cast<void*>(&SlicedWaitForSingleObjectEx)},
        {"WaitForMultipleObjects", reinterpret_cast<void*>(&SlicedWaitForMultipleObjects)},
        {"WaitForMultipleObjectsEx", reinterpret_cast<void*>(&SlicedWaitForMultipleObjectsEx)},
    };
    if (!Slicing || _stricmp(module, "KERNEL32.dll") != 0)
        return nullptr;
    for (const WaitReplacement& replacement : replacements)
        if (std::strcmp(function, replacement.function) == 0)
            return replacement.instead;
    return nullptr;
}
