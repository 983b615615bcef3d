// The script's own turns on the host's fiber: its one way to yield, and the hold that every
// frame passes through before it yields.
#pragma once

#include "host/hook_library.h"
#include "host/operations.h"
#include "log/log.h"

// The only way the script yields to the host; every caller passes 0, which resumes it in the
// next frame.
inline void Wait(DWORD ms)
{
    scriptWait(ms);
}

// Holds the script while the player's character is dead or the player is being arrested, and
// logs when it starts and stops holding.
// Both handles are asked afresh on every pass: the host may swap the player's character
// while we hold. The arrest is only asked about for a living character. Inline: it runs in
// every frame, inside the loops of the main loop and the menus.
inline void PerFrameUpkeep()
{
    bool held = false;
    for (;;) {
        const bool dead = IsEntityDead(GetPlayerCharacter());
        if (!dead && !IsPlayerBeingArrested(GetPlayerIndex(), 1))
            break;
        if (!held)
            LogHold(dead); // once a hold, and once when it ends: the log says why nothing answers
        held = true;
        Wait(0);
    }
    if (held)
        LogHoldEnded();
}
