// Key states fed by the hook library's keyboard callback and read by the script.
// The callback runs on the game window's thread, the queries on the script fiber.
#pragma once

#include <atomic>
#include <cstddef>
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

// One key's most recent event. Each field is its own 32-bit atomic: two threads share the
// table without a lock, and a reader may see one field new and another old for the length of
// one query, which the next query puts right.
struct KeyState {
    std::atomic<uint32_t> time;        // tick count when the event was recorded
    std::atomic<int32_t>  releaseFlag; // as delivered; nonzero means a release
    std::atomic<uint32_t> recorded;    // nonzero once an event is held; a zero record means "no event"
};
static_assert(sizeof(KeyState) == 12 && offsetof(KeyState, releaseFlag) == 4 && offsetof(KeyState, recorded) == 8);
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the keyboard callback must never block");

extern KeyState KeyStateTable[KeyTableSize];

void OnKeyboardEvent(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt, int wasDownBefore,
                     int releaseFlag);            // registered with the hook library; records the event
bool KeyIsDown(uint32_t key);                     // last event a press, less than 5000 ms ago
bool KeyJustReleased(uint32_t key, bool consume); // last event a release, less than 100 ms ago
void ClearKeyState(uint32_t key);                 // forget the key's event
bool MenuSwitchPressed();                         // F10 just released; consumes the release
void ReadMenuButtons(bool* bSelect, bool* bBack, bool* bUp, bool* bDown); // writes all four
