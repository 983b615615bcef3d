// One session of test's in a child process of its own (the host is one per process): the
// child runs it and tells its parent what came of it, line by line, even from a signal
// handler as the program ends there; the parent starts children, waits for them within the
// timeout, passes a stop on, and reads each child's lines into the session's verdict. A
// plugin that is a DLL runs in a wine process kept warm between the sessions of each worker.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/commands/run.h"
#include "sim/commands/test_command.h"
#include "sim/system/system.h"

struct Child {
    ChildProcess                          process;
    size_t                                index = 0; // of the session
    size_t                                slot = 0;  // its worker's, of those running at once
    std::string                           report;
    std::chrono::steady_clock::time_point start;
    bool                                  timedOut = false;  // killed for running past the timeout
    bool                                  stopAsked = false; // passed the signal that asks to end
    std::string                           outputFolder;
};

// A child for a session, in its worker's slot; false when it cannot be started. The child dies
// with this process, however this process ends.
bool StartChild(const Session& session, const RunOptions& options, size_t index, size_t slot, Child* child);
// Reads from every running child until one has finished; its verdict, in its session's place.
void AwaitOne(std::vector<Child>* running, const std::vector<std::string>& paths, std::vector<SessionVerdict>* verdicts,
              std::vector<bool>* done, uint32_t timeoutMs);
// In a program started again as a child for its work, which StartChild asked of it: the
// session's run, and its report to the parent on reportFd. Does not return.
[[noreturn]] void RunInChild(const Session& session, const RunOptions& options, int reportFd);

// A plugin that is a DLL runs in a wine process kept warm between the sessions of each worker
// (of test's --jobs, of watch's runs), from here until EndWarmWine.
void KeepWineWarmFor(const std::string& plugin);
void EndWarmWine();
bool WineKeptWarm();
