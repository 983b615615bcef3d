// Recording live play as a session that replays frame for frame.
#include <gtest/gtest.h>

#include "sim/session/record.h"
#include "sim/system/system.h"
#include "tests/sim/sim_test_support.h"

// An idle hour at 1000 frames per second is more frames than one wait step may hold: the
// recording splits the wait, so that the session still reads and replays them all.
TEST(Recording, ALongIdleStretchIsWrittenAsWaitsASessionAccepts)
{
    SimReset();
    Recording recording;
    StartRecording(&recording, "", 1000, {{0, 0, 70}, 0}, SimWorldState());
    const uint64_t frames = 2ull * MaxWaitFrames + 5;
    for (uint64_t i = 0; i < frames; ++i)
        RecordFrame(&recording);
    RecordKey(&recording, SimKeyF10, false);
    const std::string text = FinishRecording(&recording);

    std::vector<std::string> errors;
    const Session            session = ParseSession("played.session", text, &errors);
    ASSERT_EQ(std::vector<std::string>(), errors) << text;
    uint64_t waited = 0;
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Wait) {
            EXPECT_TRUE(step.duration.inFrames);
            waited += step.duration.amount;
        }
    EXPECT_EQ(frames, waited);
    EXPECT_EQ(StepKind::Press, session.steps.back().kind);
    EXPECT_EQ(std::vector<std::string>({"fps 1000", "screen 1280x720", "player 0 0 70 0", "marker off"}),
              std::vector<std::string>(
                  {session.steps[0].text, session.steps[1].text, session.steps[2].text, session.steps[3].text}));
}

// The world play starts from is the recording's first steps, whatever it is: a replay must
// start there too.
TEST(Recording, TheStartingWorldAsItIs)
{
    SimReset();
    SimWorldState().screenWidth = 1920;
    SimWorldState().screenHeight = 1080;
    SimWorldState().dead = true;
    SimWorldState().arrested = true;
    SimSetMarker(1500, 2200, 40);
    Recording recording;
    StartRecording(&recording, "", 30, {{1, -2.5f, 3}, 90}, SimWorldState());
    std::vector<std::string> errors;
    const Session            session = ParseSession("played.session", FinishRecording(&recording), &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    std::vector<std::string> lines;
    for (const Step& step : session.steps)
        lines.push_back(StepLine(step));
    EXPECT_EQ(std::vector<std::string>({"fps 30", "screen 1920x1080", "player 1 -2.5 3 90", "marker 1500 2200 40",
                                        "dead on", "arrested on"}),
              lines);

    // And the steps of a session play ran first, as they read, before what came live.
    Session before;
    before.path = "start.session";
    before.steps = session.steps;
    RecordSessionSteps(&recording, before);
    RecordKey(&recording, SimKeyF10, false);
    const Session again = ParseSession("played.session", FinishRecording(&recording), &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    ASSERT_EQ(13u, again.steps.size());
    EXPECT_EQ("marker 1500 2200 40", StepLine(again.steps[9]));
    EXPECT_EQ("press F10", StepLine(again.steps[12]));
}

// The ini as the plugin read it, at the start and at each save the steps made, kept beside the
// record and named from it: an edit of the file afterwards changes no replay.
TEST(Recording, KeepsEachIniThePluginReadBesideTheRecord)
{
    const std::string folder = FreshFolder("kept");
    MakeOneFolder(folder.c_str());
    WriteFile(folder + "/keys.ini", "[keys]\nmenu = F9\n");
    WriteFile(folder + "/later.ini", "[menu]\nlanguage = en\n");
    Recording recording;
    recording.path = folder + "/played.session";
    StartRecording(&recording, folder + "/keys.ini", 60, {{0, 0, 70}, 0}, SimWorldState());
    std::vector<std::string> errors;
    const Session            steps = ParseSession(folder + "/start.session", "wait 1 frame\nini later.ini\n", &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    RecordSessionSteps(&recording, steps);
    WriteFile(folder + "/keys.ini", "[keys]\nmenu = F8\n");

    const std::string text = FinishRecording(&recording);
    EXPECT_NE(std::string::npos, text.find("\nini played.1.ini\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nini played.2.ini\n")) << text;
    EXPECT_EQ("[keys]\nmenu = F9\n", ReadFile(folder + "/played.1.ini"));
    EXPECT_EQ("[menu]\nlanguage = en\n", ReadFile(folder + "/played.2.ini"));
    const Session replay = ParseSession(recording.path, text, &errors);
    EXPECT_EQ(folder + "/played.1.ini", SessionIni(replay));
}
