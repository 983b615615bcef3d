#include "sim/basics/stop.h"

#include <csignal>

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
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return FirstStopSignal;
}

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "INT";
    case SIGTERM: return "TERM";
    case SIGHUP: return "HUP";
    default: return std::to_string(signal);
    }
}

int StopStatus(int signal)
{
    return 128 + signal;
}
