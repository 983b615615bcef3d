// Index:
//   [SECTION] Output folder
//   [SECTION] Session
#include "sim/commands/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "sim/basics/folders.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/outputs/fault_words.h"
#include "sim/outputs/last_words.h"
#include "sim/outputs/operation_words.h"
#include "sim/outputs/summary.h"
#include "sim/outputs/trace_json.h"
#include "sim/pictures/snapshot.h"
#include "sim/session/steps.h"

// [SECTION] Output folder

// The list of what this tool wrote into an output folder, one file name a line.
constexpr const char* ManifestName = ".autoheli-sim";

// The files an earlier run listed: only plain names inside the folder.
static std::vector<std::string> EarlierOutputs(const std::string& folder)
{
    std::vector<std::string> names;
    std::ifstream            manifest(folder + "/" + ManifestName);
    std::string              name;
    while (std::getline(manifest, name))
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
            names.push_back(name);
    return names;
}

// Listed before it is written, so that a run that stops half-way is cleaned up all the same.
static bool ListOutput(const std::string& folder, const std::string& name, bool first, std::string* error)
{
    const std::string path = folder + "/" + ManifestName;
    std::ofstream     manifest(path, first ? std::ios::trunc : std::ios::app);
    manifest << name << '\n';
    if (!manifest)
        *error = "cannot write " + Printable(path, 200);
    return static_cast<bool>(manifest);
}

// Pictures of an earlier run would mix with this run's; files of anyone else stay. They go
// once this run is over, and only those it did not write again: a picture rewritten in place
// never leaves a viewer that shows it.
static void RemoveEarlierOutputs(const std::string& folder, const std::vector<std::string>& earlier,
                                 const std::vector<std::string>& written)
{
    for (const std::string& name : earlier)
        if (std::find(written.begin(), written.end(), name) == written.end())
            std::remove((folder + "/" + name).c_str());
    std::string error;
    for (size_t i = 0; i < written.size(); ++i)
        ListOutput(folder, written[i], i == 0, &error);
}

// [SECTION] Session

struct Run {
    const RunOptions*        options;
    const Session*           session;
    RunResult*               result;
    EventWatch               watch;
    ExpectWatch              expect;
    RunFacts                 facts;
    Font*                    font = nullptr;
    std::ofstream            trace;
    int                      snapshots = 0;
    std::vector<std::string> earlier; // what an earlier run wrote into the folder
    std::vector<std::string> written; // and this one
    RecentOperations         recent;
    std::vector<HostErrorAt> errors;
    std::string              brokeAt; // the session's place when the plugin broke
    Installation             installed;
};

// Listed, and remembered as this run's.
static bool ListRunOutput(Run* run, const std::string& name, std::string* error)
{
    run->written.push_back(name);
    return ListOutput(run->options->outputFolder, name, false, error);
}

static void Event(Run* run, EventKind kind, const std::string& text)
{
    // A change between frames shows from the next frame on, at the time that frame starts.
    run->result->events.push_back({kind, SimFrame() + 1, SimTime(), text});
}

static bool Frame(Run* run, const PlayerPose& before)
{
    const std::vector<SimCall>& calls = SimTrace();
    for (const SimCall& call : calls)
        run->trace << TraceJsonLine(call) << '\n';
    // Out at every frame: should this program itself be ended, the trace still holds the frames run.
    run->trace.flush();
    run->facts.operations += calls.size();
    KeepRecent(&run->recent, calls);
    const MenuView drawnBefore = run->watch.view;
    const size_t   events = run->result->events.size();
    WatchFrame(&run->watch, calls.data(), calls.size(), before, &run->result->events);
    WatchCallsForExpectations(&run->expect, calls.data(), calls.size());
    if (run->options->coverage) {
        const bool opened =
            std::any_of(run->result->events.begin() + static_cast<std::ptrdiff_t>(events), run->result->events.end(),
                        [](const WorldEvent& event) { return event.kind == EventKind::MenuOpened; });
        NoteFrameCoverage(&run->result->coverage, calls.data(), calls.size(), drawnBefore, run->watch.view, opened);
    }
    return true;
}

// Errors of the loading or unloading, which come before or after every step.
static void NoteErrorsFrom(Run* run, size_t first, const Moment& at, const char* place)
{
    for (size_t i = first; i < SimErrors().size(); ++i)
        run->errors.push_back({SimErrors()[i], at, place, SimErrorSites()[i]});
}

static bool Snapshot(Run* run, const Step& step, std::string* error)
{
    const std::string  stem = SnapshotStem(++run->snapshots, step.snapshot);
    const std::string  name = stem + ".png", worldName = stem + "-world.png";
    const std::string& folder = run->options->outputFolder;
    if (!ListRunOutput(run, name, error) || !ListRunOutput(run, worldName, error) ||
        !WriteSnapshotPictures(folder, stem, SimWorldState(), run->watch, run->font, error))
        return false;
    run->result->pictures.push_back(folder + "/" + name);
    run->result->worldViews.push_back(folder + "/" + worldName);
    Event(run, EventKind::Session, "snapshot " + name + " of frame " + std::to_string(SimFrame()));
    return true;
}

// The trace and the list of outputs, opened before the first frame.
static bool OpenOutputs(Run* run, std::string* error)
{
    const std::string& folder = run->options->outputFolder;
    if (!MakeFolders(folder, error))
        return false;
    // The earlier run's files stay listed until this run is over.
    run->earlier = EarlierOutputs(folder);
    for (size_t i = 0; i < run->earlier.size(); ++i)
        if (!ListOutput(folder, run->earlier[i], i == 0, error))
            return false;
    if (!ListOutput(folder, "trace.jsonl", run->earlier.empty(), error) || !ListRunOutput(run, "summary.txt", error))
        return false;
    run->written.insert(run->written.begin(), "trace.jsonl");
    run->trace.open(run->result->tracePath, std::ios::binary | std::ios::trunc);
    run->trace << TraceSessionLine(run->session->path) << '\n';
    if (!run->trace)
        *error = "cannot write " + Printable(run->result->tracePath, 200) + ": " + std::strerror(errno);
    return static_cast<bool>(run->trace);
}

// The fault in words, its places read once for the summary and the report.
static const FaultText& Described(Run* run)
{
    RunResult* result = run->result;
    if (result->faultText.headline.empty())
        result->faultText = DescribeFault(result->fault);
    return result->faultText;
}

// Undoes what StartRun did, in whatever state it left: the plugin unloaded, its folder gone,
// the font closed.
static void EndRun(Run* run)
{
    StopSimulation();
    RemoveInstallation(&run->installed);
    CloseFont(run->font);
    run->font = nullptr;
}

// Everything that can refuse the run is asked before the first frame: the font, the plugin,
// the ini and the session's saves of it, and the output folder.
static bool StartRun(Run* run, const Session& session, FrameClock* clock, std::string* error)
{
    const std::string ini = run->options->ini.empty() ? SessionIni(session) : run->options->ini;
    run->facts.ini = ini;
    // The font is opened even when no step takes a snapshot: a bad --font is bad input whatever
    // the session.
    const bool started =
        (run->font = OpenFont(run->options->font, error)) != nullptr && SavedInisCanBeRead(session, error) &&
        InstallPlugin(run->options->plugin, ini, &run->installed, error) &&
        StartSimulation(run->installed, clock, error, run->options->frameTimeoutMs) && OpenOutputs(run, error);
    run->result->noScript = run->facts.noScript = started && SimRegisteredScripts() == 0;
    if (!started) {
        run->result->fault = SimPluginFault(); // before the unloading, which may say more
        if (run->result->fault.outcome != SimOutcome::Running)
            Described(run); // while the plugin's file, which names its places, is there
        EndRun(run);
    }
    return started;
}

// A file the plugin wrote beside itself, into the output folder, as it wrote it.
static bool KeepFile(Run* run, const char* name, const std::string& bytes, std::string* error)
{
    const std::string path = run->options->outputFolder + "/" + name;
    if (!ListRunOutput(run, name, error))
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
        *error = "cannot write " + Printable(path, 200);
        return false;
    }
    return true;
}

// The log the plugin wrote beside itself into the output folder and the summary, and the older
// log beside it, when it wrote one; call once the plugin is unloaded. False when either cannot
// be written there.
static bool KeepLog(Run* run, std::string* error)
{
    run->facts.logWritten = ReadInstalledLog(run->installed, &run->facts.log);
    if (run->facts.logWritten) {
        if (!KeepFile(run, LogName, run->facts.log, error))
            return false;
        run->result->logPath = run->options->outputFolder + "/" + LogName;
    }
    std::string old;
    return !ReadInstalledFile(run->installed, OldLogName, &old) || KeepFile(run, OldLogName, old, error);
}

static int WriteSummary(Run* run, const FrameClock& clock, std::string* error)
{
    RunResult* result = run->result;
    run->facts.fps = clock.fps;
    run->facts.frames = SimFrame();
    run->facts.endTime = SimTime();
    result->hostErrors = SimErrors();
    for (const HostErrorAt& hostError : run->errors)
        result->hostErrorLines.push_back(HostErrorLine(hostError));
    run->facts.hostErrors = result->hostErrorLines;
    run->facts.expectationsMet = result->expectationsMet = run->expect.met;
    run->facts.expectationFailures = result->expectationFailures = run->expect.failures;
    if (result->fault.outcome != SimOutcome::Running)
        result->events.push_back(
            {EventKind::Broke, result->fault.frame, result->fault.time,
             Described(run).headline + ", " + BreakFacts(Described(run).call, run->brokeAt, run->recent)});
    result->summary = SummaryText(run->facts, result->events, SimWorldState(), run->watch);
    std::ofstream summary(result->summaryPath, std::ios::binary | std::ios::trunc);
    summary << result->summary;
    if (!summary) {
        *error = "cannot write " + Printable(result->summaryPath, 200);
        return StatusFailed;
    }
    return StatusDone;
}

// The outputs as the report lists them, kept up to the break.
static std::vector<std::string> KeptOutputs(const Run& run)
{
    const RunResult& result = *run.result;
    if (result.summary.empty())
        return {};
    return KeptOutputWords(result.tracePath, result.summaryPath, result.pictures, result.worldViews);
}

// A break outranks an output that could not be written, whose message is printed all the same.
static int Broke(Run* run)
{
    RunResult* result = run->result;
    result->brokeAt = run->brokeAt;
    result->report = FaultReport("run", result->fault, Described(run), run->brokeAt, run->recent, KeptOutputs(*run));
    return FaultStatus(result->fault);
}

// What run does around the steps: each frame into the trace and the watches, snapshots,
// expectations, host errors with their place, and where the plugin broke or the run stopped.
static StepHooks RunHooks(Run* run, const Session& session)
{
    StepHooks hooks;
    hooks.frame = [run](const Step&, const PlayerPose& before) { return Frame(run, before); };
    hooks.snapshot = [run](const Step& step, std::string* why) { return Snapshot(run, step, why); };
    hooks.note = [run](const std::string& text) { Event(run, EventKind::Session, text); };
    hooks.pluginFolder = run->installed.folder;
    hooks.key = [run](uint32_t key, KeyEventKind kind) {
        run->trace << TraceKeyLine(SimFrame() + 1, SimTime(), KeyName(key), KeyEventWord(kind)) << '\n';
        ++run->facts.keyEvents;
        run->facts.keyRepeats += kind == KeyEventKind::Repeat ? 1 : 0;
    };
    hooks.expect = [run, &session](const Step& step) {
        CheckExpectation(SimWorldState(), step.expectation,
                         Printable(session.path, 200) + ":" + std::to_string(step.line), run->watch, &run->expect);
    };
    hooks.hostError = [run, &session](const Step& step, const std::string& message, const Moment& at,
                                      const SimCallSite& site) {
        run->errors.push_back({message, at, StepPlace(session, step), site});
    };
    hooks.broke = [run, &session](const Step& step) { run->brokeAt = StepPlace(session, step); };
    hooks.stopped = [run, &session](const Step& step) {
        run->result->events.push_back({EventKind::Stopped, SimFrame(), SimTime(), StopPlace(session, step)});
    };
    return hooks;
}

// The plugin unloaded, with what it did then: its errors, and a break of its detach or its
// static destructors, which its report names.
static void Unload(Run* run)
{
    const size_t before = SimErrors().size();
    StopSimulation(); // the log is complete once the plugin is unloaded
    NoteErrorsFrom(run, before, BetweenFrames(), WhileTheUnload);
    if (run->result->fault.outcome == SimOutcome::Running && SimPluginFault().outcome != SimOutcome::Running) {
        run->result->fault = SimPluginFault();
        run->brokeAt = WhileTheUnload;
    }
    // While the plugin's file, which names its places, is there.
    if (run->result->fault.outcome != SimOutcome::Running)
        Described(run);
    for (const HostErrorAt& hostError : run->errors)
        HostErrorLine(hostError); // its call's place read while the plugin's file is there
}

// The outputs once the steps are over, and the run's status.
static int Finish(Run* run, const FrameClock& clock, bool completed, std::string* error)
{
    RunResult* const  result = run->result;
    const RunOptions& options = *run->options;
    std::string       logError;
    const bool        logKept = KeepLog(run, &logError);
    EndRun(run);
    run->trace.close();
    RemoveEarlierOutputs(options.outputFolder, run->earlier, run->written);
    if (!completed && result->fault.outcome == SimOutcome::Running && StopSignal() == 0)
        return StatusFailed;
    if (!logKept) {
        *error = logError;
        return StatusFailed;
    }
    if (!run->trace) {
        *error = "cannot write " + Printable(result->tracePath, 200);
        return StatusFailed;
    }
    const int status = WriteSummary(run, clock, error);
    // A frame cut short by a second signal left the plugin where it was: its report is given,
    // and the signal decides the status.
    const int outcome = result->fault.outcome == SimOutcome::Running ? status : Broke(run);
    return StopSignal() != 0 ? StopStatus(StopSignal()) : outcome;
}

int RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error)
{
    Run run;
    run.options = &options;
    run.session = &session;
    run.result = result;
    run.facts.session = session.path;
    std::vector<Expectation> expectations;
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Expect)
            expectations.push_back(step.expectation);
    run.facts.expectations = expectations.size();
    StartExpectWatch(&run.expect, expectations);
    result->tracePath = options.outputFolder + "/trace.jsonl";
    result->summaryPath = options.outputFolder + "/summary.txt";
    SetLastWords("run", result->summaryPath, "; its trace holds every frame before this one, its summary this report");
    FrameClock clock;
    if (!StartRun(&run, session, &clock, error)) {
        if (result->fault.outcome == SimOutcome::Running)
            return StatusRefused;
        run.brokeAt = WhileTheLoad;
        return Broke(&run);
    }
    NoteErrorsFrom(&run, 0, BetweenFrames(), WhileTheLoad);
    StepHooks hooks = RunHooks(&run, session);
    NoteEachStep(&hooks, session);
    const bool completed = RunSteps(session, &clock, hooks, error);
    result->fault = SimPluginFault();
    Unload(&run);
    return Finish(&run, clock, completed, error);
}
