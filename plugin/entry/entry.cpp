#include "entry/entry.h"

#include "host/hook_library.h"
#include "host/operations.h"
#include "input/keyboard.h"
#include "menu/menu.h"

extern "C" BOOL APIENTRY DllMain(HINSTANCE module, DWORD reason, void* reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        scriptRegister(module, ScriptEntry);
        keyboardHandlerRegister(OnKeyboardEvent);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(ScriptEntry);
        keyboardHandlerUnregister(OnKeyboardEvent);
    }
    return TRUE;
}

void ScriptEntry()
{
    MainLoop();
}

void MainLoop()
{
    ResetMenuState();
    for (;;) {
        CheckMenuSwitch();
        PerFrameUpkeep();
        Wait(0);
    }
}

void PerFrameUpkeep()
{
    // Both handles are asked afresh on every pass: the host may swap the player's character
    // while we hold. The arrest is only asked about for a living character.
    for (;;) {
        if (IsEntityDead(GetPlayerCharacter())) {
            Wait(0);
            continue;
        }
        if (IsPlayerBeingArrested(GetPlayerIndex(), 1)) {
            Wait(0);
            continue;
        }
        return;
    }
}

void Wait(DWORD ms)
{
    scriptWait(ms);
}
