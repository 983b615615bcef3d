// The exit statuses of autoheli-sim, which every command and what reports a break share.
#pragma once

constexpr int StatusDone = 0;
constexpr int StatusFailed = 1;  // host errors, a failed expectation, a difference found, an output not written
constexpr int StatusRefused = 2; // bad input, reported before anything is simulated
constexpr int StatusCrashed = 3; // the plugin crashed: a fatal signal or exception, in it or its DLL's process
constexpr int StatusHung = 4;    // the plugin hung: a call into it past its time or its budget of host operations
