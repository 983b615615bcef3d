// The plugin's spine: the DLL entry point, the script function and its endless frame loop.
#pragma once

#include "host/operations.h"
#include "platform.h"

// Registers the script and the keyboard callback on process attach, withdraws both on detach
// in the same order, and answers TRUE for every reason.
extern "C" BOOL APIENTRY DllMain(HINSTANCE module, DWORD reason, void* reserved);

void ScriptEntry();  // run by the hook library on its script fiber; never returns
void MainLoop();     // one pass per frame: menu switch, upkeep, yield
void Wait(DWORD ms); // the only way the script yields to the host

// Holds the script while the player's character is dead or the player is being arrested.
// Both handles are asked afresh on every pass: the host may swap the player's character
// while we hold. The arrest is only asked about for a living character. Inline: it runs in
// every frame, inside the loops of the main loop and the menus.
inline void PerFrameUpkeep()
{
    while (IsEntityDead(GetPlayerCharacter()) || IsPlayerBeingArrested(GetPlayerIndex(), 1))
        Wait(0);
}
