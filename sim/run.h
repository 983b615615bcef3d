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

#include "sim/driver.h"
#include "sim/events.h"
#include "sim/render.h"
#include "sim/session.h"

struct RunOptions {
    std::string plugin;
    std::string ini; // the autoheli.ini to put beside the plugin; empty: the session's ini step, else none
    std::string outputFolder;
    std::string font = DefaultFontPath;
};

struct RunResult {
    std::vector<std::string> pictures;   // paths, in snapshot order
    std::vector<std::string> worldViews; // paths, one per picture
    std::string              tracePath;
    std::string              summaryPath;
    std::string              logPath; // empty when the plugin wrote no log
    std::string              summary;
    std::vector<WorldEvent>  events;
    std::vector<std::string> hostErrors;
};

// Exit statuses of the program, which RunSession shares.
constexpr int StatusDone = 0;
constexpr int StatusFailed = 1;  // host errors, a difference found, an output not written
constexpr int StatusRefused = 2; // bad input, reported before anything is simulated

// The plugin is installed in a temporary folder of its own for the run (see install.h), with
// options.ini, else the session's ini, beside it as autoheli.ini.
// StatusRefused with a reason when the run cannot start (plugin, ini, font, output folder);
// StatusFailed when an output cannot be written; StatusDone otherwise. Host errors do not stop
// a run: they are in the result and the summary.
int RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error);

// What a caller of RunSteps does around the steps.
struct StepHooks {
    // After every frame, given the step that ran it and the player's pose before it; the
    // frame's operations are in SimTrace() and are cleared afterwards. False ends the run.
    std::function<bool(const Step& step, const PlayerPose& before)> frame;
    // A snapshot step; false with a reason ends the run. Skipped when empty.
    std::function<bool(const Step& step, std::string* error)> snapshot;
    // A change the session made to the world, in words. Skipped when empty.
    std::function<void(const std::string& text)> note;
};

// Runs every step on the plugin that StartSimulation loaded; false when a hook ended it.
bool RunSteps(const Session& session, FrameClock* clock, const StepHooks& hooks, std::string* error);
