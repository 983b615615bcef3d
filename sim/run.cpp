// Index:
//   [SECTION] Output folder
//   [SECTION] Steps
//   [SECTION] Session
#include "sim/run.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

#include "sim/driver.h"
#include "sim/render.h"
#include "sim/summary.h"
#include "sim/trace_json.h"

// [SECTION] Output folder

static bool MakeFolders(const std::string& path, std::string* error)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = path + " is not a folder";
        return false;
    }
    return true;
}

// Pictures of an earlier run would mix with this run's: they are named NN-*.png.
static void RemoveOldPictures(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> old;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
            std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
            name.compare(name.size() - 4, 4, ".png") == 0)
            old.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : old)
        std::remove(path.c_str());
}

// [SECTION] Steps

struct Run {
    const RunOptions* options;
    RunResult*        result;
    FrameClock        clock;
    EventWatch        watch;
    RunFacts          facts;
    Font*             font = nullptr;
    std::ofstream     trace;
    int               snapshots = 0;
};

static void Frame(Run* run)
{
    const PlayerPose before = CurrentPlayerPose();
    RunSimulationFrame(&run->clock);
    const std::vector<SimCall>& calls = SimTrace();
    for (const SimCall& call : calls)
        run->trace << TraceJsonLine(call) << '\n';
    run->facts.operations += calls.size();
    WatchFrame(&run->watch, calls.data(), calls.size(), before, &run->result->events);
    // Written out frame by frame: a long session's trace need not fit in memory.
    SimClearTrace();
}

static void Wait(Run* run, uint32_t amount, bool inFrames)
{
    if (inFrames) {
        for (uint32_t i = 0; i < amount; ++i)
            Frame(run);
        return;
    }
    const uint32_t start = SimTime();
    while (SimTime() - start < amount)
        Frame(run);
}

static void Note(Run* run, const std::string& text)
{
    run->result->events.push_back({EventKind::Session, SimFrame(), SimTime(), text});
}

static bool Snapshot(Run* run, const Step& step, std::string* error)
{
    ++run->snapshots;
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", run->snapshots);
    const std::string name = number + (step.name.empty() ? "snapshot" : step.name) + ".png";
    const std::string path = run->options->outputFolder + "/" + name;
    if (!WritePng(path, RenderFrame(SimWorldState(), run->font), error))
        return false;
    run->result->pictures.push_back(path);
    Note(run, "snapshot " + name + " of frame " + std::to_string(SimFrame()));
    return true;
}

static bool RunStep(Run* run, const Step& step, std::string* error)
{
    SimWorld& world = SimWorldState();
    switch (step.kind) {
    case StepKind::Fps:
        SetFrameRate(&run->clock, step.number);
        run->facts.fps = step.number;
        break;
    case StepKind::Screen:
        world.screenWidth = static_cast<int32_t>(step.number);
        world.screenHeight = static_cast<int32_t>(step.number2);
        Note(run, "the screen is now " + std::to_string(step.number) + "x" + std::to_string(step.number2));
        break;
    case StepKind::Player:
        PlacePlayer({step.value[0], step.value[1], step.value[2]}, step.value[3]);
        Note(run, "the player's character stands at " + Position({step.value[0], step.value[1], step.value[2]}) +
                      " facing " + Number(step.value[3]) + " degrees");
        break;
    case StepKind::Marker:
        SimSetMarker(step.value[0], step.value[1], step.value[2]);
        Note(run, "the map marker is set at " + Position({step.value[0], step.value[1], step.value[2]}));
        break;
    case StepKind::MarkerOff:
        SimClearMarker();
        Note(run, "the map marker is cleared");
        break;
    case StepKind::Dead:
        world.dead = step.on;
        Note(run, step.on ? "the player's character dies" : "the player's character lives again");
        break;
    case StepKind::Arrested:
        world.arrested = step.on;
        Note(run, step.on ? "the player is being arrested" : "the player is free again");
        break;
    case StepKind::Press:
    case StepKind::Release:
        SimKey(step.number, step.kind == StepKind::Release);
        ++run->facts.keyEvents;
        break;
    case StepKind::Hold:
        SimKey(step.number, false);
        Wait(run, step.number2, step.on);
        SimKey(step.number, true);
        run->facts.keyEvents += 2;
        break;
    case StepKind::Wait: Wait(run, step.number, step.on); break;
    case StepKind::Snapshot: return Snapshot(run, step, error);
    }
    return true;
}

// [SECTION] Session

static bool NeedsFont(const Session& session)
{
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Snapshot)
            return true;
    return false;
}

bool RunSession(const Session& session, const RunOptions& options, RunResult* result, std::string* error)
{
    Run run;
    run.options = &options;
    run.result = result;
    run.facts.session = session.path;
    // Everything that can refuse the run is asked before any output is made.
    if (NeedsFont(session) && !(run.font = OpenFont(options.font, error)))
        return false;
    if (!StartSimulation(options.plugin, &run.clock, error)) {
        CloseFont(run.font);
        return false;
    }
    result->tracePath = options.outputFolder + "/trace.jsonl";
    result->summaryPath = options.outputFolder + "/summary.txt";
    if (MakeFolders(options.outputFolder, error)) {
        RemoveOldPictures(options.outputFolder);
        run.trace.open(result->tracePath, std::ios::binary | std::ios::trunc);
        if (!run.trace)
            *error = "cannot write " + result->tracePath;
    }
    if (!run.trace.is_open()) {
        StopSimulation();
        CloseFont(run.font);
        return false;
    }
    bool good = true;
    for (const Step& step : session.steps)
        if (!(good = RunStep(&run, step, error)))
            break;
    StopSimulation();
    CloseFont(run.font);
    run.trace.close();
    if (!good)
        return false;
    if (!run.trace) {
        *error = "cannot write " + result->tracePath;
        return false;
    }

    run.facts.frames = SimFrame();
    run.facts.endTime = SimTime();
    run.facts.hostErrors = result->hostErrors = SimErrors();
    result->summary = SummaryText(run.facts, result->events, run.watch);
    std::ofstream summary(result->summaryPath, std::ios::binary | std::ios::trunc);
    summary << result->summary;
    if (!summary) {
        *error = "cannot write " + result->summaryPath;
        return false;
    }
    return true;
}
