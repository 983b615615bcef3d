#include "entry/entry.h"

#include "entry/main_menu.h"
#include "host/hook_library.h"
#include "host/script.h"
#include "input/keyboard.h"
#include "input/settings_file.h"
#include "log/log.h"
#include "platform/plugin_files.h"

// The handle the loader gave the entry point: the plugin file's own, beside which its settings
// and its log are. Only kept here; the files are found at script start.
static HINSTANCE PluginModule = nullptr;

extern "C" BOOL APIENTRY DllMain(HINSTANCE module, DWORD reason, void* reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        PluginModule = module;
        scriptRegister(module, ScriptEntry);
        keyboardHandlerRegister(OnKeyboardEvent);
    } else if (reason == DLL_PROCESS_DETACH) {
        scriptUnregister(ScriptEntry);
        keyboardHandlerUnregister(OnKeyboardEvent);
        ClosePluginLog();
    }
    return TRUE;
}

// The files are read and written here, on the script's fiber, and never in the entry point,
// which runs under the loader's lock.
void ScriptEntry()
{
    FindPluginFolder(PluginModule);
    LoadKeySettings();
    StartLog(LogSettingsInForce);
    LogKeySettings();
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
