#include "input/keyboard.h"

// Zero at load, for the life of the process: no script start or restart clears it.
KeyState KeyStateTable[KeyTableSize];

void OnKeyboardEvent(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt, int wasDownBefore,
                     int releaseFlag)
{
    (void)repeats, (void)scanCode, (void)isExtended, (void)isWithAlt, (void)wasDownBefore;
    if (key >= KeyTableSize)
        return;
    KeyState& state = KeyStateTable[key];
    state.time.store(GetTickCount(), std::memory_order_relaxed);
    state.releaseFlag.store(releaseFlag, std::memory_order_relaxed);
    state.recorded.store(1, std::memory_order_relaxed);
}

// Tick counts wrap every 2^32 ms (49.7 days), so age is the modular difference, never a
// comparison against time + window: the sum wraps first and would make every idle key read
// as held for 5 s right after the wrap. An event recorded after `now` was read has a huge
// age and is seen by the next query instead.
static bool KeyEventWithin(uint32_t key, bool wantRelease, uint32_t windowMs)
{
    if (key >= KeyTableSize)
        return false;
    const uint32_t  now = GetTickCount();
    const KeyState& state = KeyStateTable[key];
    if (state.recorded.load(std::memory_order_relaxed) == 0)
        return false;
    const bool     isRelease = state.releaseFlag.load(std::memory_order_relaxed) != 0;
    const uint32_t age = now - state.time.load(std::memory_order_relaxed);
    return isRelease == wantRelease && age < windowMs;
}

bool KeyIsDown(uint32_t key)
{
    return KeyEventWithin(key, false, KeyDownWindowMs);
}

bool KeyJustReleased(uint32_t key, bool consume)
{
    const bool released = KeyEventWithin(key, true, KeyReleaseWindowMs);
    if (released && consume)
        ClearKeyState(key);
    return released;
}

void ClearKeyState(uint32_t key)
{
    if (key >= KeyTableSize)
        return;
    KeyState& state = KeyStateTable[key];
    state.recorded.store(0, std::memory_order_relaxed);
    state.time.store(0, std::memory_order_relaxed);
    state.releaseFlag.store(0, std::memory_order_relaxed);
}

bool MenuSwitchPressed()
{
    return KeyJustReleased(KeyF10, true);
}

void ReadMenuButtons(bool* bSelect, bool* bBack, bool* bUp, bool* bDown)
{
    *bSelect = KeyIsDown(KeyNumpad5);
    // Short-circuit on purpose: F10's release is only examined, and consumed, when Numpad 0 is up.
    *bBack = KeyIsDown(KeyNumpad0) || MenuSwitchPressed() || KeyIsDown(KeyBackspace);
    *bUp = KeyIsDown(KeyNumpad8);
    *bDown = KeyIsDown(KeyNumpad2);
}
