// The plugin's spine: the DLL entry point, the script function and its endless frame loop.
#pragma once

#include "platform.h"

// Registers the script and the keyboard callback on process attach, withdraws both on detach
// in the same order, and answers TRUE for every reason.
extern "C" BOOL APIENTRY DllMain(HINSTANCE module, DWORD reason, void* reserved);

void ScriptEntry(); // run by the hook library on its script fiber; never returns
void MainLoop();    // one pass per frame: menu switch, upkeep, yield
