// The simulator's words, which the summary, play's screen, the world view and compare share.
#include <gtest/gtest.h>

#include "sim/world/words.h"

// The expected words pin the rounding: at most two decimals, with trailing zeros dropped, so
// 101.256 gives "101.26", 5.0 gives "5" and -0.5 keeps its one decimal.
TEST(Words, NumbersTimesAndPlaces)
{
    EXPECT_EQ("101.26", Number(101.256f));
    EXPECT_EQ("5", Number(5.0f));
    EXPECT_EQ("-0.5", Number(-0.5f));
    EXPECT_EQ("0", Number(-0.001f)) << "no negative zero";
    EXPECT_EQ("(1500, 2200, 40.25)", Position({1500, 2200, 40.25f}));
    EXPECT_EQ("(1500, 2200) at height 81", FlightTarget({1500, 2200, 81}));
    // Times count from SimulationStartMs, not from tick 0. The same 12345 ms read "12.35 s" by
    // default, "12.345 s" with three places and "12.3 s" with one.
    EXPECT_EQ("12.35 s", Seconds(SimulationStartMs + 12345));
    EXPECT_EQ("12.345 s", Seconds(SimulationStartMs + 12345, 3));
    EXPECT_EQ("12.3 s", Seconds(SimulationStartMs + 12345, 1));
    EXPECT_EQ("1 frame", Counted(1, "frame", "frames"));
    EXPECT_EQ("0 frames", Counted(0, "frame", "frames"));
    // Two is spelled out while 5 already stays a digit.
    EXPECT_EQ("two", CountWord(2));
    EXPECT_EQ("5", CountWord(5));
}

TEST(Words, WhereAPointIsSeenFromThePlayer)
{
    // With the player facing -x, the right hand points to +y. The point (3, -4, -1) is therefore 3
    // behind, 4 to the left and 1 down.
    const PlayerPose westward = {{0, 0, 0}, 90}; // facing -x
    // A height on its own reads "above" or "below the player"; after a horizontal part it reads
    // "up" or "down". Parts that round to zero are left out, so a height of 0.001 alone counts as
    // no offset.
    struct Case {
        SimVec3     point;
        const char* words;
    } cases[] = {
        {{-5, 0, 0}, "5 units ahead of the player"},
        {{5, 0, 0}, "5 units behind the player"},
        {{0, 5, 0}, "5 units to the right of the player"},
        {{0, -5, 0}, "5 units to the left of the player"},
        {{0, 0, 600}, "600 units above the player"},
        {{0, 0, -2.5f}, "2.5 units below the player"},
        {{-9000, 0, 600}, "9000 units ahead of the player and 600 units up"},
        {{3, -4, -1}, "3 units behind the player, 4 units to the left and 1 unit down"},
        {{0, 0, 0.001f}, "where the player stood"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(c.words, RelativeToPlayer(westward, c.point));
    }
}

TEST(Words, EachSeatInItsThreeForms)
{
    // Seats count from -1 for the pilot and 0 beside the pilot; from 1 on they are rear seats and
    // keep their number in the words.
    struct Case {
        int32_t     seat;
        const char* number;
        const char* name;
        const char* role;
    } cases[] = {
        {PilotSeat, "seat -1 (the pilot's)", "the pilot's seat", "a pilot"},
        {CoPilotSeat, "seat 0 (beside the pilot)", "the seat beside the pilot", "a co-pilot"},
        {1, "seat 1 (rear)", "rear seat 1", "a crew member"},
        {2, "seat 2 (rear)", "rear seat 2", "a crew member"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seat);
        EXPECT_EQ(c.number, SeatNumber(c.seat));
        EXPECT_EQ(c.name, SeatName(c.seat));
        EXPECT_EQ(c.role, CrewRole(c.seat));
    }
}

TEST(Words, ThePlayerAndWhyTheScriptHolds)
{
    // An entity as constructed has no vehicle, task or weapon, so there is nothing to say about
    // what it is doing.
    SimEntity player;
    EXPECT_EQ("on foot", Aboard(player));
    EXPECT_EQ("", PlayerDoing(player, {}));
    player.vehicle = 515;
    player.seat = 1;
    player.task = SimTask::Rappel;
    // The parachute is named without help from the caller, while 0x12345678 gets its name from the
    // map passed in. The words follow the order of this list.
    player.weapons = {0xFBAB5776, 0x12345678};
    EXPECT_EQ("in vehicle 515 seat 1", Aboard(player));
    EXPECT_EQ(", rappelling, carrying a parachute (0xFBAB5776), carrying a knife (0x12345678)",
              PlayerDoing(player, {{0x12345678, "knife"}}));

    EXPECT_EQ("", HoldReason(Hold::None));
    EXPECT_EQ("the player's character is dead: the script holds", HoldReason(Hold::Dead));
    EXPECT_EQ("the player is being arrested: the script holds", HoldReason(Hold::Arrested));
}
