// Requests to end on Linux: the signals a terminal, tmux or a CI job sends.
#include <csignal>

#include "sim/system/system.h"

void CatchStopRequests(void (*onStop)(int request))
{
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

std::string StopRequestName(int request)
{
    switch (request) {
    case SIGINT: return "INT";
    case SIGTERM: return "TERM";
    case SIGHUP: return "HUP";
    default: return std::to_string(request);
    }
}
