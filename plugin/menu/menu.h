// The menu procedure shared by every menu, the main menu, and the menus' hooks in the main loop.
#pragma once

#include <cstdint>

#include "menu/draw.h"

// What one menu hands to RunMenu.
struct MenuDefinition {
    const char*        caption;
    float              lineWidth; // pixels
    int32_t            lineCount; // at least 1
    const char* const* labels;    // each line's text as drawn
    int32_t*           selection; // remembered across openings, 0..lineCount-1
    void (*action)(int32_t line); // runs inside the menu when Select is read
};

extern const char* const MainMenuLines[1];
extern int32_t           MainMenuSelection;

void RunMenu(const MenuDefinition& menu); // blocks on the script fiber; returns on Back
void RunMainMenu();
void ResetMenuState();  // every menu opens on its first line after a script start
void CheckMenuSwitch(); // opens the main menu when F10 was just released
void MenuBeep();
