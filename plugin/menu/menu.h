// The menu procedure shared by every menu: drawing, timing, navigation, selection and sound.
#pragma once

#include <cstdint>

// What one menu hands to RunMenu.
struct MenuDefinition {
    const char*        caption;
    float              lineWidth; // pixels
    int32_t            lineCount; // at least 1
    const char* const* labels;    // each line's text as drawn
    int32_t*           selection; // remembered across openings, 0..lineCount-1
    void (*action)(int32_t line); // runs inside the menu when Select is read
};

void RunMenu(const MenuDefinition& menu); // blocks on the script fiber; returns on Back
void MenuBeep();                          // the navigation sound of every handled button
