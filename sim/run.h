// Running a session headless: every step on the virtual clock, and the outputs in a folder.
//
//   NN-NAME.png   one picture per snapshot step
//   trace.jsonl   every host operation (see trace_json.h)
//   summary.txt   what happened, in words
#pragma once

#include <string>
#include <vector>

#include "sim/events.h"
#include "sim/render.h"
#include "sim/session.h"

struct RunOptions {
    std::string plugin;
    std::string outputFolder;
    std::string font = DefaultFontPath;
};

struct RunResult {
    std::vector<std::string> pictures; // paths, in snapshot order
    std::string              tracePath;
    std::string              summaryPath;
    std::string              summary;
    std::vector<WorldEvent>  events;
    std::vector<std::string> hostErrors;
};

// False with a reason when the run cannot start (plugin, font, output folder) or its outputs
// cannot be written; host errors do not stop a run, they are in the result and the summary.
bool RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error);
