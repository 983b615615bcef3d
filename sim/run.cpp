// Index:
//   [SECTION] Output folder
//   [SECTION] Steps
//   [SECTION] Session
#include "sim/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "sim/render.h"
#include "sim/summary.h"
#include "sim/trace_json.h"
#include "sim/utf8.h"
#include "sim/world_changes.h"
#include "sim/worldview.h"

// [SECTION] Output folder

// The list of what this tool wrote into an output folder, one file name a line.
constexpr const char* ManifestName = ".autoheli-sim";

static bool MakeFolders(const std::string& path, std::string* error)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + Printable(part, 200) + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = Printable(path, 200) + " is not a folder";
        return false;
    }
    return true;
}

// Pictures of an earlier run would mix with this run's; files of anyone else stay.
static void RemoveEarlierOutputs(const std::string& folder)
{
    std::ifstream manifest(folder + "/" + ManifestName);
    std::string   name;
    while (std::getline(manifest, name))
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
            std::remove((folder + "/" + name).c_str());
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

// [SECTION] Steps

static bool Frames(const Step& step, Duration duration, FrameClock* clock, const StepHooks& hooks)
{
    const uint32_t start = SimTime();
    for (uint32_t i = 0; duration.inFrames ? i < duration.amount : SimTime() - start < duration.amount; ++i) {
        const PlayerPose before = CurrentPlayerPose();
        RunSimulationFrame(clock);
        const bool more = hooks.frame(step, before);
        // Handed on frame by frame: a long session's trace need not fit in memory.
        SimClearTrace();
        if (!more)
            return false;
    }
    return true;
}

static bool RunStep(const Step& step, FrameClock* clock, const StepHooks& hooks, std::string* error)
{
    if (ChangesWorld(step.kind)) {
        const std::string sentence = ChangeWorld(step);
        if (hooks.note)
            hooks.note(sentence);
        return true;
    }
    switch (step.kind) {
    case StepKind::Ini: return true; // put beside the plugin before it was loaded
    case StepKind::Fps: SetFrameRate(clock, step.fps); return true;
    case StepKind::Press:
    case StepKind::Release: SimKey(step.key, step.kind == StepKind::Release); return true;
    case StepKind::Hold:
        SimKey(step.key, false);
        if (!Frames(step, step.duration, clock, hooks))
            return false;
        SimKey(step.key, true);
        return true;
    case StepKind::Wait: return Frames(step, step.duration, clock, hooks);
    case StepKind::Snapshot: return !hooks.snapshot || hooks.snapshot(step, error);
    default: return true; // changes of the world, above
    }
}

bool RunSteps(const Session& session, FrameClock* clock, const StepHooks& hooks, std::string* error)
{
    for (const Step& step : session.steps)
        if (!RunStep(step, clock, hooks, error))
            return false;
    return true;
}

// [SECTION] Session

struct Run {
    const RunOptions* options;
    RunResult*        result;
    EventWatch        watch;
    RunFacts          facts;
    Font*             font = nullptr;
    std::ofstream     trace;
    int               snapshots = 0;
    Installation      installed;
};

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
    run->facts.operations += calls.size();
    WatchFrame(&run->watch, calls.data(), calls.size(), before, &run->result->events);
    return true;
}

static bool Snapshot(Run* run, const Step& step, std::string* error)
{
    ++run->snapshots;
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", run->snapshots);
    const std::string stem = number + (step.snapshot.empty() ? "snapshot" : step.snapshot);
    const std::string name = stem + ".png", worldName = stem + "-world.png";
    const std::string path = run->options->outputFolder + "/" + name;
    const std::string worldPath = run->options->outputFolder + "/" + worldName;
    char              title[160];
    std::snprintf(title, sizeof title, "%s, frame %llu, %s", stem.c_str(), static_cast<unsigned long long>(SimFrame()),
                  Seconds(SimTime() - SimFramePeriod()).c_str());
    if (!ListOutput(run->options->outputFolder, name, false, error) ||
        !WritePng(path, RenderFrame(SimWorldState(), run->font), error) ||
        !ListOutput(run->options->outputFolder, worldName, false, error) ||
        !WritePng(worldPath, RenderWorldView(SimWorldState(), run->watch, title, run->font), error))
        return false;
    run->result->pictures.push_back(path);
    run->result->worldViews.push_back(worldPath);
    Event(run, EventKind::Session, "snapshot " + name + " of frame " + std::to_string(SimFrame()));
    return true;
}

static int KeyEvents(const Session& session)
{
    int count = 0;
    for (const Step& step : session.steps)
        count += step.kind == StepKind::Hold ? 2 : step.kind == StepKind::Press || step.kind == StepKind::Release;
    return count;
}

static bool NeedsFont(const Session& session)
{
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Snapshot)
            return true;
    return false;
}

// The trace and the list of outputs, opened before the first frame.
static bool OpenOutputs(Run* run, std::string* error)
{
    const std::string& folder = run->options->outputFolder;
    if (!MakeFolders(folder, error))
        return false;
    RemoveEarlierOutputs(folder);
    if (!ListOutput(folder, "trace.jsonl", true, error) || !ListOutput(folder, "summary.txt", false, error))
        return false;
    run->trace.open(run->result->tracePath, std::ios::binary | std::ios::trunc);
    if (!run->trace)
        *error = "cannot write " + Printable(run->result->tracePath, 200) + ": " + std::strerror(errno);
    return static_cast<bool>(run->trace);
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
// the ini and the output folder.
static bool StartRun(Run* run, const Session& session, FrameClock* clock, std::string* error)
{
    const std::string ini = run->options->ini.empty() ? SessionIni(session) : run->options->ini;
    run->facts.ini = ini;
    const bool started = (!NeedsFont(session) || (run->font = OpenFont(run->options->font, error))) &&
                         InstallPlugin(run->options->plugin, ini, &run->installed, error) &&
                         StartSimulation(run->installed, clock, error) && OpenOutputs(run, error);
    if (!started)
        EndRun(run);
    return started;
}

// The log the plugin wrote beside itself, into the output folder and the summary; call once
// the plugin is unloaded. False when it cannot be written there.
static bool KeepLog(Run* run, std::string* error)
{
    run->facts.logWritten = ReadInstalledLog(run->installed, &run->facts.log);
    if (!run->facts.logWritten)
        return true;
    const std::string& folder = run->options->outputFolder;
    const std::string  path = folder + "/" + LogName;
    if (!ListOutput(folder, LogName, false, error))
        return false;
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    log << run->facts.log;
    if (!log) {
        *error = "cannot write " + Printable(path, 200);
        return false;
    }
    run->result->logPath = path;
    return true;
}

static int WriteSummary(Run* run, const FrameClock& clock, std::string* error)
{
    RunResult* result = run->result;
    run->facts.fps = clock.fps;
    run->facts.frames = SimFrame();
    run->facts.endTime = SimTime();
    run->facts.hostErrors = result->hostErrors = SimErrors();
    result->summary = SummaryText(run->facts, result->events, run->watch);
    std::ofstream summary(result->summaryPath, std::ios::binary | std::ios::trunc);
    summary << result->summary;
    if (!summary) {
        *error = "cannot write " + Printable(result->summaryPath, 200);
        return StatusFailed;
    }
    return StatusDone;
}

int RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error)
{
    Run run;
    run.options = &options;
    run.result = result;
    run.facts.session = session.path;
    run.facts.keyEvents = KeyEvents(session);
    result->tracePath = options.outputFolder + "/trace.jsonl";
    result->summaryPath = options.outputFolder + "/summary.txt";
    FrameClock clock;
    if (!StartRun(&run, session, &clock, error))
        return StatusRefused;

    StepHooks hooks;
    hooks.frame = [&run](const Step&, const PlayerPose& before) { return Frame(&run, before); };
    hooks.snapshot = [&run](const Step& step, std::string* why) { return Snapshot(&run, step, why); };
    hooks.note = [&run](const std::string& text) { Event(&run, EventKind::Session, text); };
    const bool completed = RunSteps(session, &clock, hooks, error);
    StopSimulation(); // the log is complete once the plugin is unloaded
    std::string logError;
    const bool  logKept = KeepLog(&run, &logError);
    EndRun(&run);
    run.trace.close();
    if (!completed)
        return StatusFailed;
    if (!logKept) {
        *error = logError;
        return StatusFailed;
    }
    if (!run.trace) {
        *error = "cannot write " + Printable(result->tracePath, 200);
        return StatusFailed;
    }
    return WriteSummary(&run, clock, error);
}
