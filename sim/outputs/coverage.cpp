#include "sim/outputs/coverage.h"

#include <algorithm>
#include <cstdlib>

#include "sim/basics/utf8.h"

static void Size(Coverage* coverage)
{
    coverage->calls.resize(SimCatalogue().size());
    coverage->expectations.resize(ExpectationKindCount);
}

static MenuLineSeen* FindLine(Coverage* coverage, const std::string& menu, const std::string& line)
{
    for (MenuLineSeen& seen : coverage->lines)
        if (seen.menu == menu && seen.line == line)
            return &seen;
    coverage->lines.push_back({menu, line, false});
    return &coverage->lines.back();
}

void NoteFrameCoverage(Coverage* coverage, const SimCall* calls, size_t count, const MenuView& view)
{
    Size(coverage);
    const SimOperation* first = SimCatalogue().data();
    for (size_t i = 0; i < count; ++i)
        if (calls[i].operation)
            ++coverage->calls[static_cast<size_t>(calls[i].operation - first)];
    for (size_t i = 0; i < view.lines.size(); ++i) {
        MenuLineSeen* seen = FindLine(coverage, view.caption, view.lines[i]);
        seen->selected = seen->selected || static_cast<int>(i) == view.selected;
    }
}

void NoteSessionExpectations(Coverage* coverage, const Session& session)
{
    Size(coverage);
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Expect)
            ++coverage->expectations[static_cast<size_t>(step.expectation.what)];
}

void MergeCoverage(Coverage* into, const Coverage& from)
{
    Size(into);
    for (size_t i = 0; i < from.calls.size() && i < into->calls.size(); ++i)
        into->calls[i] += from.calls[i];
    for (size_t i = 0; i < from.expectations.size() && i < into->expectations.size(); ++i)
        into->expectations[i] += from.expectations[i];
    for (const MenuLineSeen& line : from.lines) {
        MenuLineSeen* seen = FindLine(into, line.menu, line.line);
        seen->selected = seen->selected || line.selected;
    }
}

// [SECTION] Between processes
//
// "calls INDEX COUNT" and "line SELECTED MENU\tLINE": menus' texts hold no tab or line end
// once made printable.

std::string CoverageLines(const Coverage& coverage)
{
    std::string text;
    for (size_t i = 0; i < coverage.calls.size(); ++i)
        if (coverage.calls[i] > 0)
            text += "calls " + std::to_string(i) + " " + std::to_string(coverage.calls[i]) + "\n";
    for (const MenuLineSeen& line : coverage.lines)
        text += std::string("line ") + (line.selected ? "1 " : "0 ") + Printable(line.menu, 200) + "\t" +
                Printable(line.line, 200) + "\n";
    return text;
}

void ReadCoverageLine(const std::string& line, Coverage* coverage)
{
    Size(coverage);
    if (line.rfind("calls ", 0) == 0) {
        char*        end = nullptr;
        const size_t index = std::strtoull(line.c_str() + 6, &end, 10);
        if (index < coverage->calls.size())
            coverage->calls[index] += std::strtoull(end, nullptr, 10);
    } else if (line.rfind("line ", 0) == 0 && line.size() > 7) {
        const size_t tab = line.find('\t', 7);
        if (tab == std::string::npos)
            return;
        MenuLineSeen* seen = FindLine(coverage, line.substr(7, tab - 7), line.substr(tab + 1));
        seen->selected = seen->selected || line[5] == '1';
    }
}

// [SECTION] Outputs

std::string CoverageTable(const Coverage& coverage)
{
    std::string text =
        "Coverage:\n  host operations called, of the catalogue's " + std::to_string(SimCatalogue().size()) + ":\n";
    for (size_t i = 0; i < SimCatalogue().size(); ++i) {
        const uint64_t calls = i < coverage.calls.size() ? coverage.calls[i] : 0;
        char           row[128];
        std::snprintf(row, sizeof row, "    %-28s %10llu%s\n", SimCatalogue()[i].name,
                      static_cast<unsigned long long>(calls), calls == 0 ? "  never called" : "");
        text += row;
    }
    text += "  menu lines drawn:\n";
    for (const MenuLineSeen& line : coverage.lines)
        text += "    " + Printable(line.menu, 60) + " > " + Printable(line.line, 60) +
                (line.selected ? "  selected\n" : "  never selected\n");
    text += "  kinds of expectation:\n";
    for (size_t i = 0; i < ExpectationKindCount; ++i) {
        const uint64_t used = i < coverage.expectations.size() ? coverage.expectations[i] : 0;
        char           row[128];
        std::snprintf(row, sizeof row, "    %-28s %10llu%s\n", ExpectationKindName(static_cast<ExpectWhat>(i)),
                      static_cast<unsigned long long>(used), used == 0 ? "  never used" : "");
        text += row;
    }
    return text;
}

std::string CoverageJson(const Coverage& coverage)
{
    std::string json = "{\"operations\":[";
    for (size_t i = 0; i < SimCatalogue().size(); ++i)
        json += std::string(i ? "," : "") + "{\"name\":" + SimJsonString(SimCatalogue()[i].name) +
                ",\"calls\":" + std::to_string(i < coverage.calls.size() ? coverage.calls[i] : 0) + "}";
    json += "],\"menuLines\":[";
    for (size_t i = 0; i < coverage.lines.size(); ++i)
        json += std::string(i ? "," : "") + "{\"menu\":" + SimJsonString(coverage.lines[i].menu) +
                ",\"line\":" + SimJsonString(coverage.lines[i].line) +
                ",\"selected\":" + (coverage.lines[i].selected ? "true" : "false") + "}";
    json += "],\"expectations\":[";
    for (size_t i = 0; i < ExpectationKindCount; ++i)
        json += std::string(i ? "," : "") +
                "{\"kind\":" + SimJsonString(ExpectationKindName(static_cast<ExpectWhat>(i))) +
                ",\"used\":" + std::to_string(i < coverage.expectations.size() ? coverage.expectations[i] : 0) + "}";
    return json + "]}\n";
}
