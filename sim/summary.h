// The summary in words of a session run: what happened, in order, and the world at the end.
#pragma once

#include <string>
#include <vector>

#include "sim/events.h"

struct RunFacts {
    std::string              session; // its path
    uint64_t                 frames = 0;
    uint32_t                 endTime = 0; // tick count after the last frame
    uint32_t                 fps = 60;
    uint64_t                 operations = 0;
    int                      keyEvents = 0;
    std::vector<std::string> hostErrors; // each with where it happened (HostErrorLine)
    size_t                   expectations = 0; // expect steps in the session
    uint64_t                 expectationsMet = 0;
    std::vector<std::string> expectationFailures;
};

std::string DescribeWorld(const EventWatch& watch); // the world now: helicopters, crews, player, marker
std::string SummaryText(const RunFacts& facts, const std::vector<WorldEvent>& events, const EventWatch& watch);
