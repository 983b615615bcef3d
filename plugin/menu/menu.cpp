#include "menu/menu.h"

#include "host/operations.h"
#include "host/script.h"
#include "input/keyboard.h"
#include "menu/draw.h"

constexpr uint32_t OpenPhaseMs = 150;   // drawn before the first button read, and after Up or Down
constexpr uint32_t ActionPhaseMs = 200; // drawn after an action before the next read

// Where the lines of a menu go, in pixels of a 720-line screen. A line's margin is the space
// above and below its text inside its rectangle; text offsets are from the line's left edge.
// The doubles are the quantities formed per line in double precision (see SelectedLineOf).
// clang-format off
constexpr float  LineLeft             = 0;  // every line starts at the screen's left edge
constexpr float  CaptionTop           = 18;
constexpr float  CaptionMargin        = 15;
constexpr float  CaptionTextLeft      = 5;
constexpr double FirstLineTop         = 60; // line i, not selected: FirstLineTop + LineSpacing * i
constexpr double LineSpacing          = 36;
constexpr float  LineMargin           = 9;
constexpr float  LineTextLeft         = 9;
constexpr double FirstSelectedLineTop = 56; // 4 above the same line not selected
constexpr float  SelectedLineMargin   = 11;
constexpr float  SelectedLineTextLeft = 7;  // 2 left of an ordinary line's text
constexpr double SelectedLineWiderBy  = 1;
// clang-format on

static void DrawOrdinaryLine(const MenuDefinition& menu, int32_t i)
{
    DrawMenuLine(menu.labels[i], menu.lineWidth, LineMargin, static_cast<float>(FirstLineTop + LineSpacing * i), LineLeft,
                 LineTextLeft, false, false);
}

// The selected line's top and width. The tops and the selected width are formed in double and
// handed over as float. Every one of them is a whole number far below 2^24, so the float is
// exact and the host gets the same bits either way; only inside DrawMenuLine, where the values
// are fractions, would widening change them. Formed when the selection may have changed, not
// in every frame (measured with make bench).
struct SelectedLine {
    float top;
    float width;
};
static SelectedLine SelectedLineOf(const MenuDefinition& menu)
{
    return {static_cast<float>(FirstSelectedLineTop + LineSpacing * *menu.selection),
            static_cast<float>(menu.lineWidth + SelectedLineWiderBy)};
}

static void DrawMenuFrame(const MenuDefinition& menu, const SelectedLine& selectedLine)
{
    DrawMenuLine(menu.caption, menu.lineWidth, CaptionMargin, CaptionTop, LineLeft, CaptionTextLeft, false, true);
    const int32_t selected = *menu.selection;
    // The lines before the selected one and those after it, in order: no line compared with
    // the selection on the way.
    for (int32_t i = 0; i < selected; ++i)
        DrawOrdinaryLine(menu, i);
    for (int32_t i = selected + 1; i < menu.lineCount; ++i)
        DrawOrdinaryLine(menu, i);
    // Issued last so that it is drawn over its neighbours: it reaches 4 pixels higher.
    DrawMenuLine(menu.labels[selected], selectedLine.width, SelectedLineMargin, selectedLine.top, LineLeft,
                 SelectedLineTextLeft, true, false);
}

void RunMenu(const MenuDefinition& menu)
{
    uint32_t     waitTime = OpenPhaseMs;
    SelectedLine selectedLine = SelectedLineOf(menu);
    for (;;) {
        // A phase draws at least one frame and lasts until waitTime has passed since it began,
        // measured as a difference so that a phase crossing the tick-count wrap keeps its length.
        // An idle menu's phase (waitTime 0) is that one frame, and needs no clock.
        const uint32_t phaseStart = waitTime == 0 ? 0 : GetTickCount();
        do {
            DrawMenuFrame(menu, selectedLine);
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
        if (waitTime != 0) // the selection moved, or an action ran, which may have moved it
            selectedLine = SelectedLineOf(menu);
    }
}

void MenuBeep()
{
    PlayFrontendSound(-1, "NAV_UP_DOWN", "HUD_FRONTEND_DEFAULT_SOUNDSET", 0);
}
