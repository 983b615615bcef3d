// The changes a session or play makes to the world: each does what its step says and gives
// the sentence that the summary and play's event pane show.
#include <gtest/gtest.h>

#include <functional>

#include "sim/session/session.h"
#include "sim/session/world_changes.h"
#include "sim/world/driver.h"

// Parses the line as a whole session and returns its first step. A line that does not parse fails
// the test through the EXPECT, and at(0) then throws instead of reading from an empty vector.
static Step StepOf(const std::string& line)
{
    std::vector<std::string> errors;
    const Session            session = ParseSession("s.session", line, &errors);
    EXPECT_EQ(std::vector<std::string>(), errors);
    return session.steps.at(0);
}

TEST(WorldChanges, EachStepChangesTheWorldAndSaysHow)
{
    // Each row is one step: the line to parse, the exact sentence ChangeWorld must return and a
    // check of the world afterwards. The numbers in the checks, such as -20.5, have exact float
    // values, so == is enough.
    struct Case {
        const char*                            before; // a change made first, or null
        const char*                            line;
        const char*                            sentence;
        std::function<bool(const SimWorld& w)> done;
    } cases[] = {
        {nullptr, "screen 1920x1080", "the screen is now 1920x1080",
         [](const SimWorld& w) { return w.screenWidth == 1920 && w.screenHeight == 1080; }},
        {nullptr, "player 10 -20.5 30 90", "the player's character stands at (10, -20.5, 30) facing 90 degrees",
         [](const SimWorld&) {
             const SimEntity& p = SimPlayerCharacter();
             return p.position.x == 10 && p.position.y == -20.5f && p.position.z == 30 && p.heading == 90 &&
                    p.vehicle == 0;
         }},
        {nullptr, "marker 1500 2200 40", "the map marker is set at (1500, 2200, 40)",
         [](const SimWorld& w) { return MapMarker(w) && MapMarker(w)->position.y == 2200; }},
        {"marker 1 2 3", "marker off", "the map marker is cleared", [](const SimWorld& w) { return !MapMarker(w); }},
        {nullptr, "dead on", "the player's character dies", [](const SimWorld& w) { return w.dead; }},
        {"dead on", "dead off", "the player's character lives again", [](const SimWorld& w) { return !w.dead; }},
        {nullptr, "arrested on", "the player is being arrested", [](const SimWorld& w) { return w.arrested; }},
        {"arrested on", "arrested off", "the player is free again", [](const SimWorld& w) { return !w.arrested; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SimReset();
        // The "off" rows need this first change. Without a marker, a death or an arrest to undo,
        // their checks could pass even if the step did nothing.
        if (c.before)
            ChangeWorld(StepOf(c.before));
        const Step step = StepOf(c.line);
        // ChangesWorld answers from the kind alone, so it has to agree with what ChangeWorld
        // really does. This test checks the true side and the next one the false side.
        EXPECT_TRUE(ChangesWorld(step.kind));
        EXPECT_EQ(c.sentence, ChangeWorld(step));
        EXPECT_TRUE(c.done(SimWorldState()));
    }
}

TEST(WorldChanges, OtherStepsChangeNothing)
{
    for (const char* line : {"fps 30", "press F10", "hold NUM5 100ms", "wait 1 frame", "snapshot x"}) {
        SCOPED_TRACE(line);
        SimReset();
        // A copy, not a reference, so the comparisons below set the old values against the new
        // ones.
        const SimWorld before = SimWorldState();
        const Step     step = StepOf(line);
        EXPECT_FALSE(ChangesWorld(step.kind));
        // An empty sentence is how ChangeWorld says that the step was not one of its own.
        EXPECT_EQ("", ChangeWorld(step));
        EXPECT_EQ(before.screenWidth, SimWorldState().screenWidth);
        EXPECT_EQ(before.dead, SimWorldState().dead);
        EXPECT_EQ(before.blips.size(), SimWorldState().blips.size());
    }
}
