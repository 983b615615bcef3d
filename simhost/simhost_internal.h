// Shared between the parts of simhost; not for tests.
#pragma once

#include <cstdint>
#include <string>

#include "simhost/simhost.h"

// What the result area holds before a call fills it, so that a plugin reading stale or
// wider-than-declared results sees garbage, not plausible values.
constexpr uint64_t SimResultFill = 0xCDCDCDCDCDCDCDCDull;

void     SimRecordError(const std::string& message); // any thread
void     SimScriptReturned();                        // the script function came back (a real one never does)
uint32_t SimPluginClockRead();                       // what the plugin's GetTickCount answers

// Answers one host operation from the world and fills the result area; texts are the decoded
// text arguments, indexed like the slots.
void SimAnswerOperation(const SimOperation& operation, const uint64_t* slots, const std::string* texts,
                        uint64_t* result);
void SimResetWorld();
void SimResetAnswers(); // what answers remember between calls: the text being built, the blip cursor
