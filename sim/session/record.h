// Recording live play as a session: the starting world, then every key event and world change
// with the frames run before it, so that run replays it frame for frame. Waits are written in
// frames, which are exact where milliseconds would depend on the frame rate's rounding.
#pragma once

#include <cstdint>
#include <string>

#include "sim/session/session.h"
#include "sim/world/driver.h"

struct Recording {
    std::string text;              // the session so far
    uint64_t    pendingFrames = 0; // frames run since the last step written
    std::string path;              // the record's file, beside which the inis it names are kept; may be empty
    int         inisKept = 0;
};

// The header and the starting world: the ini beside the plugin (when there is one: its bytes as
// the plugin read them, kept beside the record as NAME.1.ini for a record NAME.session, so that
// a later edit of the file changes no replay; by its full path without a record file), frame
// rate, screen, the player's character, the marker or none, and whether dead or arrested when
// so.
void StartRecording(Recording* recording, const std::string& ini, uint32_t fps, const PlayerPose& pose,
                    const SimWorld& world);
// The steps of a session that ran before live play, as its lines: a replay runs them first. Each
// save of the ini among them is kept beside the record as the first is.
void        RecordSessionSteps(Recording* recording, const Session& session);
void        RecordFrame(Recording* recording);                           // one frame has run
void        RecordKey(Recording* recording, uint32_t key, bool release); // an event just sent through SimKey
void        RecordStep(Recording* recording, const Step& step);          // a world change just made
std::string FinishRecording(Recording* recording);                       // the frames since the last step; the text
