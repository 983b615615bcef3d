// Comparing two builds of the plugin: the same session run on each module, and whether the
// host saw the same thing in every frame. What the host sees of an operation does not depend
// on where either module keeps its data: numbers and floats by their slots' bits, texts by
// their bytes, out-pointers by the value the host wrote, the answer by its kind.
#pragma once

#include <string>

#include "sim/session/session.h"
#include "sim/world/driver.h"
#include "simhost/simhost.h"

// Each module is installed in a folder of its own with the same autoheli.ini beside it: ini,
// else the session's ini step, else none.
// StatusDone with one line in *report when both modules made the same host operations with
// the same slots and answers in every frame; StatusFailed with every frame that differs in
// *report, the first in full; StatusRefused with a reason in *error when a module or the ini
// cannot be loaded; StatusCrashed or StatusHung with the report in *report when a module broke,
// which ends the comparison there. The same ini, when named, lies beside both.
int CompareSession(const Session& session, const std::string& pluginA, const std::string& pluginB,
                   const std::string& ini, std::string* report, std::string* error,
                   uint32_t frameTimeoutMs = DefaultFrameTimeoutMs);
// The same against a trace that run wrote earlier (a golden trace) instead of a first module;
// StatusRefused also when the trace cannot be read or holds a line that is not a trace's.
int CompareWithTrace(const Session& session, const std::string& tracePath, const std::string& plugin,
                     const std::string& ini, std::string* report, std::string* error,
                     uint32_t frameTimeoutMs = DefaultFrameTimeoutMs);

SimCall SeenByHost(const SimCall& call);                // the call with addresses left out
bool    SameToHost(const SimCall& a, const SimCall& b); // of two calls SeenByHost made
