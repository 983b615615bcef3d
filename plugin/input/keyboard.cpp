#include "input/keyboard.h"

// Zero at load, for the life of the process: no script start or restart clears it.
KeyState KeyStateTable[KeyTableSize];

// The defaults until autoheli.ini is read at script start.
MenuKeys MenuKeysInForce = DefaultMenuKeys;

// Never written: the record of a second back key when there is none.
static KeyState NoKeyState;

MenuKeyStates MenuKeyStatesInForce = {
    &KeyStateTable[KeyF10],     &KeyStateTable[KeyNumpad8], &KeyStateTable[KeyNumpad2],
    &KeyStateTable[KeyNumpad5], {&KeyStateTable[KeyNumpad0], &KeyStateTable[KeyBackspace]}};

void PutMenuKeysInForce(const MenuKeys& keys)
{
    MenuKeysInForce = keys;
    MenuKeyStatesInForce = {&KeyStateTable[keys.menu],
                            &KeyStateTable[keys.up],
                            &KeyStateTable[keys.down],
                            &KeyStateTable[keys.select],
                            {&KeyStateTable[keys.back[0]], keys.back[1] != 0 ? &KeyStateTable[keys.back[1]] : &NoKeyState}};
}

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

static bool StateIsDown(const KeyState& state)
{
    uint64_t event;
    return EventWithin(state, KeyEventPress, KeyDownWindowMs, &event);
}

static bool StateJustReleased(KeyState& state, bool consume)
{
    uint64_t   event;
    const bool released = EventWithin(state, KeyEventRelease, KeyReleaseWindowMs, &event);
    // Compare and exchange: an event the window thread recorded after the word was read (even
    // a press and release within the same tick) survives the clear and is seen by the next query.
    if (released && consume)
        state.event.compare_exchange_strong(event, 0, std::memory_order_relaxed);
    return released;
}

bool KeyIsDown(uint32_t key)
{
    return StateIsDown(KeyStateTable[key]);
}

bool KeyJustReleased(uint32_t key, bool consume)
{
    return StateJustReleased(KeyStateTable[key], consume);
}

void ClearKeyState(uint32_t key, uint64_t event)
{
    KeyStateTable[key].event.compare_exchange_strong(event, 0, std::memory_order_relaxed);
}

bool MenuSwitchPressed()
{
    return StateJustReleased(*MenuKeyStatesInForce.menu, true);
}

void ReadMenuButtons(bool* bSelect, bool* bBack, bool* bUp, bool* bDown)
{
    const MenuKeyStates& keys = MenuKeyStatesInForce;
    *bSelect = StateIsDown(*keys.select);
    // Short-circuit on purpose: the menu switch's release is only examined, and consumed, when
    // the first back key is up.
    *bBack = StateIsDown(*keys.back[0]) || MenuSwitchPressed() || StateIsDown(*keys.back[1]);
    *bUp = StateIsDown(*keys.up);
    *bDown = StateIsDown(*keys.down);
}
