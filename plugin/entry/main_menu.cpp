/*
 * Checks the menu switch on each pass of MainLoop and, when it was pressed, runs a one-line menu
 * whose action starts the helicopter menu.
 */
#include "entry/main_menu.h"

#include "helicopter/helicopter.h"
#include "input/keyboard.h"
#include "menu/menu.h"

// By language (log/language.h).
constexpr const char* MainMenuCaptions[LanguageCount] = {"自动直升机Mod", "Auto Helicopter Mod"};
const char* const     MainMenuLines[LanguageCount][1] = {{"开"}, {"Open"}};

// Outlives every call of RunMainMenu; only ResetMenuState sets it back.
int32_t MainMenuSelection = 0;

static void MainMenuAction(int32_t line)
{
    if (line == 0)
        RunHelicopterMenu();
}

void RunMainMenu()
{
    // Built anew on each call, so caption and lines follow PlayerLanguage as it stands at opening.
    const MenuDefinition menu = {
        MainMenuCaptions[PlayerLanguage], 250, 1, MainMenuLines[PlayerLanguage], &MainMenuSelection, MainMenuAction};
    RunMenu(menu);
}

void ResetMenuState()
{
    // Globals keep their values if ScriptEntry runs again, hence the explicit zeroing.
    MainMenuSelection = 0;
    HelicopterMenuSelection = 0;
}

void CheckMenuSwitch()
{
    if (MenuSwitchPressed()) {
        MenuBeep();
        RunMainMenu();
    }
}
