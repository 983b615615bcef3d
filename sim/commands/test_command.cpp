// Index:
//   [SECTION] Finding sessions
//   [SECTION] Running them all
#include "sim/commands/test_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/basics/folders.h"
#include "sim/basics/sha256.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/commands/run.h"
#include "sim/commands/test_child.h"
#include "sim/outputs/last_words.h"
#include "sim/session/session.h"
#include "sim/session/steps.h"
#include "sim/system/system.h"
#include "sim/world/install.h"
#include "winebridge/winebridge.h"

// [SECTION] Finding sessions

static bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

static bool Chosen(const std::string& path, const std::vector<std::string>& only)
{
    return only.empty() || std::any_of(only.begin(), only.end(),
                                       [&path](const std::string& pattern) { return PathMatches(pattern, path); });
}

bool FindSessions(const std::vector<std::string>& inputs, const std::vector<std::string>& only,
                  std::vector<std::string>* paths, std::string* error)
{
    for (const std::string& input : inputs) {
        struct stat info;
        if (stat(input.c_str(), &info) != 0) {
            *error = Printable(input, 200) + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (Chosen(input, only))
                paths->push_back(input);
            continue;
        }
        std::vector<std::string> files, folders;
        ListFolderTree(input, &files, &folders);
        bool any = false;
        for (const std::string& file : files)
            if (EndsWith(file, ".session")) {
                any = true;
                if (Chosen(file, only))
                    paths->push_back(file);
            }
        if (!any) {
            *error = Printable(input, 200) + ": no .session files in this folder";
            return false;
        }
    }
    if (paths->empty() && !only.empty()) {
        *error = "no session's path matches --only " + Printable(only[0], 200) +
                 (only.size() > 1 ? " or the other patterns" : "");
        return false;
    }
    return true;
}

// [SECTION] Running them all

// "out/test/demo" for sim/sessions/demo.session; a second session of that name gets "demo-2".
static std::string OutputFolderFor(const std::string& parent, const std::string& path, std::vector<std::string>* used)
{
    const std::string file = FileNameOf(path);
    std::string       name = file.substr(0, file.find('.'));
    if (name.empty())
        name = "session";
    std::string folder = name;
    for (int n = 2; std::find(used->begin(), used->end(), folder) != used->end(); ++n)
        folder = name + "-" + std::to_string(n);
    used->push_back(folder);
    return parent + "/" + folder;
}

// The child of PluginLoads: its reason on fd when the plugin cannot be loaded, and its status.
[[noreturn]] static void LoadInChild(const TestOptions& options, int fd)
{
    // A plugin that breaks as it loads is a plugin: its sessions report the break, each in its
    // own words. A break that ends this process says so with the crashed status.
    std::freopen(NullDevice(), "w", stderr);
    SetLastWords("test", "", "");
    Installation installed;
    FrameClock   clock;
    std::string  why;
    const bool   loads = InstallPlugin(options.plugin, "", &installed, &why) &&
                       (StartSimulation(installed, &clock, &why, options.frameTimeoutMs) ||
                        SimPluginFault().outcome != SimOutcome::Running);
    if (!loads && write(fd, why.data(), static_cast<unsigned>(why.size())) < 0)
        std::_Exit(StatusFailed);
    // A module ends without unloading: what the plugin does at its detach is no part of whether
    // it loads, and a plugin that broke must not run again. A sound DLL is unloaded, so that the
    // first session finds the wine process warm; StatusCrashed says that it loads but left the
    // process unfit (its detach broke), which the parent then retires.
    bool warm = !WineKeptWarm();
    if (loads && WineKeptWarm() && SimPluginFault().outcome == SimOutcome::Running) {
        StopSimulation();
        warm = WineBridgeLeftWarm();
    }
    RemoveInstallation(&installed);
    std::_Exit(!loads ? StatusRefused : warm ? StatusDone : StatusCrashed);
}

static void LoadWork(int fd, void* options)
{
    LoadInChild(*static_cast<const TestOptions*>(options), fd);
}

// What the child of PluginLoads said, until it ends; should this program be asked to end
// first, the child is ended at once, and no session runs.
static ChildEnd AwaitLoad(ChildProcess* child, std::string* error)
{
    bool killed = false;
    for (;;) {
        if (AwaitReports({child->report}, 250).empty()) {
            if (StopSignal() != 0 && !killed)
                KillChild(*child);
            killed = killed || StopSignal() != 0;
            continue;
        }
        if (ReadReport(child->report, error) == 0)
            break;
    }
    CloseReport(child->report);
    return WaitForChild(child);
}

// The plugin loaded once, as run loads it, in a process of its own so that nothing of it stays
// in this one: false with run's reason when it cannot be. A plugin that breaks while it loads
// can be loaded: each session then says how it broke.
static bool PluginLoads(const TestOptions& options, std::string* error)
{
    if (WineKeptWarm())
        WineBridgeWarmSlot(0);
    ChildProcess child;
    if (!StartChildProcess("load", 0, LoadWork, const_cast<TestOptions*>(&options), &child)) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    const ChildEnd end = AwaitLoad(&child, error);
    if (WineKeptWarm() && !(end.exited && end.status == StatusDone))
        WineBridgeRetireSlot(0);
    if (StopSignal() != 0 || (end.exited && (end.status == StatusDone || end.status == StatusCrashed)))
        return true;
    if (error->empty())
        *error = "cannot load " + Printable(options.plugin, 200);
    return false;
}

// A file asked for, written beside it and renamed into place once whole, so that it is
// always either absent or whole: a test stopped at any moment, killed included, leaves no
// half-written file. The one beside it is made before any session runs, so that a file that
// cannot be written is refused first.
struct WholeFile {
    std::string   path;
    std::ofstream beside;
};

static std::string Beside(const std::string& path)
{
    return path + ".partial";
}

static bool OpenBeside(WholeFile* file, const std::string& path)
{
    file->path = path;
    if (path.empty())
        return true;
    // Its folder made as --out's is.
    std::string  error;
    const size_t slash = path.find_last_of(PathSeparators());
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), &error)) {
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return false;
    }
    struct stat info;
    const bool  folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!folder)
        file->beside.open(Beside(path), std::ios::binary | std::ios::trunc);
    if (!file->beside.is_open() || !file->beside)
        std::fprintf(stderr, "autoheli-sim test: cannot write %s: %s\n", Printable(path, 200).c_str(),
                     std::strerror(folder ? EISDIR : errno));
    return file->beside.is_open() && file->beside;
}

// False, having said so, when it could not be written whole.
static bool WriteWhole(WholeFile* file, const std::string& text)
{
    file->beside << text;
    file->beside.close();
    if (file->beside && RenameOver(Beside(file->path), file->path))
        return true;
    std::remove(Beside(file->path).c_str());
    std::fprintf(stderr, "autoheli-sim test: cannot write %s\n", Printable(file->path, 200).c_str());
    return false;
}

static void Abandon(WholeFile* file)
{
    if (file->beside.is_open()) {
        file->beside.close();
        std::remove(Beside(file->path).c_str());
    }
}

// Each session's ini, as run would put it beside the plugin, and each save of it: one that
// cannot be read is bad input of the session's, at its ini step's line.
static bool IniReadable(const Session& session)
{
    const std::string ini = SessionIni(session);
    std::string       why;
    if (!SavedInisCanBeRead(session, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    if (ini.empty() || IniCanBeRead(ini, &why))
        return true;
    int line = 0;
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Ini && line == 0 && !AfterTheFirstFrame(session, step))
            line = step.line;
    std::fprintf(stderr, "%s:%d: %s\n", Printable(session.path, 200).c_str(), line, why.c_str());
    return false;
}

// Every session is read before any runs: a bad line anywhere is refused as run refuses it; so
// are an ini that cannot be read, a plugin that cannot be loaded, and a JUnit file or an output
// folder that cannot be written, which would otherwise be found only when every session has run.
static bool LoadSessions(const TestOptions& options, std::vector<std::string>* paths, std::vector<Session>* sessions,
                         WholeFile* junit, WholeFile* coverage)
{
    std::string error;
    struct stat plugin;
    if (stat(options.plugin.c_str(), &plugin) != 0) {
        std::fprintf(stderr, "autoheli-sim test: %s: %s\n", Printable(options.plugin, 200).c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!FindSessions(options.inputs, options.only, paths, &error)) {
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return false;
    }
    bool bad = false;
    for (const std::string& path : *paths) {
        std::vector<std::string> errors;
        sessions->push_back(LoadSession(path, &errors));
        for (const std::string& message : errors)
            std::fprintf(stderr, "%s\n", message.c_str());
        bad = bad || !errors.empty() || !IniReadable(sessions->back());
    }
    if (bad || !OpenBeside(junit, options.junitPath) || !OpenBeside(coverage, options.coveragePath))
        return false;
    KeepWineWarmFor(options.plugin);
    if (!MakeFolders(options.outputFolder, &error) || !PluginLoads(options, &error)) {
        EndWarmWine();
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return false;
    }
    return true;
}

// A session's summary.txt, as its run wrote it; empty when it wrote none.
static std::string SummaryOf(const SessionVerdict& verdict)
{
    std::ifstream file(verdict.outputFolder + "/summary.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first session that did not pass, among those over, for --fail-fast; empty while all passed.
static std::string FirstNotPassed(const std::vector<SessionVerdict>& verdicts, const std::vector<bool>& done)
{
    for (size_t i = 0; i < verdicts.size(); ++i)
        if (done[i] && !verdicts[i].passed && verdicts[i].errorType != "skipped")
            return verdicts[i].path;
    return "";
}

// Asked to end, or --fail-fast after a session that did not pass: no more sessions start, and
// those not started say why.
static void LeaveTheRest(const TestOptions& options, const std::vector<std::string>& paths,
                         std::vector<SessionVerdict>* verdicts, std::vector<bool>* done, size_t* next)
{
    const std::string failed = options.failFast ? FirstNotPassed(*verdicts, *done) : "";
    for (; (StopSignal() != 0 || !failed.empty()) && *next < paths.size(); ++*next) {
        SessionVerdict& verdict = (*verdicts)[*next];
        verdict.path = paths[*next];
        if (StopSignal() != 0) {
            verdict.errorType = "stopped";
            verdict.status = StopStatus(StopSignal());
            verdict.reason = "not run: autoheli-sim test was stopped by signal " + SignalName(StopSignal());
        } else {
            verdict.errorType = "skipped";
            verdict.reason = "not run: --fail-fast, after " + Printable(failed, 200) + " did not pass";
        }
        (*done)[*next] = true;
    }
}

// The run of one session: its outputs in a folder of its own, named after it, those of the
// sessions before it having taken theirs.
static RunOptions SessionRunOptions(const TestOptions& options, const std::string& path,
                                    std::vector<std::string>* folders)
{
    RunOptions run;
    run.plugin = options.plugin;
    run.font = options.font;
    run.frameTimeoutMs = options.frameTimeoutMs;
    run.outputFolder = OutputFolderFor(options.outputFolder, path, folders);
    run.coverage = !options.coveragePath.empty();
    return run;
}

// Runs every session, --jobs at a time, each in a process of its own, and prints each verdict
// in the order given, whichever finishes first, with GitHub Actions' annotations when it runs
// the job; false when a process cannot be started.
static bool RunAll(const TestOptions& options, const std::vector<std::string>& paths,
                   const std::vector<Session>& sessions, std::vector<SessionVerdict>* verdicts)
{
    const char*              actions = std::getenv("GITHUB_ACTIONS");
    const char*              workspace = std::getenv("GITHUB_WORKSPACE");
    std::vector<bool>        done(paths.size(), false);
    std::vector<std::string> folders;
    std::vector<Child>       running;
    size_t                   next = 0, shown = 0;
    while (shown < paths.size()) {
        LeaveTheRest(options, paths, verdicts, &done, &next);
        while (next < paths.size() && static_cast<int>(running.size()) < std::max(options.jobs, 1)) {
            const RunOptions run = SessionRunOptions(options, paths[next], &folders);
            size_t           slot = 0; // the first that no running session holds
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
            SessionVerdict& verdict = (*verdicts)[shown];
            if (!verdict.outputFolder.empty() && verdict.errorType != "skipped")
                verdict.summary = SummaryOf(verdict);
            std::printf("%s\n", VerdictLine(verdict).c_str());
            if (actions && std::string(actions) == "true")
                std::printf("%s", GitHubAnnotations(verdict, workspace ? workspace : "").c_str());
            std::fflush(stdout);
        }
    }
    return true;
}

// What the sessions exercised, all together: a table on stdout before the closing line, which
// CI reads last, and the JSON file with each session's own. With --require-coverage, what was
// never touched is named after the table: StatusFailed then, as when the file cannot be written.
static int WriteCoverage(const TestOptions& options, const std::vector<Session>& sessions,
                         std::vector<SessionVerdict>* verdicts, WholeFile* file)
{
    Coverage                     all;
    std::vector<SessionCoverage> each;
    for (size_t i = 0; i < sessions.size(); ++i) {
        NoteSessionExpectations(&(*verdicts)[i].coverage, sessions[i]);
        MergeCoverage(&all, (*verdicts)[i].coverage);
        each.push_back({sessions[i].path, &(*verdicts)[i].coverage});
    }
    std::printf("%s\n", CoverageTable(all).c_str());
    const std::vector<std::string> untouched = options.requireCoverage ? Untouched(all) : std::vector<std::string>();
    if (!untouched.empty()) {
        std::printf("Coverage required, and never touched:\n");
        for (const std::string& what : untouched)
            std::printf("  %s\n", what.c_str());
        std::printf("\n");
    }
    const bool written = WriteWhole(file, CoverageJson(all, each));
    return written && untouched.empty() ? StatusDone : StatusFailed;
}

// --list: the sessions test would run, a path a line, each read as it would be; none runs, and
// the plugin is not loaded.
static int ListSessions(const TestOptions& options)
{
    std::vector<std::string> paths;
    std::string              error;
    if (!FindSessions(options.inputs, options.only, &paths, &error)) {
        std::fprintf(stderr, "autoheli-sim test: %s\n", error.c_str());
        return StatusRefused;
    }
    bool bad = false;
    for (const std::string& path : paths) {
        std::vector<std::string> errors;
        LoadSession(path, &errors);
        for (const std::string& message : errors)
            std::fprintf(stderr, "%s\n", message.c_str());
        bad = bad || !errors.empty();
    }
    for (const std::string& path : paths)
        std::printf("%s\n", Printable(path, 1000).c_str());
    return bad ? StatusRefused : StatusDone;
}

// In this program started again as a child of test's (Windows): the work its parent started
// it for, found from the same arguments as the parent found it.
[[noreturn]] static void DoChildWork(const TestOptions& options, const std::string& work, size_t index, int fd)
{
    if (work == "load")
        LoadInChild(options, fd);
    std::vector<std::string> paths, folders, errors;
    std::string              error;
    if (!FindSessions(options.inputs, options.only, &paths, &error) || index >= paths.size())
        std::_Exit(StatusFailed);
    for (size_t i = 0; i < index; ++i)
        SessionRunOptions(options, paths[i], &folders);
    const Session session = LoadSession(paths[index], &errors);
    RunInChild(session, SessionRunOptions(options, paths[index], &folders), fd);
}

int TestSessions(const TestOptions& options)
{
    if (options.list)
        return ListSessions(options);
    // From the start: a CI job's timeout may come while the plugin is still being loaded.
    CatchStopSignals();
    std::string work;
    size_t      index = 0;
    int         reportFd = -1;
    if (ChildWork(&work, &index, &reportFd))
        DoChildWork(options, work, index, reportFd);
    std::vector<std::string> paths;
    std::vector<Session>     sessions;
    WholeFile                junit, coverage;
    if (!LoadSessions(options, &paths, &sessions, &junit, &coverage)) {
        Abandon(&junit);
        Abandon(&coverage);
        return StatusRefused;
    }
    std::vector<SessionVerdict> verdicts(paths.size());
    const bool                  ran = RunAll(options, paths, sessions, &verdicts);
    const TestRun               run = {options.plugin, FileSha256(options.plugin), options.toolVersion};
    EndWarmWine();
    if (!ran) {
        Abandon(&junit);
        Abandon(&coverage);
        return StatusFailed;
    }
    size_t failed = 0, skipped = 0;
    int    worst = StatusDone;
    for (const SessionVerdict& verdict : verdicts) {
        const bool notRun = verdict.errorType == "skipped";
        skipped += notRun ? 1 : 0;
        failed += verdict.passed || notRun ? 0 : 1;
        worst = std::max(worst, verdict.passed || notRun ? StatusDone : verdict.status);
    }
    if (failed > 0) {
        PrintProblems(verdicts);
        std::printf("\n");
    }
    if (!options.coveragePath.empty())
        worst = std::max(worst, WriteCoverage(options, sessions, &verdicts, &coverage));
    std::printf("%zu passed, %zu failed%s\n", paths.size() - failed - skipped, failed,
                skipped ? (", " + std::to_string(skipped) + " not run").c_str() : "");
    if (!options.junitPath.empty() && !WriteWhole(&junit, JUnitXml(verdicts, run)))
        worst = std::max(worst, StatusFailed);
    return StopSignal() != 0 ? StopStatus(StopSignal()) : worst;
}
