/*
 * Turns live play into session text that can be replayed. Passing frames are only counted; the
 * count becomes one wait line just before the next key or world change, so steps keep their
 * distance in frames. StartRecording must come first, since it replaces the text, and
 * FinishRecording writes the frames still pending.
 */
#include "sim/record.h"

#include <cstdio>

#include "sim/session.h"
#include "sim/words.h"

static void WritePendingFrames(Recording* recording)
{
    if (recording->pendingFrames)
        recording->text += "wait " + std::to_string(recording->pendingFrames) +
                           (recording->pendingFrames == 1 ? " frame\n" : " frames\n");
    recording->pendingFrames = 0;
}

static std::string TimeNow()
{
    return Seconds(SimTime(), 3);
}

// The step, then as a comment the virtual time it happens at, for a reader looking for a moment.
static void Line(Recording* recording, const std::string& step)
{
    WritePendingFrames(recording);
    // The # makes the time a comment to the session parser. "press F10" is 9 characters, so 15
    // spaces follow; a step of 24 or more still gets one.
    recording->text += step + std::string(step.size() < 24 ? 24 - step.size() : 1, ' ') + "# " + TimeNow() + "\n";
}

void StartRecording(Recording* recording, uint32_t fps, const PlayerPose& pose, const SimWorld& world)
{
    recording->text = "# Recorded live with autoheli-sim play: each key and world change at the frame it came in.\n"
                      "# autoheli-sim run replays it frame for frame.\n"
                      "fps " +
                      std::to_string(fps) + "\nscreen " + std::to_string(world.screenWidth) + "x" +
                      std::to_string(world.screenHeight) + "\nplayer " + SimFormatFloat(pose.position.x) + " " +
                      SimFormatFloat(pose.position.y) + " " + SimFormatFloat(pose.position.z) + " " +
                      SimFormatFloat(pose.heading) + "\nmarker off\n";
    recording->pendingFrames = 0;
}

void RecordFrame(Recording* recording)
{
    ++recording->pendingFrames;
}

void RecordKey(Recording* recording, uint32_t key, bool release)
{
    // The key must be one KeyName knows: it gives null for others, which cannot be appended to a
    // string.
    Line(recording, std::string(release ? "release " : "press ") + KeyName(key));
}

void RecordStep(Recording* recording, const std::string& step)
{
    Line(recording, step);
}

std::string FinishRecording(Recording* recording)
{
    WritePendingFrames(recording);
    return recording->text + "# play ended at " + TimeNow() + "\n";
}
