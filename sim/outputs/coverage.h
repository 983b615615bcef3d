// What sessions exercised, for test --coverage: how often each host operation of the catalogue
// was called (calls the host refused not counted; hashes it does not know listed apart), each
// line of autoheli's menus in either language, whether it was drawn, selected and its action
// run, and which kinds of expectation the sessions use. As a short table and as JSON for tools;
// with --require-coverage, what was never touched fails the run.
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
    bool        drawn = false;
    bool        selected = false;
    bool        ran = false; // selected and carried out: its action, or the menu it opens
};

struct UnknownHash {
    uint64_t hash;
    uint64_t calls;
};

struct Coverage {
    std::vector<uint64_t>     calls;        // per operation, in the catalogue's order
    std::vector<UnknownHash>  unknown;      // in the order first called
    std::vector<MenuLineSeen> lines;        // autoheli's menus first, then others as first drawn
    std::vector<uint64_t>     expectations; // per kind of expectation, in ExpectWhat's order
};

// A frame: its calls, the menu as drawn before it and after it, and whether it opened a menu
// from the one before (the selected line's own action).
void NoteFrameCoverage(Coverage* coverage, const SimCall* calls, size_t count, const MenuView& before,
                       const MenuView& after, bool openedAMenu);
void NoteSessionExpectations(Coverage* coverage, const Session& session);
void MergeCoverage(Coverage* into, const Coverage& from);

// One item a line, for a child process to tell its parent, and back.
std::string CoverageLines(const Coverage& coverage);
void        ReadCoverageLine(const std::string& line, Coverage* coverage); // others are left alone

// What --require-coverage asks for and did not get, a line each: every operation of the
// catalogue called, every line of autoheli's menus in both languages selected.
std::vector<std::string> Untouched(const Coverage& coverage);

std::string CoverageTable(const Coverage& coverage); // for stdout: what was never reached, and counts
struct SessionCoverage {
    std::string     session;
    const Coverage* coverage;
};
// All of them together, and each session's own.
std::string CoverageJson(const Coverage& coverage, const std::vector<SessionCoverage>& sessions);
