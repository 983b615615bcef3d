// What test says of its sessions: a line each, the failures and breaks below them, JUnit XML,
// and GitHub Actions' annotations.
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "sim/basics/utf8.h"
#include "sim/commands/test_command.h"

// Turns finished session verdicts into text for four readers: a one-line result, the problem lists
// on stdout, a JUnit document and GitHub annotations. Nothing is kept between calls, as each
// function reads only the verdicts it is given. They share one reading of a verdict: passed, or
// not passed with an empty errorType for a session that ran and missed expectations, or an
// errorType that says why it did not run to its end. The types "skipped" and "stopped" are
// compared as text throughout, so a change to either word must be made in every function here.
std::string VerdictLine(const SessionVerdict& verdict)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " (%.1f s)", verdict.seconds);
    // The order matters: an empty errorType is an ordinary failure and must be caught before the
    // type names are compared. A type that is neither "stopped" nor "skipped" falls through to
    // BROKE. Every word is padded to eight characters so that the paths line up.
    const char* word = verdict.passed                   ? "passed  "
                       : verdict.errorType.empty()      ? "FAILED  "
                       : verdict.errorType == "stopped" ? "STOPPED "
                       : verdict.errorType == "skipped" ? "SKIPPED "
                                                        : "BROKE   ";
    return std::string(word) + Printable(verdict.path, 200) + ": " + verdict.reason + (verdict.passed ? seconds : "");
}

// Escapes text for both element content and double-quoted attributes. It goes through the input
// once, so the ampersand of an entity it has just written is not escaped again: a<b&c becomes
// a&lt;b&amp;c. The limit of 100000 is applied before escaping, so the result can be longer.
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

// Fixed to three decimals, so 1.5 gives 1.500; used for the suite's total and for each case.
static std::string Seconds(double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    return time;
}

static std::string JUnitProperties(const TestRun& run)
{
    return "    <properties>\n      <property name=\"plugin\" value=\"" + Xml(run.plugin) +
           "\"/>\n      <property name=\"plugin.sha256\" value=\"" + run.pluginSha256 +
           "\"/>\n      <property name=\"autoheli-sim.version\" value=\"" + Xml(run.toolVersion) +
           "\"/>\n    </properties>\n";
}

// What the testcase holds: nothing for a pass, else why, and for a session that ran its
// summary, and a broken one's report.
static std::string JUnitCaseBody(const SessionVerdict& verdict)
{
    std::string body;
    // Skipped is tested first because it is an errorType too and would otherwise be written as an
    // error.
    if (verdict.errorType == "skipped") {
        body = "      <skipped message=\"" + Xml(verdict.reason) + "\"/>\n";
    } else if (!verdict.errorType.empty()) {
        body = JUnitError(verdict);
    } else if (!verdict.passed) {
        std::string details;
        for (const std::string& detail : verdict.details)
            details += Xml(detail) + "\n";
        body = "      <failure message=\"" + Xml(verdict.reason) + "\">" + details + "</failure>\n";
    }
    // Does not depend on the branch above: a passed session with a summary also gets a system-out
    // element.
    if (!verdict.summary.empty()) {
        std::string summary;
        // Walks the summary line by line, with its end standing in for a missing last newline. A
        // closing newline adds no empty line: for "a\n" the first turn takes "a" with end at 1,
        // then at becomes 2, the size, and the loop stops.
        for (size_t at = 0, end; at < verdict.summary.size(); at = end + 1) {
            end = verdict.summary.find('\n', at);
            end = end == std::string::npos ? verdict.summary.size() : end;
            summary += Xml(verdict.summary.substr(at, end - at)) + "\n";
        }
        body += "      <system-out>" + summary + "</system-out>\n";
    }
    if (!verdict.errorType.empty() && !verdict.report.empty()) {
        std::string report;
        for (const std::string& line : verdict.report)
            report += Xml(line) + "\n";
        body += "      <system-err>" + report + "</system-err>\n";
    }
    return body;
}

std::string JUnitXml(const std::vector<SessionVerdict>& verdicts, const TestRun& run)
{
    size_t failures = 0, errors = 0, skipped = 0;
    double seconds = 0;
    // The counts go into the testsuite tag, so they need a pass of their own before any testcase
    // is written. A verdict adds to one count at most, and a stopped session counts as an error.
    // With one pass, one missed expectation, one stopped and one skipped session the tag says
    // tests 4, failures 1, errors 1, skipped 1.
    for (const SessionVerdict& verdict : verdicts) {
        const bool notRun = verdict.errorType == "skipped";
        skipped += notRun ? 1 : 0;
        errors += !verdict.passed && !notRun && !verdict.errorType.empty() ? 1 : 0;
        failures += !verdict.passed && verdict.errorType.empty() ? 1 : 0;
        seconds += verdict.seconds;
    }
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"autoheli-sim\" tests=\"" +
        std::to_string(verdicts.size()) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
        std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + Seconds(seconds) + "\">\n" +
        JUnitProperties(run);
    for (const SessionVerdict& verdict : verdicts) {
        xml += "    <testcase classname=\"sessions\" name=\"" + Xml(verdict.path) + "\" time=\"" +
               Seconds(verdict.seconds) + "\"";
        if (!verdict.file.empty())
            xml += " file=\"" + Xml(verdict.file) + "\" line=\"" + std::to_string(verdict.line) + "\"";
        const std::string body = JUnitCaseBody(verdict);
        // An empty body closes the tag at once, which is how a pass without a summary appears.
        xml += body.empty() ? "/>\n" : ">\n" + body + "    </testcase>\n";
    }
    return xml + "  </testsuite>\n</testsuites>\n";
}

// [SECTION] GitHub Actions

// A workflow command's data and its properties' values, escaped as the runner reads them.
static std::string Escaped(const std::string& text, bool property)
{
    std::string escaped;
    // One pass over the text, so the percent signs written here are not escaped in turn. As a
    // property, "50%,a:b" becomes "50%25%2Ca%3Ab"; as message data the comma and colon stay, since
    // only properties are delimited by them.
    for (const char c : text) {
        if (c == '%')
            escaped += "%25";
        else if (c == '\r')
            escaped += "%0D";
        else if (c == '\n')
            escaped += "%0A";
        else if (property && c == ':')
            escaped += "%3A";
        else if (property && c == ',')
            escaped += "%2C";
        else
            escaped += c;
    }
    return escaped;
}

static std::string ErrorCommand(const std::string& file, int line, const std::string& message)
{
    return "::error file=" + Escaped(file, true) + ",line=" + std::to_string(line) + "::" + Escaped(message, false) +
           "\n";
}

// The first "SESSION:LINE" in the text: the expectation's, or the step a break or host error
// came during.
static int SessionLine(const std::string& text, const std::string& session)
{
    // A match counts only when a digit follows the colon; otherwise the search goes on one
    // character later. For session s.txt, "s.txt: failed at s.txt:12" passes over the first match
    // and gives 12. A match at the very end of the text reads the terminating null, which is no
    // digit.
    for (size_t at = text.find(session + ":"); at != std::string::npos; at = text.find(session + ":", at + 1)) {
        const char* digits = text.c_str() + at + session.size() + 1;
        if (*digits >= '0' && *digits <= '9')
            return std::atoi(digits);
    }
    // Zero stands for no line found, and the caller writes it into the annotation as it is.
    return 0;
}

std::string GitHubAnnotations(const SessionVerdict& verdict, const std::string& workspace)
{
    if (verdict.passed || verdict.errorType == "skipped" || verdict.errorType == "stopped")
        return "";
    // "(BreakInAnAction(int) at /src/plugin/x.cpp:142)": the innermost place of the plugin named.
    static const std::regex         place(R"(\(([^()]|\([^()]*\))* at ([^ ()]+):([0-9]+)\))");
    std::string                     commands;
    // Without details the reason is the only item, so a session that gets this far has at least
    // one annotation. The conditional yields a temporary in both cases, and binding it to a const
    // reference keeps it alive until the function returns.
    const std::vector<std::string>& items =
        verdict.details.empty() ? std::vector<std::string>{verdict.reason} : verdict.details;
    for (const std::string& item : items) {
        // Each item is annotated at its line in the session and, when it also names a place in the
        // source, a second time there with the same message.
        commands += ErrorCommand(verdict.path, SessionLine(item, verdict.path), item);
        std::smatch found;
        if (!std::regex_search(item, found, place))
            continue;
        // Group 2 is the file and group 3 the line; group 1 only lets one level of nested
        // parentheses, such as "(int)", pass before " at ".
        std::string source = found[2];
        if (!workspace.empty() && source.compare(0, workspace.size() + 1, workspace + "/") == 0)
            source = source.substr(workspace.size() + 1);
        commands += ErrorCommand(source, std::atoi(found[3].str().c_str()), item);
    }
    return commands;
}

// Every failed expectation and host error of the sessions that ran to their end.
static void PrintFailures(const std::vector<SessionVerdict>& verdicts)
{
    // The heading is printed with the first detail, so a run without failures prints nothing at
    // all.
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
        // The last condition splits the sessions between the two calls in PrintProblems: one takes
        // those of type "stopped", the other the remaining broken ones.
        if (verdict.passed || verdict.errorType.empty() || verdict.errorType == "skipped" ||
            (verdict.errorType == "stopped") != stopped)
            continue;
        std::printf("%s  %s: %s\n",
                    !first    ? ""
                    : stopped ? "\nStopped:\n"
                              : "\nBroke:\n",
                    Printable(verdict.path, 200).c_str(), verdict.reason.c_str());
        first = false;
        // Starts at 1, as the path and reason printed above take the place of report[0]. An empty
        // report skips the loop.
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
