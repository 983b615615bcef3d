// The menu procedure: phases, buttons and their priority, wrap-around, remembered selections.
#include "tests/support/plugin_fixture.h"

const std::string MainScreen = "[自动直升机Mod] >开<";
const char* const HelicopterLines[5] = {"警用飞到标记(绳索)", "蛮牛飞到标记(绳索)", "用绳索下直升机", "驾驶员没坐稳",
                                        "运兵飞到标记(跳伞)"};

// The helicopter menu as drawn with line `selected` selected: caption, the others in order, the selected last.
static std::string HelicopterScreen(int selected)
{
    std::string screen = "[合力选项 Varnok 3318]";
    for (int i = 0; i < 5; ++i)
        if (i != selected)
            screen += std::string(" ") + HelicopterLines[i];
    return screen + " >" + HelicopterLines[selected] + "<";
}

class MenuTest : public PluginTest {
protected:
    // Times at which the beeps since mark were played, relative to `from`.
    static std::vector<uint32_t> BeepTimes(size_t mark, uint32_t from)
    {
        std::vector<uint32_t> times;
        for (const SimCall* call : CallsNamed("PlayFrontendSound", mark))
            times.push_back(call->time - from);
        return times;
    }

    // Holds the key for one read of an idle menu.
    static void PressForOneRead(uint32_t key)
    {
        Press(key);
        SimRunFrame();
        Release(key);
    }
};

TEST_F(MenuTest, SwitchBeepsThenDrawsCaptionAndSelectedLine)
{
    SimRunFrame();
    Tap(SimKeyF10);
    const std::vector<std::string> frame = RunFrame();
    ASSERT_GE(frame.size(), 47u);
    EXPECT_EQ("PlayFrontendSound(-1, \"NAV_UP_DOWN\", \"HUD_FRONTEND_DEFAULT_SOUNDSET\", 0)", frame[0]);
    EXPECT_EQ(47u, frame.size()) << "beep, two lines of 21 operations and the upkeep";
    EXPECT_EQ(MainScreen, Screen());
}

TEST_F(MenuTest, OpenMenuDrawsForItsFullPhaseBeforeReadingButtons)
{
    SimRunFrame();
    Tap(SimKeyF10);
    const uint32_t opened = SimTime();
    Press(SimKeyNumpad5); // held from the start: read only when the phase ends
    const size_t mark = Mark();
    for (int frame = 0; frame < 15; ++frame) {
        SimRunFrame();
        EXPECT_EQ(MainScreen, Screen()) << "frame " << frame;
    }
    SimRunFrame();
    EXPECT_EQ(HelicopterScreen(0), Screen());
    EXPECT_EQ((std::vector<uint32_t>{0, 150}), BeepTimes(mark, opened));
}

TEST_F(MenuTest, UpOrDownInTheOneLineMenuBeepsKeepsTheLineAndStartsAPhase)
{
    for (uint32_t key : {SimKeyNumpad8, SimKeyNumpad2}) {
        Restart();
        OpenMainMenu();
        SimRunFor(150 - FrameMs);
        const uint32_t read = SimTime();
        const size_t   mark = Mark();
        Press(key);
        SimRunFor(400);
        EXPECT_EQ(MainScreen, Screen());
        // Held: read again at the end of each 150 ms phase.
        EXPECT_EQ((std::vector<uint32_t>{0, 150, 300}), BeepTimes(mark, read));
    }
}

TEST_F(MenuTest, ButtonPriority)
{
    struct Case {
        std::vector<uint32_t> held;
        std::string           screenAfter; // from the helicopter menu on line 0
    } cases[] = {
        {{SimKeyNumpad5, SimKeyNumpad0}, HelicopterScreen(0)}, // Select beats Back: the action ran, still open
        {{SimKeyNumpad5, SimKeyNumpad8}, HelicopterScreen(0)}, // Select beats Up
        {{SimKeyNumpad0, SimKeyNumpad8}, MainScreen},          // Back beats Up
        {{SimKeyBackspace, SimKeyNumpad2}, MainScreen},        // Backspace is Back too
        {{SimKeyNumpad8, SimKeyNumpad2}, HelicopterScreen(4)}, // Up beats Down
        {{SimKeyNumpad2}, HelicopterScreen(1)},
    };
    for (const Case& c : cases) {
        Restart();
        SimSetMarker(10, 20, 30);
        OpenHelicopterMenu();
        SimRunFor(150);
        const size_t mark = Mark();
        for (uint32_t key : c.held)
            Press(key);
        SimRunFrame();
        for (uint32_t key : c.held)
            Release(key);
        EXPECT_EQ(c.screenAfter, Screen());
        const bool selected = c.held[0] == SimKeyNumpad5;
        EXPECT_EQ(selected ? 1u : 0u, CallsNamed("CreateVehicle", mark).size());
    }
}

TEST_F(MenuTest, F10ClosesOneLevelAsBack)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    Tap(SimKeyF10);
    SimRunFrame();
    EXPECT_EQ(MainScreen, Screen());
    SimRunFor(200);
    Tap(SimKeyF10);
    SimRunFrame();
    SimRunFrames(3);
    EXPECT_EQ("", Screen());
}

TEST_F(MenuTest, SelectionWrapsBothWays)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad8);
    EXPECT_EQ(HelicopterScreen(4), Screen());
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2);
    EXPECT_EQ(HelicopterScreen(0), Screen());
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2);
    EXPECT_EQ(HelicopterScreen(1), Screen());
}

TEST_F(MenuTest, LineGeometryFollowsTheSelection)
{
    // Unselected tops 60 + 36 i; the selected line 4 pixels higher, 1 wider, text 2 further left.
    // On 720 lines the layout's pixels are the screen's.
    SimWorldState().screenWidth = 1000;
    SimWorldState().screenHeight = 720;
    OpenHelicopterMenu();
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2);
    const std::vector<SimRect>& rects = SimWorldState().rects;
    ASSERT_EQ(6u, rects.size());
    const float tops[] = {18, 60, 132, 168, 204, 92}; // caption, lines 0 2 3 4, selected 1
    const float widths[] = {250, 250, 250, 250, 250, 251};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(tops[i] / 720 + 0.00278f, rects[i].centreY - rects[i].height / 2, 1e-6) << "rectangle " << i;
        EXPECT_FLOAT_EQ(widths[i] / 1000, rects[i].width) << "rectangle " << i;
    }
    const std::vector<SimText>& texts = SimWorldState().texts;
    EXPECT_FLOAT_EQ(0.005f, texts[0].x);
    EXPECT_FLOAT_EQ(0.009f, texts[1].x);
    EXPECT_FLOAT_EQ(0.007f, texts[5].x);
}

TEST_F(MenuTest, BackToTheMainMenuDrawsItForTheActionPhase)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    const uint32_t back = SimTime();
    const size_t   mark = Mark();
    Press(SimKeyNumpad0); // held: closes the helicopter menu, then the main menu when its phase ends
    SimRunFor(300);
    Release(SimKeyNumpad0);
    EXPECT_EQ((std::vector<uint32_t>{0, 200}), BeepTimes(mark, back));
    EXPECT_EQ("", Screen());
}

TEST_F(MenuTest, SelectStillHeldIsReadAgainByTheHelicopterMenu)
{
    SimSetMarker(10, 20, 30);
    OpenMainMenu();
    SimRunFor(150 - FrameMs);
    const uint32_t opened = SimTime();
    Press(SimKeyNumpad5);
    SimRunFor(160);
    Release(SimKeyNumpad5);
    const std::vector<const SimCall*> created = CallsNamed("CreateVehicle");
    ASSERT_EQ(1u, created.size()) << "the remembered line 0 runs once the helicopter menu has drawn 150 ms";
    EXPECT_EQ(150u, created[0]->time - opened);
}

TEST_F(MenuTest, PressWithinAPhaseIsNotSeen)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2); // starts a 150 ms phase
    SimRunFor(50);
    Tap(SimKeyNumpad2);
    Press(SimKeyNumpad8);
    SimRunFor(50);
    Release(SimKeyNumpad8);
    SimRunFor(100);
    EXPECT_EQ(HelicopterScreen(1), Screen());
}

TEST_F(MenuTest, SelectionsAreRememberedAcrossClosing)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2);
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad2);
    SimRunFor(150);
    PressForOneRead(SimKeyNumpad0); // back to the main menu
    SimRunFor(200);
    PressForOneRead(SimKeyNumpad0); // and out
    SimRunFrames(5);
    ASSERT_EQ("", Screen());
    OpenHelicopterMenu();
    EXPECT_EQ(HelicopterScreen(2), Screen());
}

TEST_F(MenuTest, PhaseKeepsItsLengthAcrossTheTickCountWrap)
{
    struct Case {
        const char* what;
        uint32_t    openedAt;
    } cases[] = {{"deadline just past 2^32", 0u - 50}, {"started on the last tick", 0xFFFFFFFFu}, {"ordinary", 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        SimSetTime(c.openedAt - FrameMs);
        SimRunFrame();
        Tap(SimKeyF10);
        const size_t mark = Mark();
        Press(SimKeyNumpad2);
        SimRunFor(400);
        EXPECT_EQ((std::vector<uint32_t>{0, 150, 300}), BeepTimes(mark, c.openedAt));
    }
}
