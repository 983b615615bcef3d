// One session of test's in a child process (test_child.h).
//
// Index:
//   [SECTION] The child
//   [SECTION] The parent's reading
//   [SECTION] Warm wine
//   [SECTION] Running children
#include "sim/commands/test_child.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/basics/safe_text.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/outputs/last_words.h"
#include "sim/outputs/summary.h"
#include "winebridge/winebridge.h"

// [SECTION] The child

// The child's report to the parent, one item a line: "met N", "failure TEXT", "host TEXT",
// "broke TEXT", "kind crash|hang", "report LINE", "refused TEXT", "error TEXT", and "warm"
// when it left its worker's wine process fit for the next session. Texts are Printable, so
// that a newline never splits one. One line is one write, so that it arrives whole.
// Async-signal-safe.
static void SendLine(int fd, const char* kind, const char* text, size_t length)
{
    static SafeText line; // the child's one thread, or its handler as it ends
    line.length = 0;
    SafeAdd(&line, kind);
    SafeAdd(&line, " ");
    SafeAdd(&line, text, length);
    SafeAdd(&line, "\n");
    SafeWrite(fd, line.text, line.length);
}

static void Report(int fd, const char* kind, const std::string& text)
{
    SendLine(fd, kind, text.data(), text.size());
}

// The parent's end of the pipe, for the report made in a signal handler as the child ends.
static int ParentFd = -1;

// A report made in a signal handler, told as the child's normal end tells a break: its
// headline, its kind, and its every line.
static void TellParentInHandler(const SimFault& fault, const char* report, size_t length)
{
    const char* const end = report + length;
    const char*       lineEnd = static_cast<const char*>(std::memchr(report, '\n', length));
    lineEnd = lineEnd ? lineEnd : end;
    const char* const colon = static_cast<const char*>(std::memchr(report, ':', static_cast<size_t>(lineEnd - report)));
    if (colon && colon + 2 <= lineEnd)
        SendLine(ParentFd, "broke", colon + 2, static_cast<size_t>(lineEnd - colon - 2));
    const char* const kind = fault.outcome == SimOutcome::Hung ? "hang" : "crash";
    SendLine(ParentFd, "kind", kind, std::strlen(kind));
    for (const char* at = report; at < end;) {
        const char* next = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        next = next ? next : end;
        SendLine(ParentFd, "report", at, static_cast<size_t>(next - at));
        at = next + 1;
    }
}

[[noreturn]] void RunInChild(const Session& session, const RunOptions& options, int fd)
{
    RunResult   result;
    std::string error;
    ParentFd = fd;
    SetLastWordsListener(TellParentInHandler);
    const int status = RunSession(session, options, &result, &error);
    if (status == StatusRefused)
        Report(fd, "refused", Printable(error, 300));
    else if (!error.empty())
        Report(fd, "error", Printable(error, 300));
    Report(fd, "met", std::to_string(result.expectationsMet));
    for (const std::string& failure : result.expectationFailures)
        Report(fd, "failure", Printable(failure, 1000));
    for (const std::string& hostError : result.hostErrorLines)
        Report(fd, "host", Printable(hostError, 500));
    if (result.noScript)
        Report(fd, "note", NoScriptWords);
    if (options.coverage)
        for (const std::string& line : SplitLines(CoverageLines(result.coverage)))
            Report(fd, "cover", line);
    if (result.fault.outcome != SimOutcome::Running) {
        Report(fd, "broke",
               Printable(result.faultText.headline + (result.brokeAt.empty() ? "" : ", " + result.brokeAt), 700));
        Report(fd, "kind", result.fault.outcome == SimOutcome::Hung ? "hang" : "crash");
        for (const std::string& line : SplitLines(result.report))
            Report(fd, "report", Printable(line, 1000));
    }
    if (WineBridgeLeftWarm())
        Report(fd, "warm", "");
    std::fflush(stderr);
    // No destructors of the parent's state, no flushing of its buffers twice.
    std::_Exit(status);
}

// [SECTION] The parent's reading

// "tests/x.session", 12 from "tests/x.session:12: expected ...".
static void FailurePlace(const std::string& failure, std::string* file, int* line)
{
    const size_t expected = failure.find(": expected ");
    const size_t colon = expected == std::string::npos ? expected : failure.rfind(':', expected - 1);
    if (colon == std::string::npos)
        return;
    *file = failure.substr(0, colon);
    *line = std::atoi(failure.c_str() + colon + 1);
}

// The child's report, item by item, into the verdict.
static void ReadReport(const std::string& report, SessionVerdict* verdict, std::string* met, std::string* refused,
                       std::string* error, std::string* broke)
{
    for (const std::string& line : SplitLines(report)) {
        const size_t      space = line.find(' ');
        const std::string kind = line.substr(0, space), text = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "met") {
            *met = text;
        } else if (kind == "refused") {
            *refused = text;
        } else if (kind == "error") {
            *error = text;
        } else if (kind == "kind") {
            verdict->errorType = text;
        } else if (kind == "report") {
            verdict->report.push_back(text);
        } else if (kind == "cover") {
            ReadCoverageLine(text, &verdict->coverage);
        } else if (kind == "broke") {
            *broke = text;
            verdict->details.push_back(text);
        } else if (kind == "note") {
            verdict->notes.push_back(text);
        } else if (kind == "failure" || kind == "host") {
            if (kind == "failure" && verdict->file.empty())
                FailurePlace(text, &verdict->file, &verdict->line);
            verdict->details.push_back(text);
        }
    }
}

// What a child's report and exit came to.
static SessionVerdict Verdict(const std::string& path, const Child& child, const ChildEnd& end)
{
    SessionVerdict verdict;
    verdict.path = path;
    std::string met = "0", refused, error, broke;
    ReadReport(child.report, &verdict, &met, &refused, &error, &broke);
    const int status = end.exited ? end.status : -1;
    verdict.status = status;
    if (status > 128 && child.stopAsked) {
        verdict.errorType = "stopped";
        verdict.reason = "stopped by signal " + SignalName(status - 128) + ", its outputs written up to there";
    } else if (child.timedOut) {
        verdict.errorType = "timeout";
        verdict.status = StatusHung;
        verdict.reason = "the session ran longer than its --timeout and was stopped";
    } else if (end.signal != 0) {
        verdict.errorType = "crash";
        verdict.status = StatusCrashed;
        verdict.reason = "the run ended with " + EndedBySignal(end.signal);
    } else if (!refused.empty()) {
        verdict.reason = "cannot run: " + refused;
    } else if (!broke.empty()) {
        // Expectations after the break were never reached: the break is the reason.
        verdict.reason = broke;
    } else if (!verdict.details.empty()) {
        const size_t more = verdict.details.size() - 1;
        verdict.reason = verdict.details[0] + (more ? " (and " + std::to_string(more) + " more)" : "");
    } else if (!error.empty()) {
        verdict.reason = error;
    } else if (status != StatusDone) {
        verdict.reason = "the run ended with status " + std::to_string(status);
    } else {
        verdict.passed = true;
        verdict.reason = met + (met == "1" ? " expectation met" : " expectations met");
    }
    if (!verdict.passed && verdict.status == StatusDone)
        verdict.status = StatusFailed;
    // What explains a failure comes first among its details.
    if (!verdict.passed)
        verdict.details.insert(verdict.details.begin(), verdict.notes.begin(), verdict.notes.end());
    return verdict;
}

// [SECTION] Warm wine

// Whether sessions run their DLL in the wine processes kept warm for the workers.
static bool WarmWine = false;

void KeepWineWarmFor(const std::string& plugin)
{
    WarmWine = WineBridgeRunsUnderWine(plugin);
    WineBridgeKeepWarm(WarmWine);
}

bool WineKeptWarm()
{
    return WarmWine;
}

void EndWarmWine()
{
    if (WarmWine)
        WineBridgeRetireAll();
    WarmWine = false;
    WineBridgeKeepWarm(false);
}

// [SECTION] Running children

// The forked child's work: its session's run.
struct SessionWork {
    const Session*    session;
    const RunOptions* options;
};

static void RunSessionWork(int fd, void* context)
{
    const SessionWork* work = static_cast<const SessionWork*>(context);
    RunInChild(*work->session, *work->options, fd);
}

bool StartChild(const Session& session, const RunOptions& options, size_t index, size_t slot, Child* child)
{
    if (WarmWine)
        WineBridgeWarmSlot(slot); // before the pipe: the wine process is not to hold its end
    SessionWork  work{&session, &options};
    ChildProcess process;
    if (!StartChildProcess("session", index, RunSessionWork, &work, &process))
        return false;
    *child = {process, index, slot, "", std::chrono::steady_clock::now(), false, false, options.outputFolder};
    return true;
}

// How long to wait before the first running child's session is past the timeout: -1 for as
// long as it takes. A child already past it is killed, which its report's end then tells.
static int UntilFirstTimeout(std::vector<Child>* running, uint32_t timeoutMs)
{
    if (timeoutMs == 0)
        return -1;
    int wait = -1;
    for (Child& child : *running) {
        const auto ran =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - child.start)
                .count();
        if (ran >= timeoutMs && !child.timedOut) {
            child.timedOut = true;
            KillChild(child.process);
        }
        const int left = ran >= timeoutMs ? 100 : static_cast<int>(timeoutMs - ran);
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return wait;
}

// The signal that asks this program to end, passed on once to each session under way, which
// then stops at the end of its frame and writes its outputs whole.
static void ForwardStop(std::vector<Child>* running)
{
    if (StopSignal() == 0)
        return;
    for (Child& child : *running)
        if (!child.stopAsked) {
            child.stopAsked = true;
            StopChild(child.process, StopSignal());
        }
}

// Reads from every running child until one has finished; its verdict, in its session's place.
void AwaitOne(std::vector<Child>* running, const std::vector<std::string>& paths, std::vector<SessionVerdict>* verdicts,
              std::vector<bool>* done, uint32_t timeoutMs)
{
    for (;;) {
        ForwardStop(running);
        // Awake now and then: a signal that came just before the wait would otherwise wait for it.
        const int        firstTimeout = UntilFirstTimeout(running, timeoutMs);
        const int        wait = firstTimeout < 0 || firstTimeout > 250 ? 250 : firstTimeout;
        std::vector<int> reports;
        for (const Child& child : *running)
            reports.push_back(child.process.report);
        for (const size_t i : AwaitReports(reports, wait)) {
            Child&     child = (*running)[i];
            const long count = ReadReport(child.process.report, &child.report);
            if (count != 0)
                continue;
            CloseReport(child.process.report);
            const ChildEnd end = WaitForChild(&child.process);
            // A session that broke, or never said, leaves a wine process that is not to be trusted.
            if (WarmWine && ("\n" + child.report).find("\nwarm \n") == std::string::npos)
                WineBridgeRetireSlot(child.slot);
            SessionVerdict verdict = Verdict(paths[child.index], child, end);
            verdict.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start).count();
            verdict.outputFolder = child.outputFolder;
            (*verdicts)[child.index] = verdict;
            (*done)[child.index] = true;
            running->erase(running->begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

SessionVerdict RunInChildProcess(const Session& session, const RunOptions& options)
{
    std::vector<Child>          running(1);
    std::vector<SessionVerdict> verdicts(1);
    std::vector<bool>           done(1, false);
    if (!StartChild(session, options, 0, 0, &running[0])) {
        verdicts[0].reason = std::string("cannot start a process: ") + std::strerror(errno);
        return verdicts[0];
    }
    AwaitOne(&running, {session.path}, &verdicts, &done, 0);
    return verdicts[0];
}
