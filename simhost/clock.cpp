// The virtual clock and the count of frames: what the plugin's GetTickCount answers, and the
// moment a fault or a trace line records. A test's function may run inside the plugin's next
// clock read, where a key event lands mid-query.
#include <atomic>
#include <utility>

#include "simhost/simhost_internal.h"

// The tick count is read by the plugin's GetTickCount on the script fiber and on any thread
// that fires key events, and by a fault's record on any thread, so it is atomic, and so is
// the frame's number; the rest belongs to the thread that runs frames.
static std::atomic<uint32_t> Clock{0};
static std::atomic<uint64_t> FrameNumber{0};
static uint32_t              FramePeriodMs = 16;
static std::function<void()> NextClockRead; // a test's function for the plugin's next clock read

void SimResetClock()
{
    Clock.store(0);
    FramePeriodMs = 16;
    FrameNumber = 0;
    NextClockRead = nullptr;
}

void SimCountFrame()
{
    ++FrameNumber;
}

void SimOnNextClockRead(std::function<void()> function)
{
    NextClockRead = std::move(function);
}

uint32_t SimPluginClockRead()
{
    // Taken before it runs: a key event it fires reads the clock again.
    if (NextClockRead)
        std::exchange(NextClockRead, nullptr)();
    return SimTime();
}

uint32_t SimPluginClockPeek()
{
    return SimTime();
}

void SimSetTime(uint32_t ms)
{
    Clock.store(ms);
}

uint32_t SimTime()
{
    return Clock.load(std::memory_order_relaxed);
}

void SimAdvance(uint32_t ms)
{
    Clock.fetch_add(ms);
}

void SimSetFramePeriod(uint32_t ms)
{
    FramePeriodMs = ms;
}

uint32_t SimFramePeriod()
{
    return FramePeriodMs;
}


uint64_t SimFrame()
{
    return FrameNumber;
}
