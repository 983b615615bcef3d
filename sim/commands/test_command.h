// Sessions as tests: many sessions run, each in a child process of its own (the host is one per
// process), a line each, and a closing count, as CI reads it.
//
//   passed  tests/sessions/wrap.session: 6 expectations met (0.4 s)
//   FAILED  sim/sessions/demo.session: sim/sessions/demo.session:125: expected ..., got ... (and 1 more)
//   2 passed, 1 failed
//
// A session passes when it runs to its end with every expectation met and no host error.
#pragma once

#include <string>
#include <vector>

#include "sim/commands/run.h"
#include "sim/session/session.h"
#include "sim/world/driver.h"

struct TestOptions {
    std::vector<std::string> inputs; // session files, and folders searched for *.session
    std::string              plugin;
    std::string              outputFolder = "out/test"; // each session's outputs in a folder of its name
    std::string              font;
    int                      jobs = 1;  // sessions run at once
    std::string              junitPath; // when set: JUnit XML for CI
    uint32_t                 frameTimeoutMs = DefaultFrameTimeoutMs;
};

// The session files the inputs name, folders searched recursively in name order; false with a
// reason when an input is neither, or none is found.
bool FindSessions(const std::vector<std::string>& inputs, std::vector<std::string>* paths, std::string* error);

// StatusDone when every session passed, StatusFailed when one did not, StatusRefused (before
// any session runs) when a session cannot be read or parsed, with the reasons on stderr.
int TestSessions(const TestOptions& options);

// What a session's run came to, and the one line that says so.
struct SessionVerdict {
    std::string              path;
    bool                     passed = false;
    std::string              reason;  // why it failed, when it did; else what it checked
    std::vector<std::string> details; // every failed expectation and host error
    double                   seconds = 0;
};
std::string VerdictLine(const SessionVerdict& verdict);
// One session run in a child process, as test runs each; its verdict when it is over.
SessionVerdict RunInChildProcess(const Session& session, const RunOptions& options);
std::string    JUnitXml(const std::vector<SessionVerdict>& verdicts);
