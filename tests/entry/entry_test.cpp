// The spine: registration with the hook library, the frame loop and the dead/arrested hold.
#include <cstdio>

#include "tests/support/plugin_fixture.h"

using Strings = std::vector<std::string>;

class EntryTest : public PluginTest {};

const Strings IdleFrame = {
    "GetPlayerCharacter()",
    "IsEntityDead(257)",
    "GetPlayerIndex()",
    "IsPlayerBeingArrested(1, 1)",
};

TEST_F(EntryTest, AttachRegistersScriptThenKeyboardHandler)
{
    EXPECT_SEQUENCE({"scriptRegister", "keyboardHandlerRegister"}, SimHookLog());
    EXPECT_EQ(1, SimRegisteredScripts());
    EXPECT_EQ(1, SimRegisteredKeyboardHandlers());
}

TEST_F(EntryTest, DetachWithdrawsInTheSameOrder)
{
    SimRunFrames(3);
    SimUnloadPlugin();
    EXPECT_SEQUENCE({"scriptRegister", "keyboardHandlerRegister", "scriptUnregister", "keyboardHandlerUnregister"},
                    SimHookLog());
    EXPECT_EQ(0, SimRegisteredScripts());
    EXPECT_EQ(0, SimRegisteredKeyboardHandlers());
    EXPECT_EQ(0, SimLiveFibers());
}

TEST_F(EntryTest, ThreadReasonsDoNothingAndEveryReasonAnswersTrue)
{
    SimRunFrame();
    for (uint32_t reason : {2u, 3u})
        EXPECT_EQ(1, SimCallPluginEntry(reason)) << "reason " << reason;
    EXPECT_SEQUENCE({"scriptRegister", "keyboardHandlerRegister"}, SimHookLog());
    EXPECT_SEQUENCE(IdleFrame, RunFrame());
}

TEST_F(EntryTest, IdleFrameAsksPlayerStateOnceAndYields)
{
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_SEQUENCE(IdleFrame, RunFrame());
}

TEST_F(EntryTest, DeadCharacterHoldsWithoutAskingAboutArrest)
{
    SimRunFrame();
    SimWorldState().dead = true;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_SEQUENCE({"GetPlayerCharacter()", "IsEntityDead(257)"}, RunFrame());
    SimWorldState().dead = false;
    EXPECT_SEQUENCE(IdleFrame, RunFrame());
}

TEST_F(EntryTest, ArrestHoldsAndAsksBothHandlesAfresh)
{
    SimRunFrame();
    SimWorldState().arrested = true;
    EXPECT_SEQUENCE(IdleFrame, RunFrame());
    SimWorldState().playerCharacter = 0x300; // the host may swap the character during a hold
    SimWorldState().player = 7;
    EXPECT_SEQUENCE({"GetPlayerCharacter()", "IsEntityDead(768)", "GetPlayerIndex()", "IsPlayerBeingArrested(7, 1)"},
                    RunFrame());
    SimWorldState().arrested = false;
    // Released from the hold: the pass ends with its own yield, so the next frame is a fresh pass.
    EXPECT_SEQUENCE({"GetPlayerCharacter()", "IsEntityDead(768)", "GetPlayerIndex()", "IsPlayerBeingArrested(7, 1)"},
                    RunFrame());
    EXPECT_SEQUENCE({"GetPlayerCharacter()", "IsEntityDead(768)", "GetPlayerIndex()", "IsPlayerBeingArrested(7, 1)"},
                    RunFrame());
}

TEST_F(EntryTest, HoldDoesNotPollTheMenuSwitch)
{
    SimRunFrame();
    SimWorldState().dead = true;
    SimRunFrame();
    Tap(SimKeyF10);
    SimRunFrames(5); // 50 ms held: nothing drawn, nothing played
    EXPECT_EQ("", Screen());
    EXPECT_EQ(0, Beeps());
    SimWorldState().dead = false;
    SimRunFrame(); // the hold ends 50 ms after the release
    SimRunFrame(); // the next pass polls F10, 60 ms after, within the release window
    EXPECT_EQ("[自动直升机Mod] >开<", Screen());
}

TEST_F(EntryTest, ReleaseDuringHoldIsLostAfterItsWindow)
{
    SimRunFrame();
    SimWorldState().arrested = true;
    SimRunFrame();
    Tap(SimKeyF10);
    SimRunFrames(10);
    SimWorldState().arrested = false;
    SimRunFrames(3);
    EXPECT_EQ("", Screen());
    EXPECT_EQ(0, Beeps());
}

TEST_F(EntryTest, OpenMenuIsHeldAndResumedUnchanged)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    Press(SimKeyNumpad2);
    SimRunFrame(); // Down: line 1 selected
    Release(SimKeyNumpad2);
    const std::string before = Screen();
    ASSERT_NE(std::string::npos, before.find(">蛮牛飞到标记(绳索)<"));

    SimWorldState().dead = true;
    SimRunFrame(); // this frame's lines were drawn before its upkeep found the character dead
    const size_t mark = Mark();
    SimRunFrames(30); // 300 ms dead: no drawing, no key reads
    EXPECT_EQ("", Screen());
    for (const std::string& name : NamesSince(mark))
        EXPECT_TRUE(name == "GetPlayerCharacter" || name == "IsEntityDead") << name;
    Press(SimKeyNumpad8); // Up held while dead...
    SimRunFrames(3);
    SimWorldState().dead = false;
    SimRunFrame(); // the hold ends and the menu's frame yields
    SimRunFrame(); // ...and Up is read, since the phase's time has run out meanwhile
    Release(SimKeyNumpad8);
    EXPECT_EQ(
        "[合力选项 Varnok 3318] 蛮牛飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >警用飞到标记(绳索)<",
        Screen());
}

TEST_F(EntryTest, ReloadStartsTheScriptAfreshWithMenusOnTheirFirstLine)
{
    OpenHelicopterMenu();
    SimRunFor(150);
    Press(SimKeyNumpad2);
    SimRunFrame();
    Release(SimKeyNumpad2);
    SimUnloadPlugin();
    ASSERT_TRUE(SimLoadPlugin(PluginPath()));
    OpenHelicopterMenu();
    EXPECT_EQ(
        "[合力选项 Varnok 3318] 蛮牛飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >警用飞到标记(绳索)<",
        Screen());
}

TEST_F(EntryTest, ReloadStartsWithAnEmptyKeyTable)
{
    SimRunFrame();
    SimWorldState().dead = true;  // the release below stays unpolled
    SimRunFrame();
    Tap(SimKeyF10);
    SimUnloadPlugin();
    ASSERT_TRUE(SimLoadPlugin(PluginPath()));
    SimWorldState().dead = false;
    SimRunFrame();  // at the time of the release, which only the unloaded module's table had seen
    EXPECT_EQ("", Screen());
}

TEST_F(EntryTest, LoadRunUnloadManyTimesLeavesNothingBehind)
{
    const int cycles = EnvCount("AUTOHELI_LOAD_CYCLES", 100);
    // Counted from the end of the first cycle: the first load leaves the system's own caches
    // (under wine, a handful of handles) that later cycles reuse.
    int handles = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        OpenHelicopterMenu();
        SimRunFor(150);
        Press(SimKeyNumpad2);
        SimRunFrame();
        Release(SimKeyNumpad2);
        ASSERT_EQ(std::string::npos, Screen().find(">警用")) << "the selection did not move";
        SimUnloadPlugin();
        ASSERT_EQ(0, SimLiveFibers());
        ASSERT_EQ(0, SimRegisteredScripts());
        ASSERT_EQ(0, SimRegisteredKeyboardHandlers());
        if (cycle == 0)
            handles = SimOpenHandles();
        SimRunFrame();
        ASSERT_TRUE(SimLoadPlugin(PluginPath()));
        SimRunFrame();
        ASSERT_EQ(1, SimLiveFibers());
    }
    SimUnloadPlugin();
    EXPECT_EQ(handles, SimOpenHandles()) << "handles left open after " << cycles << " cycles";
    std::printf("%d load, run, unload cycles; handles %d after the first, %d after the last\n", cycles, handles,
                SimOpenHandles());
    ASSERT_TRUE(SimLoadPlugin(PluginPath()));
}
