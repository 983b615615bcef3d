#include "sim/basics/stop.h"

#include <csignal>

#include "sim/system/system.h"
#include "simhost/simhost.h"

// Set once, by the handler; read between frames.
static volatile std::sig_atomic_t FirstStopSignal = 0;

// How long the frame under way may take to end once the program is asked to end: far longer
// than a healthy frame, far shorter than the grace a CI job gives before its SIGKILL.
constexpr uint32_t FrameGraceMs = 1000;

static void OnStopSignal(int signal)
{
    // Both async-signal-safe; between calls into the plugin they do nothing.
    if (FirstStopSignal == 0) {
        FirstStopSignal = signal;
        SimStopSoon(FrameGraceMs);
    } else {
        SimCutShort();
    }
}

void CatchStopSignals()
{
    CatchStopRequests(OnStopSignal);
}

int StopSignal()
{
    return FirstStopSignal;
}

std::string SignalName(int signal)
{
    return StopRequestName(signal);
}

int StopStatus(int signal)
{
    return 128 + signal;
}
