// Being asked to end: SIGINT, SIGTERM or SIGHUP to run, compare or test, as a CI job's timeout
// or a Ctrl-C sends them. The first stops the run at the end of the frame under way, so that
// its outputs are written whole; should that frame not end within a second, or a second signal
// come, it is cut short, and the plugin is left where it was, as after a hang.
#pragma once

#include <string>

void        CatchStopSignals();
int         StopSignal();           // the first of them that came; 0 while none did
std::string SignalName(int signal); // "TERM", "INT", "HUP"
int         StopStatus(int signal); // the exit status it asks for: 128 + the signal
