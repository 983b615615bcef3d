// The summary in words of a session run: what happened, in order, and the world at the end.
#pragma once

#include <string>
#include <vector>

#include "sim/world/events.h"

struct RunFacts {
    std::string              session; // its path
    uint64_t                 frames = 0;
    uint32_t                 endTime = 0; // tick count after the last frame
    uint32_t                 fps = 60;
    uint64_t                 operations = 0;
    int                      keyEvents = 0;
    int                      keyRepeats = 0;   // of them, repeats of held keys
    std::vector<std::string> hostErrors;       // each with where it happened (HostErrorLine)
    size_t                   expectations = 0; // expect steps in the session
    uint64_t                 expectationsMet = 0;
    std::vector<std::string> expectationFailures;
    std::string              ini;                // put beside the plugin as autoheli.ini, as named; empty for none
    bool                     logWritten = false; // the plugin wrote autoheli.log beside itself
    bool                     noScript = false;   // it loaded, and registered no script to run
    std::string              log;                // its bytes
};

// Said in the summary, and by run and test, of a plugin that loads and registers no script:
// none of its code runs in a frame, which would otherwise show only as expectations unmet.
constexpr const char* NoScriptWords = "The plugin registered no script: none of its code ran in any frame";

// The world now: helicopters, crews, player, marker.
std::string DescribeWorld(const SimWorld& world, const EventWatch& watch);
// What the plugin's log says, under a heading that tells which ini it ran with. The first line
// names where the plugin ran from, the run's temporary folder: only its version is kept.
std::string LogSection(const RunFacts& facts);
std::string SummaryText(const RunFacts& facts, const std::vector<WorldEvent>& events, const SimWorld& world,
                        const EventWatch& watch);
