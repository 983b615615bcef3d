#include "menu/menu.h"

#include "entry/entry.h"
#include "helicopter/helicopter.h"
#include "host/operations.h"
#include "input/keyboard.h"

const char* const MainMenuLines[1] = {"开"};

// Outlives every call of RunMainMenu; only ResetMenuState sets it back.
int32_t MainMenuSelection = 0;

constexpr uint32_t OpenPhaseMs = 150;   // drawn before the first button read, and after Up or Down
constexpr uint32_t ActionPhaseMs = 200; // drawn after an action before the next read

static void DrawMenuFrame(const MenuDefinition& menu)
{
    DrawMenuLine(menu.caption, menu.lineWidth, 15, 18, 0, 5, false, true);
    const int32_t selected = *menu.selection;
    for (int32_t i = 0; i < menu.lineCount; ++i) {
        if (i == selected)
            continue;
        DrawMenuLine(menu.labels[i], menu.lineWidth, 9, static_cast<float>(60 + 36.0 * i), 0, 9, false, false);
    }
    // Issued last so that it is drawn over its neighbours: it reaches 4 pixels higher.
    DrawMenuLine(menu.labels[selected], static_cast<float>(menu.lineWidth + 1.0), 11,
                 static_cast<float>(56 + 36.0 * selected), 0, 7, true, false);
}

void RunMenu(const MenuDefinition& menu)
{
    uint32_t waitTime = OpenPhaseMs;
    for (;;) {
        // A phase draws at least one frame and lasts until waitTime has passed since it began,
        // measured as a difference so that a phase crossing the tick-count wrap keeps its length.
        // An idle menu's phase (waitTime 0) is that one frame, and needs no clock.
        const uint32_t phaseStart = waitTime == 0 ? 0 : GetTickCount();
        do {
            DrawMenuFrame(menu);
            PerFrameUpkeep();
            Wait(0);
        } while (waitTime != 0 && GetTickCount() - phaseStart < waitTime);
        waitTime = 0;

        bool bSelect, bBack, bUp, bDown;
        ReadMenuButtons(&bSelect, &bBack, &bUp, &bDown);
        int32_t& selection = *menu.selection;
        if (bSelect) {
            MenuBeep();
            menu.action(selection);
            waitTime = ActionPhaseMs;
        } else if (bBack || MenuSwitchPressed()) {
            MenuBeep();
            return;
        } else if (bUp) {
            MenuBeep();
            if (selection == 0)
                selection = menu.lineCount;
            --selection;
            waitTime = OpenPhaseMs;
        } else if (bDown) {
            MenuBeep();
            ++selection;
            if (selection == menu.lineCount)
                selection = 0;
            waitTime = OpenPhaseMs;
        }
    }
}

static void MainMenuAction(int32_t line)
{
    if (line == 0)
        RunHelicopterMenu();
}

void RunMainMenu()
{
    const MenuDefinition menu = {"自动直升机Mod", 250, 1, MainMenuLines, &MainMenuSelection, MainMenuAction};
    RunMenu(menu);
}

void ResetMenuState()
{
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

void MenuBeep()
{
    PlayFrontendSound(-1, "NAV_UP_DOWN", "HUD_FRONTEND_DEFAULT_SOUNDSET", 0);
}
