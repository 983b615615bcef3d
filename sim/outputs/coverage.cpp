// Index:
//   [SECTION] Counting
//   [SECTION] Between processes
//   [SECTION] Outputs
#include "sim/outputs/coverage.h"

#include <algorithm>
#include <cstdlib>

#include "sim/basics/utf8.h"

// [SECTION] Counting

// autoheli's menus as it draws them, in both languages: a line never drawn is untouched too.
struct KnownMenu {
    // Captions are compared byte for byte with what a frame drew, so when autoheli's wording
    // changes these texts must change with it, or the old ones stay listed as never drawn.
    const char* caption;
    // A menu with fewer than five lines leaves the rest as null pointers, which Size skips. A
    // sixth line would need a larger array.
    const char* lines[5];
};
static const KnownMenu KnownMenus[] = {
    {"自动直升机Mod", {"开"}},
    {"合力选项 Varnok 3318",
     {"警用飞到标记(绳索)", "蛮牛飞到标记(绳索)", "用绳索下直升机", "驾驶员没坐稳", "运兵飞到标记(跳伞)"}},
    {"Auto Helicopter Mod", {"Open"}},
    {"Options Varnok 3318",
     {"Police to marker (rope)", "Manniu to marker (rope)", "Rappel down", "Fling the helicopter",
      "Troops to marker (chute)"}},
};

// Finds the record of a menu and line, or adds one with its flags false, so a pair is held once.
// The pointer goes into the vector, and a later call that adds a line may move its elements: set
// the flags before calling again.
static MenuLineSeen* FindLine(Coverage* coverage, const std::string& menu, const std::string& line)
{
    for (MenuLineSeen& seen : coverage->lines)
        if (seen.menu == menu && seen.line == line)
            return &seen;
    coverage->lines.push_back({menu, line});
    return &coverage->lines.back();
}

// Brings a coverage to full size and may be repeated: resize keeps the counts already there and
// fills new places with zero. Code that indexes by operation or kind relies on it having run
// first.
static void Size(Coverage* coverage)
{
    coverage->calls.resize(SimCatalogue().size());
    coverage->expectations.resize(ExpectationKindCount);
    // Seeded only while the list is empty, so this must come before a drawn line is added. It
    // keeps autoheli's menus at the front and gives a line that is never drawn a record to show
    // for it.
    if (coverage->lines.empty())
        for (const KnownMenu& menu : KnownMenus)
            for (const char* line : menu.lines)
                if (line)
                    FindLine(coverage, menu.caption, line);
}

static void NoteUnknown(Coverage* coverage, uint64_t hash, uint64_t calls)
{
    // Adds to the hash's entry, whether for one call of a frame or a total from another process:
    // with 3 held, adding 4 leaves one entry of 7.
    for (UnknownHash& unknown : coverage->unknown)
        if (unknown.hash == hash) {
            unknown.calls += calls;
            return;
        }
    coverage->unknown.push_back({hash, calls});
}

// What tells a frame's calls from navigation: the first operation of each of the actions.
static bool AnActionRan(const SimCall* calls, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (calls[i].operation && calls[i].error.empty())
            for (const SimOp op :
                 {SimOp::GetBlipIterator, SimOp::TaskRappelFromHelicopter, SimOp::SetEntityCoordsNoOffset})
                if (calls[i].operation == &SimOperationOf(op))
                    return true;
    return false;
}

// The two views serve different marks. The later one gives the lines drawn and selected; the
// earlier one gives the line whose action ran, since by the frame's end the selection may have
// moved or another menu may be up. A negative selection in the earlier view credits no line, and
// is ruled out before it is used as an index.
void NoteFrameCoverage(Coverage* coverage, const SimCall* calls, size_t count, const MenuView& before,
                       const MenuView& after, bool openedAMenu)
{
    Size(coverage);
    // The distance from the catalogue's first entry is the operation's index, which needs the
    // calls to point into the catalogue's own array: an operation at first + 5 counts in calls[5].
    const SimOperation* first = SimCatalogue().data();
    for (size_t i = 0; i < count; ++i) {
        if (!calls[i].operation)
            NoteUnknown(coverage, calls[i].hash, 1);
        else if (calls[i].error.empty()) // a call the host refused did nothing
            ++coverage->calls[static_cast<size_t>(calls[i].operation - first)];
    }
    for (size_t i = 0; i < after.lines.size(); ++i) {
        MenuLineSeen* seen = FindLine(coverage, after.caption, after.lines[i]);
        seen->drawn = true;
        seen->selected = seen->selected || static_cast<int>(i) == after.selected;
    }
    // The line selected when the frame began is the one whose action the frame ran.
    if (before.selected >= 0 && (openedAMenu || AnActionRan(calls, count)))
        FindLine(coverage, before.caption, before.lines[static_cast<size_t>(before.selected)])->ran = true;
}

// Counts the expectations a session holds, from its steps and not from their results. Noting a
// session twice counts it twice.
void NoteSessionExpectations(Coverage* coverage, const Session& session)
{
    Size(coverage);
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Expect)
            ++coverage->expectations[static_cast<size_t>(step.expectation.what)];
}

// Counts are added and flags joined, so the order of merging does not change the totals, only the
// order in which unknown hashes and other menus' lines are listed.
void MergeCoverage(Coverage* into, const Coverage& from)
{
    Size(into);
    // The source may never have been sized. Its empty vectors then add nothing, which is why both
    // lengths bound the loop.
    for (size_t i = 0; i < from.calls.size() && i < into->calls.size(); ++i)
        into->calls[i] += from.calls[i];
    for (const UnknownHash& unknown : from.unknown)
        NoteUnknown(into, unknown.hash, unknown.calls);
    for (size_t i = 0; i < from.expectations.size() && i < into->expectations.size(); ++i)
        into->expectations[i] += from.expectations[i];
    for (const MenuLineSeen& line : from.lines) {
        MenuLineSeen* seen = FindLine(into, line.menu, line.line);
        seen->drawn = seen->drawn || line.drawn;
        seen->selected = seen->selected || line.selected;
        seen->ran = seen->ran || line.ran;
    }
}

// [SECTION] Between processes
//
// "calls INDEX COUNT", "unknown HASH COUNT" and "line DSR MENU\tLINE" (drawn, selected, ran as
// 0 or 1): menus' texts hold no tab or line end once made printable.

std::string CoverageLines(const Coverage& coverage)
{
    std::string text;
    // Operations without calls and lines not drawn are left out, since the reader's own Size
    // supplies them.
    for (size_t i = 0; i < coverage.calls.size(); ++i)
        if (coverage.calls[i] > 0)
            text += "calls " + std::to_string(i) + " " + std::to_string(coverage.calls[i]) + "\n";
    for (const UnknownHash& unknown : coverage.unknown)
        text += "unknown " + std::to_string(unknown.hash) + " " + std::to_string(unknown.calls) + "\n";
    for (const MenuLineSeen& line : coverage.lines)
        if (line.drawn)
            text += std::string("line ") + (line.drawn ? "1" : "0") + (line.selected ? "1" : "0") +
                    (line.ran ? "1 " : "0 ") + Printable(line.menu, 200) + "\t" + Printable(line.line, 200) + "\n";
    return text;
}

void ReadCoverageLine(const std::string& line, Coverage* coverage)
{
    Size(coverage);
    char* end = nullptr;
    if (line.rfind("calls ", 0) == 0) {
        // The first number starts after the six characters of the prefix, and end stops at the
        // space behind it, which the second strtoull skips. "calls 12 340" adds 340 to calls[12];
        // an index past the catalogue is dropped.
        const size_t index = std::strtoull(line.c_str() + 6, &end, 10);
        if (index < coverage->calls.size())
            coverage->calls[index] += std::strtoull(end, nullptr, 10);
    } else if (line.rfind("unknown ", 0) == 0) {
        const uint64_t hash = std::strtoull(line.c_str() + 8, &end, 10);
        NoteUnknown(coverage, hash, std::strtoull(end, nullptr, 10));
    } else if (line.rfind("line ", 0) == 0 && line.size() > 9) {
        // The flags stand at 5, 6 and 7, a space at 8, and the menu's text runs from 9 to the tab.
        // With flags 110 the line was drawn and selected but its action did not run.
        const size_t tab = line.find('\t', 9);
        if (tab == std::string::npos)
            return;
        MenuLineSeen* seen = FindLine(coverage, line.substr(9, tab - 9), line.substr(tab + 1));
        seen->drawn = seen->drawn || line[5] == '1';
        seen->selected = seen->selected || line[6] == '1';
        seen->ran = seen->ran || line[7] == '1';
    }
}

// [SECTION] Outputs

// Every operation of the catalogue and every line of autoheli's menus, touched or not, with
// what the sessions did to them: what each output lists.
static Coverage Whole(const Coverage& given)
{
    // Merging into a fresh coverage leaves the caller's as it was and gives full-sized vectors, so
    // the outputs can index them without testing bounds.
    Coverage whole;
    MergeCoverage(&whole, given); // which sizes it first
    return whole;
}

std::vector<std::string> Untouched(const Coverage& coverage)
{
    std::vector<std::string> untouched;
    // This reads the counts as given, not the full-sized copy, so an operation beyond their end
    // counts as never called.
    for (size_t i = 0; i < SimCatalogue().size(); ++i)
        if (i >= coverage.calls.size() || coverage.calls[i] == 0)
            untouched.push_back(std::string("host operation ") + SimCatalogue()[i].name + " never called");
    const Coverage known = Whole(coverage);
    for (const MenuLineSeen& line : known.lines) {
        // The list may also hold other menus that a session drew; their lines are not asked for.
        const bool autoheli = std::any_of(std::begin(KnownMenus), std::end(KnownMenus),
                                          [&line](const KnownMenu& menu) { return line.menu == menu.caption; });
        if (autoheli && !line.selected)
            untouched.push_back("menu line " + Printable(line.menu, 60) + " > " + Printable(line.line, 60) +
                                (line.drawn ? " never selected" : " never drawn"));
    }
    return untouched;
}

static const char* LineState(const MenuLineSeen& line)
{
    // Tested from the furthest stage back, so the first that holds is named: a line drawn and
    // selected but not run gets the second text.
    return line.ran        ? "  selected, its action ran\n"
           : line.selected ? "  selected, its action never ran\n"
           : line.drawn    ? "  never selected\n"
                           : "  never drawn\n";
}

std::string CoverageTable(const Coverage& given)
{
    const Coverage coverage = Whole(given);
    std::string    text =
        "Coverage:\n  host operations called, of the catalogue's " + std::to_string(SimCatalogue().size()) + ":\n";
    char row[128];
    for (size_t i = 0; i < SimCatalogue().size(); ++i) {
        const uint64_t calls = coverage.calls[i];
        std::snprintf(row, sizeof row, "    %-28s %10llu%s\n", SimCatalogue()[i].name,
                      static_cast<unsigned long long>(calls), calls == 0 ? "  never called" : "");
        text += row;
    }
    for (const UnknownHash& unknown : coverage.unknown) {
        std::snprintf(row, sizeof row, "    unknown 0x%016llX      %10llu\n",
                      static_cast<unsigned long long>(unknown.hash), static_cast<unsigned long long>(unknown.calls));
        text += row;
    }
    text += "  menu lines:\n";
    for (const MenuLineSeen& line : coverage.lines)
        text += "    " + Printable(line.menu, 60) + " > " + Printable(line.line, 60) + LineState(line);
    text += "  kinds of expectation:\n";
    for (size_t i = 0; i < ExpectationKindCount; ++i) {
        const uint64_t used = coverage.expectations[i];
        std::snprintf(row, sizeof row, "    %-28s %10llu%s\n", ExpectationKindName(static_cast<ExpectWhat>(i)),
                      static_cast<unsigned long long>(used), used == 0 ? "  never used" : "");
        text += row;
    }
    return text;
}

// Returns the fields without braces, because CoverageJson puts the same set into the object for
// the whole and into each session's, after its name.
static std::string CoverageFields(const Coverage& given)
{
    const Coverage coverage = Whole(given);
    std::string    json = "\"operations\":[";
    for (size_t i = 0; i < SimCatalogue().size(); ++i)
        json += std::string(i ? "," : "") + "{\"name\":" + SimJsonString(SimCatalogue()[i].name) +
                ",\"calls\":" + std::to_string(coverage.calls[i]) + "}";
    json += "],\"unknownHashes\":[";
    for (size_t i = 0; i < coverage.unknown.size(); ++i) {
        char hash[32];
        // A string and not a number: readers that keep JSON numbers as doubles would lose digits
        // of a hash above 2^53.
        std::snprintf(hash, sizeof hash, "\"0x%016llX\"", static_cast<unsigned long long>(coverage.unknown[i].hash));
        json += std::string(i ? "," : "") + "{\"hash\":" + hash +
                ",\"calls\":" + std::to_string(coverage.unknown[i].calls) + "}";
    }
    json += "],\"menuLines\":[";
    for (size_t i = 0; i < coverage.lines.size(); ++i) {
        const MenuLineSeen& line = coverage.lines[i];
        json += std::string(i ? "," : "") + "{\"menu\":" + SimJsonString(line.menu) +
                ",\"line\":" + SimJsonString(line.line) + ",\"drawn\":" + (line.drawn ? "true" : "false") +
                ",\"selected\":" + (line.selected ? "true" : "false") + ",\"ran\":" + (line.ran ? "true" : "false") +
                "}";
    }
    json += "],\"expectations\":[";
    for (size_t i = 0; i < ExpectationKindCount; ++i)
        json += std::string(i ? "," : "") +
                "{\"kind\":" + SimJsonString(ExpectationKindName(static_cast<ExpectWhat>(i))) +
                ",\"used\":" + std::to_string(coverage.expectations[i]) + "}";
    return json + "]";
}

// Each session's coverage pointer is followed untested, so it must not be null and must stay valid
// until the return.
std::string CoverageJson(const Coverage& coverage, const std::vector<SessionCoverage>& sessions)
{
    std::string json = "{" + CoverageFields(coverage) + ",\"sessions\":[";
    for (size_t i = 0; i < sessions.size(); ++i)
        json += std::string(i ? "," : "") + "{\"session\":" + SimJsonString(sessions[i].session) + "," +
                CoverageFields(*sessions[i].coverage) + "}";
    return json + "]}\n";
}
