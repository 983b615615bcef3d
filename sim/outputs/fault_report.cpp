// What is gathered when the plugin breaks or errs (fault_report.h).
//
// Index:
//   [SECTION] Places
//   [SECTION] Recent operations
//   [SECTION] Sources, read after the fault
//   [SECTION] The report
#include "sim/outputs/fault_report.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <map>

#include "sim/basics/status.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/system/system.h"

// [SECTION] Places

std::string StopPlace(const Session& session, const Step& step)
{
    return StopWords(StopSignal(), SimFrame(), StepPlace(session, step));
}

// [SECTION] Recent operations

void KeepRecent(RecentOperations* recent, const std::vector<SimCall>& frame)
{
    const size_t from = frame.size() > RecentOperationsKept ? frame.size() - RecentOperationsKept : 0;
    for (size_t i = from; i < frame.size(); ++i)
        recent->calls.push_back(frame[i]);
    while (recent->calls.size() > RecentOperationsKept)
        recent->calls.pop_front();
    if (frame.empty())
        return; // a frame in which the script waited says nothing of what it does
    recent->lastFrame.clear();
    for (const SimCall& call : frame) {
        const std::string name = call.operation ? call.operation->name : SimFormatHex(call.hash);
        const auto        same = std::find_if(recent->lastFrame.begin(), recent->lastFrame.end(),
                                              [&name](const auto& counted) { return counted.first == name; });
        if (same == recent->lastFrame.end())
            recent->lastFrame.emplace_back(name, 1);
        else
            ++same->second;
    }
}

// [SECTION] Sources, read after the fault

// The function's name is what a reader looks for: "Recurse(int) [clone .localalias]" is
// Recurse(int), a symbol table's "_Z7Recursei" is Recurse(int), and a long list of
// parameters is shortened.
static std::string Readable(const std::string& symbol)
{
    if (symbol.empty())
        return "";
    int         status = 0;
    char*       demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    std::string name = demangled ? demangled : symbol;
    std::free(demangled);
    name = name.substr(0, name.find(" [clone"));
    const size_t open = name.find('(');
    if (open != std::string::npos && name.size() - open > 24)
        name = name.substr(0, open) + "(...)";
    return name;
}

// "tests/x.cpp" for a file below the working folder, the file as the debug information names
// it otherwise.
static std::string Shorter(const std::string& file)
{
    const std::string here = CurrentFolder();
    if (file.empty() || here.empty())
        return file;
    const std::string folder = here + "/";
    return file.compare(0, folder.size(), folder) == 0 ? file.substr(folder.size()) : file;
}

static SimSourcePlace Readable(SimSourcePlace place)
{
    place.function = Readable(place.function);
    place.file = Shorter(place.file);
    return place;
}

// Where in the source a return address's call lies: the instruction before it.
static uint64_t SourceOffset(const SimCodePlace& place)
{
    return place.offset - (place.returnAddress && place.offset > 0 ? 1 : 0);
}

FaultSources ReadFaultSources(const SimFault& fault)
{
    FaultSources                 sources;
    std::vector<SimSourcePlace*> found[SimFaultModules];
    std::vector<uint64_t>        offsets[SimFaultModules];
    const auto                   ask = [&](const SimCodePlace& place, SimSourcePlace* source) {
        if (place.module >= 0 && place.module < SimFaultModules) {
            found[place.module].push_back(source);
            offsets[place.module].push_back(SourceOffset(place));
        }
    };
    ask(fault.at, &sources.at);
    ask(fault.caller, &sources.caller);
    for (int i = 0; i < fault.chainLength; ++i)
        ask(fault.chain[i], &sources.chain[i]);
    for (int module = 0; module < fault.moduleCount && module < SimFaultModules; ++module) {
        const std::vector<SimSourcePlace> places = SimSourcePlaces(fault.modules[module], offsets[module]);
        for (size_t i = 0; i < places.size(); ++i)
            *found[module][i] = Readable(places[i]);
    }
    return sources;
}

// The place of a host error's call, read once however often it is named.
static const SimSourcePlace& SiteSource(const SimCallSite& site)
{
    static std::map<std::pair<std::string, uint64_t>, SimSourcePlace> known;
    const auto                                                        found = known.find({site.module, site.offset});
    if (found != known.end())
        return found->second;
    const SimCodePlace call{0, true, 0, site.offset};
    return known[{site.module, site.offset}] = Readable(SimSourcePlaces(site.module, {SourceOffset(call)})[0]);
}

std::string HostErrorLine(const HostErrorAt& error)
{
    const std::string site = error.site.module.empty() ? "" : CallSiteWords(error.site, SiteSource(error.site));
    return HostErrorWords(MomentWords(error.at), error.place, error.message, site);
}

// [SECTION] The report

FaultText DescribeFault(const SimFault& fault)
{
    const FaultSources sources = ReadFaultSources(fault);
    return {FaultHeadline(fault, sources), FaultCallWords(fault), FaultChainLines(fault, sources)};
}

int FaultStatus(const SimFault& fault)
{
    switch (fault.outcome) {
    case SimOutcome::Crashed: return StatusCrashed;
    case SimOutcome::Hung: return StatusHung;
    case SimOutcome::Running:
    case SimOutcome::Stopped: return StatusDone; // a stop's status is its signal's
    }
    return StatusDone;
}

std::string FaultReport(const std::string& command, const SimFault& fault, const FaultText& text,
                        const std::string& place, const RecentOperations& recent,
                        const std::vector<std::string>& outputs)
{
    return FaultReportWords(command, fault, text.headline, text.call, text.chain, place, recent, outputs);
}
