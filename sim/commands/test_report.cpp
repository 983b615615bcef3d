// What test says of its sessions: a line each, the failures and breaks below them, and JUnit XML.
#include <cstdio>

#include "sim/basics/utf8.h"
#include "sim/commands/test_command.h"

std::string VerdictLine(const SessionVerdict& verdict)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " (%.1f s)", verdict.seconds);
    const char* word = verdict.passed                   ? "passed  "
                       : verdict.errorType.empty()      ? "FAILED  "
                       : verdict.errorType == "stopped" ? "STOPPED "
                                                        : "BROKE   ";
    return std::string(word) + Printable(verdict.path, 200) + ": " + verdict.reason + (verdict.passed ? seconds : "");
}

static std::string Xml(const std::string& text)
{
    std::string xml;
    for (const char c : Printable(text, 100000)) {
        switch (c) {
        case '&': xml += "&amp;"; break;
        case '<': xml += "&lt;"; break;
        case '>': xml += "&gt;"; break;
        case '"': xml += "&quot;"; break;
        default: xml += c;
        }
    }
    return xml;
}

// A broken session's error: its kind, the headline, and the report with the plugin's last
// host operations and where the outputs are.
static std::string JUnitError(const SessionVerdict& verdict)
{
    std::string body;
    for (const std::string& line : verdict.report)
        body += Xml(line) + "\n";
    if (!verdict.outputFolder.empty())
        body += "outputs: " + Xml(verdict.outputFolder) + "\n";
    return "      <error type=\"" + verdict.errorType + "\" message=\"" + Xml(verdict.reason) + "\">" + body +
           "</error>\n";
}

std::string JUnitXml(const std::vector<SessionVerdict>& verdicts)
{
    size_t failures = 0, errors = 0;
    double seconds = 0;
    for (const SessionVerdict& verdict : verdicts) {
        errors += !verdict.passed && !verdict.errorType.empty() ? 1 : 0;
        failures += !verdict.passed && verdict.errorType.empty() ? 1 : 0;
        seconds += verdict.seconds;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"autoheli-sim\" tests=\"" +
        std::to_string(verdicts.size()) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
        std::to_string(errors) + "\" time=\"" + time + "\">\n";
    for (const SessionVerdict& verdict : verdicts) {
        std::snprintf(time, sizeof time, "%.3f", verdict.seconds);
        xml += "    <testcase classname=\"sessions\" name=\"" + Xml(verdict.path) + "\" time=\"" + time + "\"";
        if (!verdict.file.empty())
            xml += " file=\"" + Xml(verdict.file) + "\" line=\"" + std::to_string(verdict.line) + "\"";
        if (verdict.passed) {
            xml += "/>\n";
            continue;
        }
        if (!verdict.errorType.empty()) {
            xml += ">\n" + JUnitError(verdict) + "    </testcase>\n";
            continue;
        }
        std::string details;
        for (const std::string& detail : verdict.details)
            details += Xml(detail) + "\n";
        xml += ">\n      <failure message=\"" + Xml(verdict.reason) + "\">" + details + "</failure>\n    </testcase>\n";
    }
    return xml + "  </testsuite>\n</testsuites>\n";
}

// Every failed expectation and host error of the sessions that ran to their end.
static void PrintFailures(const std::vector<SessionVerdict>& verdicts)
{
    bool first = true;
    for (const SessionVerdict& verdict : verdicts) {
        if (verdict.passed || !verdict.errorType.empty())
            continue;
        for (const std::string& detail : verdict.details) {
            std::printf("%s  %s\n", first ? "\nFailures:\n" : "", detail.c_str());
            first = false;
        }
    }
}

// Each broken session's report as run gives it, its last host operations and its outputs
// among them; a session stopped for its timeout or by a signal has only where its outputs are.
static void PrintBreaks(const std::vector<SessionVerdict>& verdicts, bool stopped)
{
    bool first = true;
    for (const SessionVerdict& verdict : verdicts) {
        if (verdict.passed || verdict.errorType.empty() || (verdict.errorType == "stopped") != stopped)
            continue;
        std::printf("%s  %s: %s\n",
                    !first    ? ""
                    : stopped ? "\nStopped:\n"
                              : "\nBroke:\n",
                    Printable(verdict.path, 200).c_str(), verdict.reason.c_str());
        first = false;
        for (size_t i = 1; i < verdict.report.size(); ++i)
            std::printf("  %s\n", verdict.report[i].c_str());
        if (verdict.report.empty() && !verdict.outputFolder.empty())
            std::printf("    outputs:  %s\n", verdict.outputFolder.c_str());
    }
}

void PrintProblems(const std::vector<SessionVerdict>& verdicts)
{
    PrintFailures(verdicts);
    PrintBreaks(verdicts, false);
    PrintBreaks(verdicts, true);
}
