// Playing the plugin live in a terminal: keys drive it, the menu is shown in colour as each
// frame draws it, and a pane lists world events as they happen.
#pragma once

#include <cstdint>
#include <string>

#include "sim/session/session.h"
#include "sim/world/driver.h"

struct PlayOptions {
    std::string    plugin;
    std::string    ini; // the autoheli.ini to put beside the plugin; empty: the --from session's, or none
    uint32_t       fps = 60;
    bool           fpsGiven = false; // over a starting session's own rate
    uint32_t       frameTimeoutMs = DefaultFrameTimeoutMs;
    std::string    recordPath;       // when set: a session of what happened, written when play ends
    std::string    tracePath;        // when set: the trace, as run writes it
    const Session* from = nullptr;   // when set: play starts from the world its steps set up
    bool           runSteps = false; //   or after running all its steps
    std::string    snapshotFolder;   // where the s key's pictures go
    std::string    font;
};

// The plugin is installed as run installs it (see install.h); the terminal's menu keys send the
// keys in force with the ini, and what the plugin's log says is printed when play ends.
// Runs until the user quits or the plugin breaks. 0 when done, 1 when the plugin caused host
// errors or a file could not be written, 2 when it cannot start (no terminal, no plugin, a
// file that cannot be written) with the reason in *error, 3 when the plugin crashed, 4 when it
// hung, 128 + the signal (130 for Ctrl-C). However it ends, the terminal is restored and the
// record and the trace are written, with a report on stderr when the plugin broke.
int PlayInTerminal(const PlayOptions& options, std::string* error);
