// Key windows, the menu switch and the menu buttons, seen through what the menus do with them.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/support/plugin_fixture.h"

class KeysTest : public PluginTest {
protected:
    // A key event that happened ms ago, recorded at that tick count.
    static void EventAgo(uint32_t key, bool release, uint32_t ms)
    {
        const uint32_t now = SimTime();
        SimSetTime(now - ms);
        SimKey(key, release);
        SimSetTime(now);
    }

    // The helicopter menu, idle on line 0 and reading its buttons every frame.
    static void IdleHelicopterMenu()
    {
        OpenHelicopterMenu();
        SimRunFor(150);
    }

    static int SelectedLine()
    {
        const std::string screen = Screen();
        const char* const lines[] = {"警用", "蛮牛", "用绳索", "驾驶员", "运兵"};
        const size_t      open = screen.find('>');
        for (int i = 0; i < 5; ++i)
            if (open != std::string::npos && screen.compare(open + 1, std::strlen(lines[i]), lines[i]) == 0)
                return i;
        return -1;
    }
};

TEST_F(KeysTest, PressReadsAsDownForLessThanFiveSecondsReleaseAtOnceUp)
{
    struct Case {
        const char* what;
        uint32_t    pressAgo;
        bool        released;
        int         lineAfterRead;
    } cases[] = {
        {"press just now", 0, false, 1},
        {"press 4999 ms ago", 4999, false, 1},
        {"press 5000 ms ago", 5000, false, 0},
        {"press then release", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        IdleHelicopterMenu();
        EventAgo(SimKeyNumpad2, false, c.pressAgo);
        if (c.released)
            Release(SimKeyNumpad2);
        SimRunFrame();
        EXPECT_EQ(c.lineAfterRead, SelectedLine()) << Screen();
    }
}

TEST_F(KeysTest, RepeatedPressesKeepAKeyDownUntilFiveSecondsAfterTheLast)
{
    IdleHelicopterMenu();
    Press(SimKeyNumpad2);
    SimRunFor(4000);
    const uint32_t repeatTime = SimTime();
    Press(SimKeyNumpad2); // a repeat, as the window delivers while the key is held
    const size_t mark = Mark();
    SimRunFor(6000);
    // Down moves once per 150 ms phase until 5000 ms after the repeat, then the key reads as up.
    const std::vector<const SimCall*> beeps = CallsNamed("PlayFrontendSound", mark);
    ASSERT_GE(beeps.size(), 30u);
    const uint32_t lastMove = beeps.back()->time - repeatTime;
    EXPECT_LT(lastMove, 5000u);
    EXPECT_GE(lastMove + 150, 5000u);
}

TEST_F(KeysTest, ReleaseOpensTheMenuOnlyWithinItsWindow)
{
    struct Case {
        uint32_t ago;
        int32_t  releaseFlag;
        bool     opens;
    } cases[] = {
        {0, 1, true}, {99, 1, true}, {100, 1, false}, {50, -1, true}, {50, 2, true}, {50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("release " + std::to_string(c.ago) + " ms ago with flag " + std::to_string(c.releaseFlag));
        Restart();
        SimRunFrame();
        const uint32_t now = SimTime();
        SimSetTime(now - c.ago);
        SimKeyRaw(SimKeyF10, c.releaseFlag);
        SimSetTime(now);
        SimRunFrame();
        EXPECT_EQ(c.opens ? "[自动直升机Mod] >开<" : "", Screen());
    }
}

TEST_F(KeysTest, CodesBeyondTheTableAreIgnored)
{
    SimRunFrame();
    for (uint32_t key : {254u, 255u, 256u + SimKeyF10, 0xFFFFFFFFu, 0x80000000u + SimKeyF10})
        SimKey(key, false), SimKey(key, true);
    SimRunFrames(2);
    EXPECT_EQ("", Screen());
    EXPECT_EQ(0, Beeps());
}

TEST_F(KeysTest, ClosingWithF10ConsumesTheReleaseSoTheMenuStaysClosed)
{
    OpenMainMenu();
    SimRunFor(150 - FrameMs);
    Tap(SimKeyF10);
    SimRunFrame();   // the menu reads Back and closes
    SimRunFrames(5); // the main loop polls F10 again within the release window
    EXPECT_EQ("", Screen());
    EXPECT_EQ(2, Beeps());
}

TEST_F(KeysTest, NumpadZeroHeldLeavesF10UnexaminedAndStillReportable)
{
    OpenMainMenu();
    SimRunFor(150 - FrameMs);
    Press(SimKeyNumpad0);
    Tap(SimKeyF10);
    SimRunFrame(); // Back from Numpad 0: closes without looking at F10
    Release(SimKeyNumpad0);
    SimRunFrame(); // 10 ms later the main loop finds the F10 release and opens the menu again
    EXPECT_EQ("[自动直升机Mod] >开<", Screen());
    EXPECT_EQ(3, Beeps()); // open, close, open
}

// [SECTION] Events that arrive while a query runs

// The host can run the test's function inside the plugin's next clock read. A query reads the
// clock between reading a key's record and acting on it, so an event fired there arrives
// while the query runs: the moment in which the window thread and the script meet.

TEST_F(KeysTest, AnF10TapDuringTheQueryThatConsumesTheLastOneSurvives)
{
    OpenMainMenu();
    SimRunFor(150); // idle: the menu reads its buttons every frame
    Tap(SimKeyF10);
    // No other key holds an event and an idle phase needs no clock, so the frame's first clock
    // read is the one inside the F10 check. The second tap falls in the same tick as the first:
    // only the event's own number tells the record apart from the one the query read.
    SimOnNextClockRead([] { Tap(SimKeyF10); });
    SimRunFrame(); // Back: the first tap closes the menu...
    EXPECT_EQ("", Screen());
    SimRunFrame(); // ...and the second opens it again
    EXPECT_EQ("[自动直升机Mod] >开<", Screen());
    EXPECT_EQ(3, Beeps());
}

TEST_F(KeysTest, AQueryAnswersFromOneWholeEvent)
{
    // The record holds an event older than its window; an event of the other kind arrives
    // while the query runs. Its fresh time must not lend the old event's kind a new life.
    struct Case {
        const char* what;
        uint32_t    key;
        bool        oldEventIsRelease;
        bool        inHelicopterMenu; // the query is the menu's button read, else the main loop's F10 check
    } cases[] = {
        {"F10 released long ago, pressed during the check", SimKeyF10, true, false},
        {"Numpad 2 pressed long ago, released during the button read", SimKeyNumpad2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (c.inHelicopterMenu)
            IdleHelicopterMenu();
        else
            SimRunFrame();
        const std::string screen = Screen();
        EventAgo(c.key, c.oldEventIsRelease, 6000);
        const size_t mark = Mark();
        SimOnNextClockRead([&c] { SimKey(c.key, !c.oldEventIsRelease); });
        SimRunFrames(3);
        EXPECT_EQ(0, Beeps(mark));
        EXPECT_EQ(screen, Screen());
    }
}

// [SECTION] The tick-count wrap

class KeysWrapTest : public KeysTest {};

TEST_F(KeysWrapTest, KeysNeverPressedStayUpAcrossTheWrap)
{
    SimSetMarker(100, 200, 30);
    SimSetTime(0u - 2000);
    IdleHelicopterMenu();
    const size_t mark = Mark();
    SimRunFor(8000); // crosses 2^32
    EXPECT_EQ(0, Beeps(mark)) << "a key with no event read as pressed";
    EXPECT_TRUE(CallsNamed("CreateVehicle", mark).empty());
    EXPECT_EQ(0, SelectedLine());
}

TEST_F(KeysWrapTest, OldReleaseDoesNotReadAsFreshAfterTheWrap)
{
    SimSetTime(0u - 1000000);
    SimRunFrame();
    Tap(SimKeyF10);
    SimSetTime(0u - 1000); // the release is never polled within its window...
    const size_t mark = Mark();
    SimRunFor(3000); // ...and must not come back to life after the wrap
    EXPECT_EQ(0, Beeps(mark));
}

TEST_F(KeysWrapTest, EventsJustBeforeTheWrapCountAsRecent)
{
    struct Case {
        const char* what;
        uint32_t    eventAt; // tick count of the event
        uint32_t    readAt;  // tick count of the read
    } cases[] = {
        {"both before the wrap", 0u - 1000, 0u - 850},
        {"event before, read after", 0u - 60, 90},
        {"at the last tick", 0xFFFFFFFFu, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        SimSetTime(c.readAt - 1000);
        IdleHelicopterMenu();
        SimSetTime(c.eventAt);
        Press(SimKeyNumpad2);
        SimSetTime(c.readAt);
        SimRunFrame();
        EXPECT_EQ(1, SelectedLine()) << "press read as up";

        Restart();
        SimSetTime(c.readAt - 1000);
        SimRunFrame();
        SimSetTime(c.eventAt);
        Tap(SimKeyF10);
        SimSetTime(c.eventAt + 50);
        SimRunFrame();
        EXPECT_EQ("[自动直升机Mod] >开<", Screen()) << "release read as old";
    }
}

// [SECTION] Threads

TEST_F(KeysTest, CallbackOnAnotherThreadWhileTheScriptReadsKeys)
{
    // The window thread records events while the fiber reads them, opens and closes menus
    // and runs actions. Under ThreadSanitizer this is the race check of the key table; the
    // sanitizer run raises the count with AUTOHELI_THREAD_EVENTS.
    const int total = EnvCount("AUTOHELI_THREAD_EVENTS", 20000);
    SimSetMarker(10, 20, 30);
    IdleHelicopterMenu();
    std::atomic<bool> stop{false};
    std::atomic<int>  events{0};
    std::thread       window([&] {
        const uint32_t keys[] = {SimKeyNumpad2, SimKeyNumpad8, SimKeyNumpad5, SimKeyNumpad0, SimKeyF10,
                                 SimKeyBackspace, 7, 254, 300};
        for (uint32_t i = 0; !stop.load(); ++i) {
            SimKey(keys[i % 9], (i / 9) % 2 == 1);
            if (events.fetch_add(1) % 64 == 0)
                std::this_thread::yield(); // lets the frames interleave with the events
        }
    });
    while (events.load() < total)
        SimRunFrame();
    stop.store(true);
    window.join();
    std::printf("%d key events from another thread over %llu frames\n", events.load(),
                static_cast<unsigned long long>(SimFrame()));
    SimRunFrames(3);
    const std::string screen = Screen();
    if (screen.find("合力选项") != std::string::npos)
        EXPECT_NE(-1, SelectedLine()) << screen;
    else
        EXPECT_TRUE(screen.empty() || screen == "[自动直升机Mod] >开<") << screen;
}
