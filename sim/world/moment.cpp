/*
 * Stamps a point of the simulation with its frame number and tick count, either within a frame or
 * between two, and puts it into words.
 */
#include "sim/world/moment.h"

#include "sim/world/words.h"
#include "simhost/simhost.h"

Moment FrameMoment()
{
    // One period is taken off the clock: at tick 60016 with a period of 16 the moment is 60000.
    return {SimFrame(), SimTime() - SimFramePeriod(), true};
}

Moment BetweenFrames()
{
    return {SimFrame(), SimTime(), false};
}

std::string MomentWords(const Moment& at)
{
    const std::string time = Seconds(at.time, 3) + " (tick " + std::to_string(at.time) + ")";
    if (at.inFrame)
        return "frame " + std::to_string(at.frame) + ", " + time;
    if (at.frame == 0)
        return "before the first frame, at " + time;
    return "after frame " + std::to_string(at.frame) + ", at " + time;
}
