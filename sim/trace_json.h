// The trace as JSON Lines: one object per host operation.
//
//   {"frame":3,"time":60033,"name":"GetScreenResolution","hash":"0x888D57E407E63624",
//    "args":[{"wrote":1280},{"wrote":720}],"answer":null}
//
// Arguments by kind: signed and unsigned as numbers, floats as the shortest number that reads
// back as the same 32-bit float, texts as strings, out-pointers as {"wrote": value}. The
// answer by result kind: a number, true/false, [x, y, z], or null for none. A slot that
// breaks its kind (upper half set) is shown as a "0x..." string.
#pragma once

#include <string>

#include "simhost/simhost.h"

std::string TraceJsonLine(const SimCall& call); // without the newline; slots and answer as SimFormatSlot's JSON
