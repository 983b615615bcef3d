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
#include "sim/fault_report.h"
#include "sim/render.h"
#include "sim/session.h"

struct RunOptions {
    std::string plugin;
    std::string ini; // the autoheli.ini to put beside the plugin; empty: the session's ini step, else none
    std::string outputFolder;
    std::string font = DefaultFontPath;
    uint32_t    frameTimeoutMs = DefaultFrameTimeoutMs;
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
    std::string              report;              // when it broke: the report (FaultReport)
    std::string              brokeAt;             // when it broke: the session's place (StepPlace)
};

// Exit statuses of the program, which RunSession shares.
constexpr int StatusDone = 0;
constexpr int StatusFailed = 1;  // host errors, a failed expectation, a difference found, an output not written
constexpr int StatusRefused = 2; // bad input, reported before anything is simulated
constexpr int StatusCrashed = 3; // the plugin crashed: a fatal signal or exception, in it or its DLL's process
constexpr int StatusHung = 4;    // the plugin hung: a call into it past its time or its budget of host operations

// The plugin is installed in a temporary folder of its own for the run (see install.h), with
// options.ini, else the session's ini, beside it as autoheli.ini.
// StatusRefused with a reason when the run cannot start (plugin, ini, font, output folder);
// StatusCrashed or StatusHung when the plugin broke, with the report in the result, every
// output kept up to the break; StatusFailed when an output cannot be written; StatusDone
// otherwise. Host errors and failed expectations do not stop a run: they are in the result and
// the summary.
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
    // An expect step, which looks and changes nothing. Skipped when empty.
    std::function<void(const Step& step)> expect;
    // A host error the plugin caused while the step ran, at that moment. Skipped when empty.
    std::function<void(const Step& step, const std::string& message, const Moment& at)> hostError;
    // The plugin broke while the step ran (SimPluginFault says how); the run ends. Skipped when empty.
    std::function<void(const Step& step)> broke;
};

bool MakeFolders(const std::string& path, std::string* error); // with every folder above it
// The pictures of a snapshot: FOLDER/STEM.png of the last frame drawn and FOLDER/STEM-world.png
// of the world, titled with the stem, the frame and the time.
bool WriteSnapshotPictures(const std::string& folder, const std::string& stem, const EventWatch& watch, Font* font,
                           std::string* error);
std::string SnapshotStem(int number, const std::string& name); // "01-main-menu"; "02-snapshot" without a name

// Runs every step on the plugin that StartSimulation loaded; false when a hook ended it or
// the plugin broke.
bool RunSteps(const Session& session, FrameClock* clock, const StepHooks& hooks, std::string* error);
