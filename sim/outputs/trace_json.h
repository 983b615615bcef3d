// The trace as JSON Lines: first the session it was made from, then one object per host
// operation, and one per key event the session sent, before the frame that first sees it.
//
//   {"session":"demo.session"}
//   {"frame":3,"tick":60033,"key":"NUM5","event":"repeat"}
//   {"frame":3,"tick":60033,"name":"GetScreenResolution","hash":"0x888D57E407E63624",
//    "args":[{"wrote":1280},{"wrote":720}],"answer":null}
//
// The frame's number and the tick count the plugin's clock read during it.
// Arguments by kind: signed and unsigned as numbers, floats as the shortest number that reads
// back as the same 32-bit float, texts as strings, out-pointers as {"wrote": value}. The
// answer by result kind: a number, true/false, [x, y, z], or null for none. A slot that
// breaks its kind (upper half set) is shown as a "0x..." string. An operation that caused a
// host error ends with it: "error":"TaskRappelFromHelicopter: 1 arguments, expected 2". One
// the host does not know has a null name and its slots as "0x..." strings.
#pragma once

#include <string>

#include "simhost/simhost.h"

std::string TraceJsonLine(const SimCall& call); // without the newline; slots and answer as SimFormatSlot's JSON

// The first line: the session's file name, by which compare --trace tells another session's
// trace. Traces made before it have none.
std::string TraceSessionLine(const std::string& sessionPath);                        // without the newline
std::string TraceSessionName(const std::string& sessionPath);                        // "demo.session"
bool        ReadTraceSessionLine(const std::string& line, std::string* sessionName); // false: no such line

// A key event's line: the frame that first sees it, the tick count then, the key by the name a
// session gives it, and "press", "repeat" or "release". Traces made before them have none.
std::string TraceKeyLine(uint64_t frame, uint32_t tick, const std::string& key, const char* event); // no newline
bool        IsTraceKeyLine(const std::string& line);

// A line TraceJsonLine wrote, read back into the call as the host saw it: slots by their kind,
// texts, what the host wrote through out-pointers, the answer; the addresses of texts and
// out-pointers, which the trace does not keep, as 0. The tick count may be named "time", as
// older traces name it, or "tick". False with what is wrong.
bool ReadTraceJsonLine(const std::string& line, SimCall* call, std::string* problem);
