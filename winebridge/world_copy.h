// The world and what answers remember, as bytes, for the wine half's copy of them: a DLL's
// host operations are answered in its own process, from that copy, and the Linux half keeps
// the copy equal to simhost's by sending it whenever simhost's changed in another way than
// by those answers (a new frame, a session's step, an answer given on Linux).
#pragma once

#include <string>

#include "simhost/simhost_internal.h"

std::string WorldCopyBytes(const SimWorld& world, const SimAnswersMemory& memory);
// False when the bytes do not read back whole as a world; then world and memory are unchanged.
bool WorldCopyRead(const std::string& bytes, SimWorld* world, SimAnswersMemory* memory);
