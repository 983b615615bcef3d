// Playing the plugin live in a terminal: keys drive it, the menu is shown in colour as each
// frame draws it, and a pane lists world events as they happen.
#pragma once

#include <cstdint>
#include <string>

struct PlayOptions {
    std::string plugin;
    std::string ini; // the autoheli.ini to put beside the plugin; empty for none
    uint32_t    fps = 60;
    std::string recordPath; // when set: a session of what happened, written when play ends
    std::string tracePath;  // when set: the trace, as run writes it
};

// The plugin is installed as run installs it (see install.h); the terminal's menu keys send the
// keys in force with the ini, and what the plugin's log says is printed when play ends.
// Runs until the user quits. 0 when done, 1 when the plugin caused host errors or a file
// could not be written, 2 when it cannot start (no terminal, no plugin, a file that cannot be
// written) with the reason in *error, 128 + the signal, or 130 for Ctrl-C.
int PlayInTerminal(const PlayOptions& options, std::string* error);
