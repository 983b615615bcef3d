// A moment of a run: a frame, or between frames (a key event, a change of the world). The
// steps, the summary, compare and the crash report all say when something happened this way.
#pragma once

#include <cstdint>
#include <string>

struct Moment {
    uint64_t frame = 0; // the frame, or the last one before
    uint32_t time = 0;  // the tick count
    bool     inFrame = false;
};
Moment      FrameMoment();                 // of the frame that just ran
Moment      BetweenFrames();               // now, after the last frame
std::string MomentWords(const Moment& at); // "frame 8, 0.117 s (tick 60117)", "after frame 8, at 0.133 s (tick 60133)"
