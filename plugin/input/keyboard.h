// Key states fed by the hook library's keyboard callback and read by the script.
// The callback runs on the game window's thread, the queries on the script fiber.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform.h"

constexpr uint32_t KeyTableSize = 255;       // virtual-key codes 0..254
constexpr uint32_t KeyDownWindowMs = 5000;   // a press without a further event reads as down this long
constexpr uint32_t KeyReleaseWindowMs = 100; // a release reads as just released this long

constexpr uint32_t KeyBackspace = 8; // Back
constexpr uint32_t KeyNumpad0 = 96;  // Back
constexpr uint32_t KeyNumpad2 = 98;  // Down
constexpr uint32_t KeyNumpad5 = 101; // Select
constexpr uint32_t KeyNumpad8 = 104; // Up
constexpr uint32_t KeyF10 = 121;     // menu switch; also Back

// The menu's keys. The ones in force are set once at script start, on the fiber, before any
// query, and read only there: the keyboard callback records every key alike and never looks.
struct MenuKeys {
    uint32_t menu; // the menu switch; also Back
    uint32_t up;
    uint32_t down;
    uint32_t select;
    uint32_t back[2]; // back[1] is 0 when there is one back key
};
constexpr MenuKeys DefaultMenuKeys = {KeyF10, KeyNumpad8, KeyNumpad2, KeyNumpad5, {KeyNumpad0, KeyBackspace}};
// Constant-initialised: the Microsoft-ABI DLL runs no static constructors.
extern MenuKeys MenuKeysInForce;

// One key's most recent event as one 64-bit word, so that the window thread records it with
// one store and a query reads it with one load: no reader ever sees the time of one event
// with the kind of another. The event's number tells two events of the same kind in the same
// tick apart, so that consuming a release can tell whether the word still holds the event it
// read. A word of zero holds no event.
//   bit   0      a release (the delivered release flag was nonzero), clear for a press
//   bit   1      the word holds an event
//   bits  2..31  the event's number, counting up and wrapping
//   bits 32..63  tick count when the event was recorded
struct KeyState {
    std::atomic<uint64_t> event;
};
constexpr uint64_t KeyEventPress = 0;
constexpr uint64_t KeyEventRelease = 1;
constexpr uint64_t KeyEventStored = 2;
constexpr uint64_t KeyEventKind = KeyEventStored | KeyEventRelease;
static_assert(sizeof(KeyState) == 8, "one word per key");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the keyboard callback must never block");

extern KeyState KeyStateTable[KeyTableSize];

// The keys in force as their records in the table, which the menu reads every frame: a load
// of the record's address rather than its code and the table's, and no test for a second back
// key, which is a record no key ever writes when there is none (measured with make bench).
struct MenuKeyStates {
    KeyState* menu;
    KeyState* up;
    KeyState* down;
    KeyState* select;
    KeyState* back[2];
};
extern MenuKeyStates MenuKeyStatesInForce;
void PutMenuKeysInForce(const MenuKeys& keys); // MenuKeysInForce and their records

// The queries ask only about keys of the table: the keys in force, which reading autoheli.ini
// keeps in 1..254. A bound test on a key read from memory would add 2 % to the idle frame
// (measured with make bench); the callback, fed by the host, keeps its test.
void OnKeyboardEvent(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt, int wasDownBefore,
                     int releaseFlag);            // registered with the hook library; records the event
bool KeyIsDown(uint32_t key);                     // last event a press, less than 5000 ms ago
bool KeyJustReleased(uint32_t key, bool consume); // last event a release, less than 100 ms ago
void ClearKeyState(uint32_t key, uint64_t event); // forget the key's event, if it is still this one
bool MenuSwitchPressed();                         // the menu switch just released; consumes the release
void ReadMenuButtons(bool* bSelect, bool* bBack, bool* bUp, bool* bDown); // writes all four
