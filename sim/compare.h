// Comparing two builds of the plugin: the same session run on each module, and whether the
// host saw the same thing in every frame. What the host sees of an operation does not depend
// on where either module keeps its data: numbers and floats by their slots' bits, texts by
// their bytes, out-pointers by the value the host wrote, the answer by its kind.
#pragma once

#include <string>

#include "sim/session.h"
#include "simhost/simhost.h"

// Each module is installed in a folder of its own with the same autoheli.ini beside it: ini,
// else the session's ini step, else none.
// StatusDone with one line in *report when both modules made the same host operations with
// the same slots and answers in every frame; StatusFailed with the first difference in
// *report; StatusRefused with a reason in *error when a module or the ini cannot be loaded.
int CompareSession(const Session& session, const std::string& pluginA, const std::string& pluginB,
                   const std::string& ini, std::string* report, std::string* error);

SimCall     SeenByHost(const SimCall& call);                   // the call with addresses left out
bool        SameToHost(const SimCall& a, const SimCall& b);    // of two calls SeenByHost made
std::string HowTheyDiffer(const SimCall& a, const SimCall& b); // "argument 4: 120 against 121"
std::string DescribeOperation(const SimCall& call);            // GetOffsetInWorldCoords(257, 0, 5, 120) -> (...)
