// Recording live play as a session that replays frame for frame.
#include <gtest/gtest.h>

#include "sim/record.h"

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
