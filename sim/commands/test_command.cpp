// Index:
//   [SECTION] Finding sessions
//   [SECTION] One session, in a child
//   [SECTION] Running them all
#include "sim/commands/test_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/basics/folders.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/commands/run.h"
#include "sim/outputs/fault_report.h"
#include "sim/session/session.h"
#include "sim/world/install.h"
#include "winebridge/winebridge.h"

// [SECTION] Finding sessions

static bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool FindSessions(const std::vector<std::string>& inputs, std::vector<std::string>* paths, std::string* error)
{
    for (const std::string& input : inputs) {
        struct stat info;
        if (stat(input.c_str(), &info) != 0) {
            *error = Printable(input, 200) + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            paths->push_back(input);
            continue;
        }
        std::vector<std::string> files, folders;
        ListFolderTree(input, &files, &folders);
        const size_t before = paths->size();
        for (const std::string& file : files)
            if (EndsWith(file, ".session"))
                paths->push_back(file);
        if (paths->size() == before) {
            *error = Printable(input, 200) + ": no .session files in this folder";
            return false;
        }
    }
    return true;
}

// [SECTION] One session, in a child

// The child's report to the parent, one item a line: "met N", "failure TEXT", "host TEXT",
// "broke TEXT", "kind crash|hang", "report LINE", "refused TEXT", "error TEXT", and "warm"
// when it left its worker's wine process fit for the next session. Texts are Printable, so
// that a newline never splits one.
static void Report(int fd, const std::string& kind, const std::string& text)
{
    const std::string line = kind + " " + text + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t wrote = write(fd, line.data() + done, line.size() - done);
        if (wrote <= 0 && errno != EINTR)
            return;
        done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
}

[[noreturn]] static void RunInChild(const Session& session, RunOptions options, int fd)
{
    RunResult   result;
    std::string error;
    options.reportFd = fd;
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
    if (options.coverage)
        for (const std::string& line : SplitLines(CoverageLines(result.coverage)))
            Report(fd, "cover", line);
    if (result.fault.outcome != SimOutcome::Running) {
        Report(fd, "broke",
               Printable(FaultHeadline(result.fault) + (result.brokeAt.empty() ? "" : ", " + result.brokeAt), 700));
        Report(fd, "kind", result.fault.outcome == SimOutcome::Hung ? "hang" : "crash");
        for (const std::string& line : SplitLines(result.report))
            Report(fd, "report", Printable(line, 1000));
    }
    if (WineBridgeLeftWarm())
        Report(fd, "warm", "");
    close(fd);
    // No destructors of the parent's state, no flushing of its buffers twice.
    _exit(status);
}

struct Child {
    pid_t                                 pid = -1;
    int                                   fd = -1;
    size_t                                index = 0; // of the session
    size_t                                slot = 0;  // its worker's, of those running at once
    std::string                           report;
    std::chrono::steady_clock::time_point start;
    bool                                  timedOut = false;  // killed for running past the timeout
    bool                                  stopAsked = false; // passed the signal that asks to end
    std::string                           outputFolder;
};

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
        } else if (kind == "failure" || kind == "host") {
            if (kind == "failure" && verdict->file.empty())
                FailurePlace(text, &verdict->file, &verdict->line);
            verdict->details.push_back(text);
        }
    }
}

// What a child's report and exit came to.
static SessionVerdict Verdict(const std::string& path, const Child& child, int waitStatus)
{
    SessionVerdict verdict;
    verdict.path = path;
    std::string met = "0", refused, error, broke;
    ReadReport(child.report, &verdict, &met, &refused, &error, &broke);
    const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    verdict.status = status;
    if (status > 128 && child.stopAsked) {
        verdict.errorType = "stopped";
        verdict.reason = "stopped by signal " + SignalName(status - 128) + ", its outputs written up to there";
    } else if (child.timedOut) {
        verdict.errorType = "timeout";
        verdict.status = StatusHung;
        verdict.reason = "the session ran longer than its --timeout and was stopped";
    } else if (WIFSIGNALED(waitStatus)) {
        verdict.errorType = "crash";
        verdict.status = StatusCrashed;
        verdict.reason = std::string("the run ended with signal ") + std::to_string(WTERMSIG(waitStatus)) + " (" +
                         strsignal(WTERMSIG(waitStatus)) + ")";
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
    return verdict;
}

// [SECTION] Running them all

// "out/test/demo" for sim/sessions/demo.session; a second session of that name gets "demo-2".
static std::string OutputFolderFor(const std::string& parent, const std::string& path, std::vector<std::string>* used)
{
    const std::string file = path.substr(path.find_last_of('/') + 1);
    std::string       name = file.substr(0, file.find('.'));
    if (name.empty())
        name = "session";
    std::string folder = name;
    for (int n = 2; std::find(used->begin(), used->end(), folder) != used->end(); ++n)
        folder = name + "-" + std::to_string(n);
    used->push_back(folder);
    return parent + "/" + folder;
}

// Whether sessions run their DLL in the wine processes kept warm for the workers.
static bool WarmWine = false;

void KeepWineWarmFor(const std::string& plugin)
{
    WarmWine = WineBridgeRunsUnderWine(plugin);
    WineBridgeKeepWarm(WarmWine);
}

void EndWarmWine()
{
    if (WarmWine)
        WineBridgeRetireAll();
    WarmWine = false;
    WineBridgeKeepWarm(false);
}

static bool StartChild(const Session& session, const RunOptions& options, size_t index, size_t slot, Child* child)
{
    if (WarmWine)
        WineBridgeWarmSlot(slot); // before the pipe: the wine process is not to hold its end
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A group of its own: a terminal's Ctrl-C reaches it once, passed on by this program.
        setpgid(0, 0);
        close(fds[0]);
        RunInChild(session, options, fds[1]);
    }
    close(fds[1]);
    *child = {pid, fds[0], index, slot, "", std::chrono::steady_clock::now(), false, false, options.outputFolder};
    return true;
}

// How long poll may wait before the first running child's session is past the timeout: -1 for
// as long as it takes. A child already past it is killed, which its pipe's end then tells.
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
            kill(child.pid, SIGKILL);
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
            kill(child.pid, StopSignal());
        }
}

// Reads from every running child until one has finished; its verdict, in its session's place.
static void AwaitOne(std::vector<Child>* running, const std::vector<std::string>& paths,
                     std::vector<SessionVerdict>* verdicts, std::vector<bool>* done, uint32_t timeoutMs)
{
    for (;;) {
        ForwardStop(running);
        // Awake now and then: a signal that came just before poll would otherwise wait for it.
        const int           firstTimeout = UntilFirstTimeout(running, timeoutMs);
        const int           wait = firstTimeout < 0 || firstTimeout > 250 ? 250 : firstTimeout;
        std::vector<pollfd> fds;
        for (const Child& child : *running)
            fds.push_back({child.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Child&        child = (*running)[i];
            char          buffer[4096];
            const ssize_t count = read(child.fd, buffer, sizeof buffer);
            if (count > 0) {
                child.report.append(buffer, static_cast<size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            close(child.fd);
            int status = 0;
            waitpid(child.pid, &status, 0);
            // A session that broke, or never said, leaves a wine process that is not to be trusted.
            if (WarmWine && ("\n" + child.report).find("\nwarm \n") == std::string::npos)
                WineBridgeRetireSlot(child.slot);
            SessionVerdict verdict = Verdict(paths[child.index], child, status);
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

// The child of PluginLoads: its reason on fd when the plugin cannot be loaded, and its status.
[[noreturn]] static void LoadInChild(const TestOptions& options, int fd)
{
    // A plugin that breaks as it loads is a plugin: its sessions report the break, each in its
    // own words. A break that ends this process says so with the crashed status.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    SimSetLastWords("test", "", -1);
    Installation installed;
    FrameClock   clock;
    std::string  why;
    const bool   loads = InstallPlugin(options.plugin, "", &installed, &why) &&
                       (StartSimulation(installed, &clock, &why, options.frameTimeoutMs) ||
                        SimPluginFault().outcome != SimOutcome::Running);
    if (!loads && write(fd, why.data(), why.size()) < 0)
        _exit(StatusFailed);
    // A module ends without unloading: what the plugin does at its detach is no part of whether
    // it loads, and a plugin that broke must not run again. A sound DLL is unloaded, so that the
    // first session finds the wine process warm; StatusCrashed says that it loads but left the
    // process unfit (its detach broke), which the parent then retires.
    bool warm = !WarmWine;
    if (loads && WarmWine && SimPluginFault().outcome == SimOutcome::Running) {
        StopSimulation();
        warm = WineBridgeLeftWarm();
    }
    RemoveInstallation(&installed);
    _exit(!loads ? StatusRefused : warm ? StatusDone : StatusCrashed);
}

// The plugin loaded once, as run loads it, in a process of its own so that nothing of it stays
// in this one: false with run's reason when it cannot be. A plugin that breaks while it loads
// can be loaded: each session then says how it broke.
static bool PluginLoads(const TestOptions& options, std::string* error)
{
    int fds[2];
    // Not inherited by the wine process the child starts for a DLL, which would keep the pipe
    // open, and this read waiting, as long as it or the processes wine started run on.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (WarmWine)
        WineBridgeWarmSlot(0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        LoadInChild(options, fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    char    buffer[4096];
    ssize_t count = 0;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
        error->append(buffer, static_cast<size_t>(std::max<ssize_t>(count, 0)));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WarmWine && !(WIFEXITED(status) && WEXITSTATUS(status) == StatusDone))
        WineBridgeRetireSlot(0);
    if (WIFEXITED(status) && (WEXITSTATUS(status) == StatusDone || WEXITSTATUS(status) == StatusCrashed))
        return true;
    if (error->empty())
        *error = "cannot load " + Printable(options.plugin, 200);
    return false;
}

// A file asked for, made before any session runs; false, having said so, when it cannot be.
static bool OpenFirst(std::ofstream* file, const std::string& path)
{
    if (path.empty())
        return true;
    file->open(path, std::ios::binary | std::ios::trunc);
    if (!*file)
        std::fprintf(stderr, "autoheli-sim test: cannot write %s: %s\n", Printable(path, 200).c_str(),
                     std::strerror(errno));
    return static_cast<bool>(*file);
}

// Every session is read before any runs: a bad line anywhere is refused as run refuses it; so
// are a plugin that cannot be loaded, and a JUnit file or an output folder that cannot be
// written, which would otherwise be found only when every session has run.
static bool LoadSessions(const TestOptions& options, std::vector<std::string>* paths, std::vector<Session>* sessions,
                         std::ofstream* junit, std::ofstream* coverage)
{
    std::string error;
    struct stat plugin;
    if (stat(options.plugin.c_str(), &plugin) != 0) {
        std::fprintf(stderr, "autoheli-sim test: %s: %s\n", Printable(options.plugin, 200).c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!FindSessions(options.inputs, paths, &error)) {
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return false;
    }
    bool bad = false;
    for (const std::string& path : *paths) {
        std::vector<std::string> errors;
        sessions->push_back(LoadSession(path, &errors));
        for (const std::string& message : errors)
            std::fprintf(stderr, "%s\n", message.c_str());
        bad = bad || !errors.empty();
    }
    if (bad)
        return false;
    if (!OpenFirst(junit, options.junitPath) || !OpenFirst(coverage, options.coveragePath))
        return false;
    KeepWineWarmFor(options.plugin);
    if (!MakeFolders(options.outputFolder, &error) || !PluginLoads(options, &error)) {
        EndWarmWine();
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Runs every session, --jobs at a time, each in a process of its own, and prints each verdict
// in the order given, whichever finishes first; false when a process cannot be started.
static bool RunAll(const TestOptions& options, const std::vector<std::string>& paths,
                   const std::vector<Session>& sessions, std::vector<SessionVerdict>* verdicts)
{
    std::vector<bool>        done(paths.size(), false);
    std::vector<std::string> folders;
    std::vector<Child>       running;
    size_t                   next = 0, shown = 0;
    while (shown < paths.size()) {
        // Asked to end: no more sessions start, and those not started say so.
        for (; StopSignal() != 0 && next < paths.size(); ++next) {
            SessionVerdict& verdict = (*verdicts)[next];
            verdict.path = paths[next];
            verdict.errorType = "stopped";
            verdict.status = StopStatus(StopSignal());
            verdict.reason = "not run: autoheli-sim test was stopped by signal " + SignalName(StopSignal());
            done[next] = true;
        }
        while (next < paths.size() && static_cast<int>(running.size()) < std::max(options.jobs, 1)) {
            RunOptions run;
            run.plugin = options.plugin;
            run.font = options.font;
            run.frameTimeoutMs = options.frameTimeoutMs;
            run.outputFolder = OutputFolderFor(options.outputFolder, paths[next], &folders);
            run.coverage = !options.coveragePath.empty();
            size_t slot = 0; // the first that no running session holds
            while (std::any_of(running.begin(), running.end(), [slot](const Child& c) { return c.slot == slot; }))
                ++slot;
            Child child;
            if (!StartChild(sessions[next], run, next, slot, &child)) {
                std::fprintf(stderr, "autoheli-sim test: cannot start a process: %s\n", std::strerror(errno));
                return false;
            }
            running.push_back(child);
            ++next;
        }
        if (!running.empty())
            AwaitOne(&running, paths, verdicts, &done, options.timeoutMs);
        for (; shown < paths.size() && done[shown]; ++shown) {
            std::printf("%s\n", VerdictLine((*verdicts)[shown]).c_str());
            std::fflush(stdout);
        }
    }
    return true;
}

// What the sessions exercised, all together: a table on stdout before the closing line, which
// CI reads last, and the JSON file.
static bool WriteCoverage(const TestOptions& options, const std::vector<Session>& sessions,
                          const std::vector<SessionVerdict>& verdicts, std::ofstream* file)
{
    Coverage all;
    for (const Session& session : sessions)
        NoteSessionExpectations(&all, session);
    for (const SessionVerdict& verdict : verdicts)
        MergeCoverage(&all, verdict.coverage);
    std::printf("%s\n", CoverageTable(all).c_str());
    *file << CoverageJson(all);
    file->close();
    if (!*file)
        std::fprintf(stderr, "autoheli-sim test: cannot write %s\n", Printable(options.coveragePath, 200).c_str());
    return static_cast<bool>(*file);
}

int TestSessions(const TestOptions& options)
{
    std::vector<std::string> paths;
    std::vector<Session>     sessions;
    std::ofstream            junit, coverageFile;
    if (!LoadSessions(options, &paths, &sessions, &junit, &coverageFile))
        return StatusRefused;
    CatchStopSignals();
    std::vector<SessionVerdict> verdicts(paths.size());
    const bool                  ran = RunAll(options, paths, sessions, &verdicts);
    EndWarmWine();
    if (!ran)
        return StatusFailed;
    size_t failed = 0;
    int    worst = StatusDone;
    for (const SessionVerdict& verdict : verdicts) {
        failed += verdict.passed ? 0 : 1;
        worst = std::max(worst, verdict.passed ? StatusDone : verdict.status);
    }
    if (failed > 0) {
        PrintProblems(verdicts);
        std::printf("\n");
    }
    if (!options.coveragePath.empty() && !WriteCoverage(options, sessions, verdicts, &coverageFile))
        worst = std::max(worst, StatusFailed);
    std::printf("%zu passed, %zu failed\n", paths.size() - failed, failed);
    if (!options.junitPath.empty()) {
        junit << JUnitXml(verdicts);
        junit.close();
        if (!junit) {
            std::fprintf(stderr, "autoheli-sim test: cannot write %s\n", Printable(options.junitPath, 200).c_str());
            return std::max(worst, StatusFailed);
        }
    }
    return StopSignal() != 0 ? StopStatus(StopSignal()) : worst;
}
