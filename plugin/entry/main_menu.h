// The main menu and the menus' hooks in the main loop: the menu switch that opens it, and the
// reset of every menu's remembered line at script start.
#pragma once

#include <cstdint>

#include "log/language.h"

extern const char* const MainMenuLines[LanguageCount][1];
extern int32_t           MainMenuSelection;

void RunMainMenu();     // its one line "开" ("Open") opens the helicopter menu
void ResetMenuState();  // every menu opens on its first line after a script start
void CheckMenuSwitch(); // opens the main menu when F10 was just released
