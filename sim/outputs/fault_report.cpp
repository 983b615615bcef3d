#include "sim/outputs/fault_report.h"

#include <algorithm>

#include "sim/basics/status.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/outputs/fault_words.h"
#include "sim/outputs/operation_words.h"
#include "sim/world/words.h"

// [SECTION] Places

std::string StopPlace(const Session& session, const Step& step)
{
    return "stopped by signal " + SignalName(StopSignal()) + " at frame " + std::to_string(SimFrame()) + ", " +
           StepPlace(session, step);
}

std::string HostErrorLine(const HostErrorAt& error)
{
    const std::string site = CallSiteWords(error.site);
    return "host error at " + MomentWords(error.at) + (error.place.empty() ? "" : ", " + error.place) + ": " +
           Printable(error.message, 300) + (site.empty() ? "" : "; called from " + site);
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

static std::string Operations(const RecentOperations& recent, const SimFault& fault)
{
    if (recent.calls.empty())
        return "  no host operations before it\n";
    std::string text = "  its last host operations, the latest last:\n";
    for (const SimCall& call : recent.calls)
        text += "    frame " + std::to_string(call.frame) + "  " + DescribeOperation(call) +
                (call.error.empty() ? "" : "  [host error: " + Printable(call.error, 200) + "]") + "\n";
    if (fault.outcome == SimOutcome::Hung && !recent.lastFrame.empty()) {
        std::string counts;
        for (const auto& [name, count] : recent.lastFrame)
            counts += (counts.empty() ? "" : ", ") + name + " " + Counted(count, "time", "times");
        text += "  in frame " + std::to_string(recent.calls.back().frame) + " it called " + counts + "\n";
    }
    return text;
}

std::string FaultReport(const std::string& command, const SimFault& fault, const FaultText& text,
                        const std::string& place, const RecentOperations& recent,
                        const std::vector<std::string>& outputs)
{
    std::string report = "autoheli-sim " + command + ": " + text.headline + "\n";
    report += "  " + text.call + "\n";
    if (!place.empty())
        report += "  session: " + place + "\n";
    report += text.chain;
    report += Operations(recent, fault);
    for (const std::string& output : outputs)
        report += "  " + output + "\n";
    return report;
}
