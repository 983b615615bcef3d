// Sessions as tests: many sessions run, each in a child process of its own (the host is one per
// process), a line each, and a closing count, as CI reads it.
//
//   passed  tests/sessions/wrap.session: 6 expectations met (0.4 s)
//   FAILED  sim/sessions/demo.session: sim/sessions/demo.session:125: expected ..., got ... (and 1 more)
//   2 passed, 1 failed
//
// A session passes when it runs to its end with every expectation met and no host error. One
// whose plugin crashes or hangs, or that runs past --timeout, is an error rather than a
// failure: JUnit counts it apart, and the exit status says which (the worst wins).
#pragma once

#include <string>
#include <vector>

#include "sim/commands/run.h"
#include "sim/session/session.h"
#include "sim/world/driver.h"

// A whole session may run ten minutes unless told otherwise: no CI job hangs on a forgotten flag.
constexpr uint32_t DefaultSessionTimeoutMs = 600000;

struct TestOptions {
    std::vector<std::string> inputs; // session files, and folders searched for *.session
    std::vector<std::string> only;   // when given: the sessions whose path matches one of these globs
    std::string              plugin;
    std::string              outputFolder = "out/test"; // each session's outputs in a folder of its name
    std::string              font;
    int                      jobs = 1;  // sessions run at once
    std::string              junitPath; // when set: JUnit XML for CI
    uint32_t                 frameTimeoutMs = DefaultFrameTimeoutMs;
    uint32_t                 timeoutMs = DefaultSessionTimeoutMs; // wall clock for one whole session; 0 for none
    std::string              coveragePath;            // when set: what the sessions exercised, as JSON, and a table
    bool                     list = false;            // print the sessions that would run, and run none
    bool                     failFast = false;        // after the first session failed or broke, start no other
    bool                     requireCoverage = false; // with coveragePath: fail when anything was untouched
    std::string              toolVersion;             // for the JUnit file's properties
};

// The session files the inputs name, folders searched recursively in name order, those that
// match one of the globs when any is given (on the whole path, * crossing folders); false with a
// reason when an input is neither, or none is found.
bool FindSessions(const std::vector<std::string>& inputs, const std::vector<std::string>& only,
                  std::vector<std::string>* paths, std::string* error);

// StatusDone when every session passed; else the worst of them: StatusHung (a plugin hung or a
// session ran past its timeout), StatusCrashed, StatusFailed (an expectation failed or a host
// error), in that order. StatusRefused, before any session runs, when a session cannot be read
// or parsed, the plugin cannot be loaded, or the JUnit file or the output folder cannot be
// written, with the reasons on stderr.
int TestSessions(const TestOptions& options);

// What a session's run came to, and the one line that says so.
struct SessionVerdict {
    std::string              path;
    bool                     passed = false;
    std::string              reason;  // why it failed, when it did; else what it checked
    std::vector<std::string> details; // every failed expectation and host error
    std::vector<std::string> notes;   // what the run said of the plugin besides, as that it registered no script
    double                   seconds = 0;
    int                      status = StatusDone; // as run would exit for it; StatusHung past the timeout
    std::string              errorType;           // "crash", "hang" or "timeout" when it broke; "stopped" or "skipped"
                                                  // when a signal or --fail-fast kept it from running; else empty
    std::vector<std::string> report;              // when it broke: the report's lines, last operations and all
    std::string              outputFolder;
    std::string              summary; // its summary.txt, for the JUnit file
    std::string              file;    // of the first failed expectation, and its line
    int                      line = 0;
    Coverage                 coverage; // with TestOptions' coverage path
};
std::string VerdictLine(const SessionVerdict& verdict);
// Below the lines: every failed expectation and host error, then each broken session's report,
// then the sessions a signal stopped (test_report.cpp, with VerdictLine and JUnitXml).
void PrintProblems(const std::vector<SessionVerdict>& verdicts);
// One session run in a child process, as test runs each; its verdict when it is over
// (test_child.cpp).
SessionVerdict RunInChildProcess(const Session& session, const RunOptions& options);

// The run as a whole, which the JUnit file names in its properties.
struct TestRun {
    std::string plugin, pluginSha256, toolVersion;
};
std::string JUnitXml(const std::vector<SessionVerdict>& verdicts, const TestRun& run);
// GitHub Actions' workflow commands for a session that did not pass: "::error file=F,line=N::..."
// at the session's line for each failed expectation, host error and break, and at the plugin's
// source line where the report names one (a path under GITHUB_WORKSPACE made relative to it).
std::string GitHubAnnotations(const SessionVerdict& verdict, const std::string& workspace);
