#include "entry/entry.h"

#include "entry/main_menu.h"
#include "host/hook_library.h"
#include "host/script.h"
#include "input/keyboard.h"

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
