// A host operation in words, as the crash report, the summary and compare's report show it:
// texts made printable and cut at 60 bytes, slots and answers in simhost's plain style.
#pragma once

#include <string>

#include "simhost/simhost.h"

std::string DescribeOperation(const SimCall& call);            // GetOffsetInWorldCoords(257, 0, 5, 120) -> (...)
std::string HowTheyDiffer(const SimCall& a, const SimCall& b); // "argument 4: 120 against 121"; unknown hashes in hex
