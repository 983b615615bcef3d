// Running a session headless: every step on the virtual clock, and the outputs in a folder.
//
//   NN-NAME.png         the screen at each snapshot step, as the plugin drew it
//   NN-NAME-world.png   the world beside it, from above (see worldview.h)
//   trace.jsonl         every host operation (see trace_json.h)
//   summary.txt         what happened, in words, and what the plugin's log says
//   autoheli.log        the log the plugin wrote beside itself, when it wrote one
//   .autoheli-sim       the names of the files above, so that the next run removes only those
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/basics/status.h"
#include "sim/outputs/coverage.h"
#include "sim/outputs/fault_report.h"
#include "sim/pictures/render.h"
#include "sim/session/session.h"
#include "sim/world/driver.h"
#include "sim/world/events.h"

struct RunOptions {
    std::string plugin;
    std::string ini; // the autoheli.ini to put beside the plugin; empty: the session's ini step, else none
    std::string outputFolder;
    std::string font = DefaultFont();
    uint32_t    frameTimeoutMs = DefaultFrameTimeoutMs;
    bool        coverage = false; // count what the session exercises, into RunResult's coverage
};

struct RunResult {
    std::vector<std::string> pictures;   // paths, in snapshot order
    std::vector<std::string> worldViews; // paths, one per picture
    std::string              tracePath;
    std::string              summaryPath;
    std::string              logPath; // empty when the plugin wrote no log
    std::string              summary;
    std::vector<WorldEvent>  events;
    std::vector<std::string> hostErrors;     // as simhost words them
    std::vector<std::string> hostErrorLines; // each with its frame, time and session step (HostErrorLine)
    uint64_t                 expectationsMet = 0;
    std::vector<std::string> expectationFailures; // "file:line: expected ..., got ... (after frame F, T s)"
    SimFault                 fault;               // outcome Running unless the plugin broke
    FaultText                faultText;           // when it broke: the fault in words
    std::string              report;              // when it broke: the report (FaultReport)
    std::string              brokeAt;             // when it broke: the session's place (StepPlace)
    Coverage                 coverage;            // with RunOptions' coverage: the calls and menu lines
    bool                     noScript = false;    // the plugin loaded and registered no script
};

// The plugin is installed in a temporary folder of its own for the run (see install.h), with
// options.ini, else the session's ini, beside it as autoheli.ini.
// StatusRefused with a reason when the run cannot start (plugin, ini, font, output folder);
// StatusCrashed or StatusHung when the plugin broke, with the report in the result, every
// output kept up to the break; StatusFailed when an output cannot be written; StatusDone
// otherwise. Host errors and failed expectations do not stop a run: they are in the result and
// the summary.
int RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error);
