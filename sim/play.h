// Playing the plugin live in a terminal: keys drive it, the menu is shown in colour as each
// frame draws it, and a pane lists world events as they happen.
#pragma once

#include <cstdint>
#include <string>

struct PlayOptions {
    std::string plugin;
    uint32_t    fps = 60;
};

// Runs until the user quits. 0 when done, 1 when the plugin caused host errors, 2 when it
// cannot start (no terminal, no plugin) with the reason in *error.
int PlayInTerminal(const PlayOptions& options, std::string* error);
