// Each helicopter action's line in autoheli.log: what was asked and what came of it, from the
// answers the action had, with the time since the script started; in English as autoheli.ini
// chooses it, and in Chinese, the default. The operations the host sees are held, unchanged by
// the log, in helicopter_test.cpp.
#include <cstdio>
#include <cstring>

#include "tests/support/plugin_fixture.h"

namespace {

class ActionLogTest : public InstalledPluginTest {
protected:
    bool chinese = false; // the log's language

    void SetUp() override
    {
        InstalledPluginTest::SetUp();
        Install("[menu]\nlanguage = en\n");
        SimEntity& player = SimPlayerCharacter();
        player.position = {-1200.5f, 340.25f, 31.0f};
        player.heading = 30.0f;
    }

    // Selects the current line; the log's line for it, after "[time] " since the script started.
    std::string Select()
    {
        const uint32_t now = SimTime();
        Press(SimKeyNumpad5);
        SimRunFrame();
        Release(SimKeyNumpad5);
        const std::vector<std::string> lines = LogLines();
        if (lines.empty())
            return "(no log)";
        const uint32_t    hundredths = (now - StartTime()) / 10;
        const std::string time = "[" + std::to_string(hundredths / 100) + (hundredths % 100 < 10 ? ".0" : ".") +
                                 std::to_string(hundredths % 100) + (chinese ? " 秒] " : " s] ");
        if (lines.back().rfind(time, 0) != 0)
            return "(a line without the time " + time + "): " + lines.back();
        return lines.back().substr(time.size());
    }

    // The next select after an action, on the same line.
    std::string SelectAgain()
    {
        SimRunFor(200 - FrameMs);
        return Select();
    }

    // The player in a seat of a vehicle of their own, which no action made.
    static void SeatPlayerInOwnVehicle(int32_t seat)
    {
        SimEntity vehicle;
        vehicle.handle = 0x400;
        vehicle.kind = SimVehicleEntity;
        SimWorldState().entities.push_back(vehicle);
        SimPlayerCharacter().vehicle = 0x400;
        SimPlayerCharacter().seat = seat;
    }

    static float AnswerZ(const SimCall* call)
    {
        float z;
        std::memcpy(&z, &call->answer[2], sizeof z);
        return z;
    }
};

TEST_F(ActionLogTest, FlightsWithoutAMarkerDoNothing)
{
    const struct {
        int         line;
        std::string said;
    } cases[] = {
        {0, "Police to marker (rope): no map marker, so no helicopter came: set a marker on the map first"},
        {1, "Manniu to marker (rope): no map marker, so no helicopter came: set a marker on the map first"},
        {4, "Troops to marker (chute): no map marker, so no helicopter came: set a marker on the map first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        Restart();
        GoToHelicopterLine(c.line);
        EXPECT_EQ(c.said, Select());
    }
}

TEST_F(ActionLogTest, FlightsSayWhereToAndHowHigh)
{
    const struct {
        int         line;
        std::string action, extra;
    } cases[] = {
        {0, "Police to marker (rope)", ""},
        {1, "Manniu to marker (rope)", ""},
        {4, "Troops to marker (chute)", ", with a parachute for you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        Restart();
        SimSetMarker(2500.75f, -180.5f, 12.0f);
        GoToHelicopterLine(c.line);
        const size_t      mark = Mark();
        const std::string said = Select();
        // The height is the z of the cruise point, the second offset asked of the host.
        const std::vector<const SimCall*> offsets = CallsNamed("GetOffsetInWorldCoords", mark);
        ASSERT_EQ(2u, offsets.size());
        const float height = AnswerZ(offsets[1]);
        char        heightText[32];
        std::snprintf(heightText, sizeof heightText, "%.1f", height);
        EXPECT_EQ(c.action + ": flying to the marker at (2500.8, -180.5), at height " + heightText +
                      ", in helicopter 512" + c.extra,
                  said);
    }
}

TEST_F(ActionLogTest, AHelicopterTheHostDidNotCreateIsSaid)
{
    // Nothing loaded: the first call creates nothing; the models are there for the next.
    SimWorldState().modelsLoadedAtOnce = false;
    SimSetMarker(10, 20, 30);
    GoToHelicopterLine(0);
    EXPECT_EQ("Police to marker (rope): the game created no helicopter (it may still be loading the model): "
              "try again",
              Select());
    EXPECT_EQ(0u, SelectAgain().find("Police to marker (rope): flying to the marker at (10.0, 20.0)"));
}

TEST_F(ActionLogTest, AHelicopterWithoutAPilotIsSaid)
{
    SimWorldState().modelsLoadedAtOnce = false;
    SimWorldState().loadedModels = {0x9D0450CA}; // the helicopter's model, not the crew's
    SimSetMarker(10, 20, 30);
    GoToHelicopterLine(1);
    EXPECT_EQ("Manniu to marker (rope): the game created helicopter 512 but no pilot (it may still be loading "
              "the crew's model), so it will not fly: try again",
              Select());
}

TEST_F(ActionLogTest, RappelSaysFromWhichVehicleAndWhoElse)
{
    GoToHelicopterLine(2);
    EXPECT_EQ("Rappel down: you are not in a vehicle, so there is nothing to rappel from", Select());

    // In a helicopter of the player's own, first with the other rear seat empty, then taken.
    SeatPlayerInOwnVehicle(1);
    EXPECT_EQ("Rappel down: you were told to rappel from vehicle 1024 (the one you are in, or were in last; on foot, "
              "nothing happens); the other rear seat is empty",
              SelectAgain());
    SimEntity passenger;
    passenger.handle = 0x401;
    passenger.vehicle = 0x400;
    passenger.seat = 2;
    SimWorldState().entities.push_back(passenger);
    EXPECT_EQ("Rappel down: you were told to rappel from vehicle 1024 (the one you are in, or were in last; on foot, "
              "nothing happens), and so was character 1025 in the other rear seat",
              SelectAgain());
}

TEST_F(ActionLogTest, FlingSaysWhatMovedWhere)
{
    GoToHelicopterLine(3);
    EXPECT_EQ("Fling the helicopter: you are not in a vehicle, so there is nothing to fling", Select());

    SeatPlayerInOwnVehicle(1);
    const std::string unflown = SelectAgain();
    EXPECT_EQ(0u, unflown.find("Fling the helicopter: moved vehicle 1024 (the one you are in, or were in last) with "
                               "everyone in it to ("))
        << unflown;
    EXPECT_EQ("; it has no driver", unflown.substr(unflown.rfind(';')));

    SimPlayerCharacter().seat = -1;
    SimPlayerCharacter().position = {100, 200, 10};
    SimPlayerCharacter().heading = 0;
    EXPECT_EQ("Fling the helicopter: moved vehicle 1024 (the one you are in, or were in last) with everyone in it to "
              "(100.0, 9200.0, 610.0); its driver, character 257, lost every order",
              SelectAgain());
}

// With no language chosen, every action's line is in Chinese, and names the action by the
// menu's own label: one row per kind of line.
TEST_F(ActionLogTest, InTheDefaultLanguageEachLineIsChinese)
{
    chinese = true;
    const struct {
        int         line;
        bool        marker, inVehicle;
        std::string said; // the flight's height, which the world gives, left out
    } cases[] = {
        {0, false, false, "警用飞到标记(绳索)：没有地图标记，所以没有叫来直升机。请先在地图上设置标记再试"},
        {1, false, false, "蛮牛飞到标记(绳索)：没有地图标记，所以没有叫来直升机。请先在地图上设置标记再试"},
        {4, true, false, "运兵飞到标记(跳伞)：直升机 512 正飞往标记 (10.0, 20.0)，飞行高度 *，你带着降落伞"},
        {2, false, false, "用绳索下直升机：你不在任何载具里，无处索降"},
        {2, false, true,
         "用绳索下直升机：已让你从载具 1024 索降（你所在或最后乘坐的载具；如果你在步行，什么也不会发生），另一个后座没有人"},
        {3, false, true, "驾驶员没坐稳：已把载具 1024（你所在或最后乘坐的载具）连同车上所有人移到 (*)，它没有驾驶员"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        Restart();
        SimUnloadPlugin();
        WriteFile("autoheli.ini", ""); // no language: the default
        ASSERT_TRUE(SimLoadPlugin(InstalledPath().c_str()));
        if (c.marker)
            SimSetMarker(10, 20, 30);
        if (c.inVehicle)
            SeatPlayerInOwnVehicle(1);
        GoToHelicopterLine(c.line);
        const std::string said = Select();
        const size_t      star = c.said.find('*');
        const std::string after = star == std::string::npos ? "" : c.said.substr(star + 1);
        EXPECT_EQ(0u, said.find(c.said.substr(0, star))) << said;
        EXPECT_TRUE(said.size() >= after.size() && said.compare(said.size() - after.size(), after.size(), after) == 0)
            << said;
    }
}

} // namespace
