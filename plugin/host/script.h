// The script's own turns on the host's fiber: its one way to yield, and the upkeep that every
// frame passes through before it yields.
#pragma once

#include "host/hook_library.h"
#include "host/operations.h"
#include "input/settings_file.h"
#include "log/log.h"

// The only way the script yields to the host; every caller passes 0, which resumes it in the
// next frame.
inline void Wait(DWORD ms)
{
    scriptWait(ms);
}

// Whether the player's character is dead (*dead) or the player is being arrested. Both handles
// are asked afresh on every pass: the host may swap the player's character while we hold. The
// arrest is only asked about for a living character.
inline bool PlayerHeld(bool* dead)
{
    *dead = IsEntityDead(GetPlayerCharacter());
    return *dead || IsPlayerBeingArrested(GetPlayerIndex(), 1);
}

// Out of line, as a frame seldom holds: logs the hold, yields a frame at a time while the
// player stays held, asking again each time, and logs its end.
[[gnu::cold, gnu::noinline]] void HoldWhilePlayerHeld(bool dead);

// Puts a save of autoheli.ini in force within a second, whichever setting changed; then holds
// the script while the player's character is dead or the player is being arrested, and logs
// when it starts and stops holding. Inline: it runs in every frame, inside the loops of the
// main loop and the menus, where the first questions alone cost less than a call (measured
// with make bench).
inline void PerFrameUpkeep()
{
    WatchSettingsFile();
    bool dead;
    if (__builtin_expect(PlayerHeld(&dead), 0))
        HoldWhilePlayerHeld(dead);
}
