#include "input/keyboard.h"

// Zero at load, for the life of the process: no script start or restart clears it.
KeyState KeyStateTable[KeyTableSize];

// The defaults until autoheli.ini is read at script start.
MenuKeys MenuKeysInForce = DefaultMenuKeys;

void OnKeyboardEvent(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt, int wasDownBefore,
                     int releaseFlag)
{
    (void)repeats, (void)scanCode, (void)isExtended, (void)isWithAlt, (void)wasDownBefore;
    if (key >= KeyTableSize)
        return;
    const uint64_t         time = GetTickCount();
    std::atomic<uint64_t>& event = KeyStateTable[key].event;
    // Only this thread records events, so reading the previous number and storing the next
    // one cannot lose a count; the script's clear in between only restarts it. With the two
    // kind bits set, adding one carries into the number and leaves them clear for the kind.
    const uint32_t number = static_cast<uint32_t>(event.load(std::memory_order_relaxed) | KeyEventKind) + 1;
    const uint32_t kind = KeyEventStored + (releaseFlag != 0 ? KeyEventRelease : KeyEventPress);
    event.store(time << 32 | (number + kind), std::memory_order_relaxed);
}

// The word is read first and the clock only when it holds an event of the kind asked about:
// a key that has had no event costs one load. Tick counts wrap every 2^32 ms (49.7 days), so
// age is the modular difference, never a comparison against time + window: the sum wraps
// first and would make every idle key read as held for 5 s right after the wrap.
static bool EventWithin(const KeyState& state, uint64_t kind, uint32_t windowMs, uint64_t* event)
{
    *event = state.event.load(std::memory_order_relaxed);
    if (!(*event & KeyEventStored) || (*event & KeyEventRelease) != kind)
        return false;
    return GetTickCount() - static_cast<uint32_t>(*event >> 32) < windowMs;
}

bool KeyIsDown(uint32_t key)
{
    uint64_t event;
    return EventWithin(KeyStateTable[key], KeyEventPress, KeyDownWindowMs, &event);
}

bool KeyJustReleased(uint32_t key, bool consume)
{
    uint64_t   event;
    const bool released = EventWithin(KeyStateTable[key], KeyEventRelease, KeyReleaseWindowMs, &event);
    if (released && consume)
        ClearKeyState(key, event);
    return released;
}

// Compare and exchange: an event the window thread recorded after the word was read (even
// a press and release within the same tick) survives the clear and is seen by the next query.
void ClearKeyState(uint32_t key, uint64_t event)
{
    KeyStateTable[key].event.compare_exchange_strong(event, 0, std::memory_order_relaxed);
}

bool MenuSwitchPressed()
{
    return KeyJustReleased(MenuKeysInForce.menu, true);
}

void ReadMenuButtons(bool* bSelect, bool* bBack, bool* bUp, bool* bDown)
{
    const MenuKeys& keys = MenuKeysInForce;
    *bSelect = KeyIsDown(keys.select);
    // Short-circuit on purpose: the menu switch's release is only examined, and consumed, when
    // the first back key is up. With one back key there is nothing more to ask.
    *bBack = KeyIsDown(keys.back[0]) || MenuSwitchPressed() || (keys.back[1] != 0 && KeyIsDown(keys.back[1]));
    *bUp = KeyIsDown(keys.up);
    *bDown = KeyIsDown(keys.down);
}
