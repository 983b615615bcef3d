// What sessions exercised, for test --coverage: how often each host operation of the catalogue
// was called, which menu lines were drawn and which of them were ever selected, and which kinds
// of expectation the sessions use. As a short table and as JSON for tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/session/session.h"
#include "sim/world/events.h"
#include "simhost/simhost.h"

struct MenuLineSeen {
    std::string menu; // its caption
    std::string line; // its label
    bool        selected = false;
};

struct Coverage {
    std::vector<uint64_t>     calls;        // per operation, in the catalogue's order
    std::vector<MenuLineSeen> lines;        // in the order first drawn
    std::vector<uint64_t>     expectations; // per kind of expectation, in ExpectWhat's order
};

void NoteFrameCoverage(Coverage* coverage, const SimCall* calls, size_t count, const MenuView& view);
void NoteSessionExpectations(Coverage* coverage, const Session& session);
void MergeCoverage(Coverage* into, const Coverage& from);

// One item a line, for a child process to tell its parent, and back.
std::string CoverageLines(const Coverage& coverage);
void        ReadCoverageLine(const std::string& line, Coverage* coverage); // others are left alone

std::string CoverageTable(const Coverage& coverage); // for stdout: what was never reached, and counts
std::string CoverageJson(const Coverage& coverage);
