// A fault the program cannot come back from (simhost's last words) ends it in the signal
// handler, after this report: made there from the fault record without allocating, in the
// words of every report, written to stderr, into the summary's file, and to whoever else the
// command asks, and then the program's end with the break's status.
#pragma once

#include <cstddef>
#include <string>

#include "sim/session/steps.h"
#include "simhost/simhost.h"

// For the command under way: its name, the file the report goes into as the summary (empty for
// none), what its outputs hold when it ends there ("its trace holds every frame before this
// one"), and what to do first (play gives the terminal back). Async-signal-safe as called there.
void SetLastWords(const char* command, const std::string& summaryPath, const char* outputs, void (*first)() = nullptr);
// Whoever else hears the report, after it is written (test's child tells its parent).
void SetLastWordsListener(void (*listener)(const SimFault& fault, const char* report, size_t length));
void NoteLastWordsPlace(const std::string& place);           // the session's step under way
void NoteEachStep(StepHooks* hooks, const Session& session); // each step's place, as it starts
