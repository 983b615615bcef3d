// Index:
//   [SECTION] What the host saw
//   [SECTION] The first module's frames
//   [SECTION] Comparing
//   [SECTION] Against a trace
#include "sim/commands/compare.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "sim/basics/status.h"
#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/outputs/fault_report.h"
#include "sim/outputs/last_words.h"
#include "sim/outputs/operation_words.h"
#include "sim/outputs/trace_json.h"
#include "sim/session/steps.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

// [SECTION] What the host saw

SimCall SeenByHost(const SimCall& call)
{
    SimCall      seen = call;
    const size_t count = call.slots.size();
    seen.texts.resize(count);
    seen.written.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const SimCarry carry = SimKindOf(SimArgumentKind(call.operation, i)).carry;
        // The addresses of texts and out-pointers are the module's own business.
        if (carry != SimCarry::Value)
            seen.slots[i] = 0;
        if (carry != SimCarry::Text)
            seen.texts[i].clear();
        if (carry != SimCarry::Integer)
            seen.written[i] = 0;
    }
    // Only what the result kind gives the plugin: the rest of the area is the host's fill.
    const int used = SimResultSlots(call.operation ? call.operation->result : SimKind::None);
    for (int i = 0; i < 3; ++i)
        seen.answer[i] = i < used ? static_cast<uint32_t>(call.answer[i]) : 0;
    return seen;
}

bool SameToHost(const SimCall& a, const SimCall& b)
{
    return a.hash == b.hash && a.slots == b.slots && a.texts == b.texts && a.written == b.written &&
           std::memcmp(a.answer, b.answer, sizeof a.answer) == 0;
}

// [SECTION] The first module's frames

// The first module's run is spooled to a temporary file, so that a session of any length
// compares in little memory: per frame its number, tick count and calls as SeenByHost gives
// them, texts and written values included.
struct Spool {
    FILE* file = nullptr;
    bool  good = true;
};

static void Put(Spool* spool, const void* bytes, size_t size)
{
    spool->good = spool->good && std::fwrite(bytes, 1, size, spool->file) == size;
}

template <typename T> static void PutValue(Spool* spool, T value)
{
    Put(spool, &value, sizeof value);
}

static bool Get(Spool* spool, void* bytes, size_t size)
{
    spool->good = spool->good && std::fread(bytes, 1, size, spool->file) == size;
    return spool->good;
}

template <typename T> static T GetValue(Spool* spool)
{
    T value{};
    Get(spool, &value, sizeof value);
    return value;
}

static void PutFrame(Spool* spool, const std::vector<SimCall>& calls)
{
    PutValue<uint64_t>(spool, calls.size());
    for (const SimCall& call : calls) {
        const SimCall seen = SeenByHost(call);
        PutValue(spool, seen.frame);
        PutValue(spool, seen.time);
        PutValue(spool, seen.hash);
        PutValue<uint64_t>(spool, seen.slots.size());
        for (size_t i = 0; i < seen.slots.size(); ++i) {
            PutValue(spool, seen.slots[i]);
            PutValue(spool, seen.written[i]);
            PutValue<uint64_t>(spool, seen.texts[i].size());
            Put(spool, seen.texts[i].data(), seen.texts[i].size());
        }
        Put(spool, seen.answer, sizeof seen.answer);
    }
}

// The calls of the next frame; false at the end of the spool.
static bool GetFrame(Spool* spool, std::vector<SimCall>* calls)
{
    calls->clear();
    const uint64_t count = GetValue<uint64_t>(spool);
    for (uint64_t c = 0; spool->good && c < count; ++c) {
        SimCall call{};
        call.frame = GetValue<uint64_t>(spool);
        call.time = GetValue<uint32_t>(spool);
        call.hash = GetValue<uint64_t>(spool);
        call.operation = SimOperationByHash(call.hash);
        const uint64_t slots = GetValue<uint64_t>(spool);
        for (uint64_t i = 0; spool->good && i < slots; ++i) {
            call.slots.push_back(GetValue<uint64_t>(spool));
            call.written.push_back(GetValue<int32_t>(spool));
            std::string text(GetValue<uint64_t>(spool), '\0');
            Get(spool, text.data(), text.size());
            call.texts.push_back(text);
        }
        Get(spool, call.answer, sizeof call.answer);
        calls->push_back(call);
    }
    return spool->good;
}

// [SECTION] Comparing

constexpr size_t ContextBefore = 3, ContextAfter = 3;
constexpr size_t FurtherLines = 20; // differing frames listed after the first; the rest counted

struct Difference {
    bool                 found = false;
    const Step*          step = nullptr; // the step that ran the frame
    uint64_t             frame = 0;
    uint32_t             time = 0;
    size_t               index = 0; // of the operation in the frame
    std::vector<SimCall> a, b;      // the frame's calls from each side
};

// Frames in a row that differ in the same way, after the first difference.
struct DifferingRun {
    uint64_t    firstFrame = 0, lastFrame = 0;
    uint32_t    firstTime = 0, lastTime = 0;
    std::string where; // the session step at the first
    std::string what;  // "operation 93, argument 1: ..."
};

// Every frame that differs: the first in full, a line for each run of the next, the rest counted.
struct Differences {
    Difference                first;
    std::vector<DifferingRun> further;
    uint64_t                  frames = 0, framesListed = 0;
    uint64_t                  framesB = 0, operationsB = 0;
};

// The calls of one frame; the first index at which they differ, or npos.
static size_t FirstDifference(const std::vector<SimCall>& a, const std::vector<SimCall>& b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i == a.size() || i == b.size() || !SameToHost(a[i], b[i]))
            return i;
    return std::string::npos;
}

static std::string CallLine(char label, size_t index, const std::vector<SimCall>& calls)
{
    char number[32];
    std::snprintf(number, sizeof number, "  %c %4zu  ", label, index + 1);
    return number + (index < calls.size() ? DescribeOperation(calls[index]) : "(no more operations in this frame)") +
           "\n";
}

static std::string WhatDiffers(const Difference& d)
{
    return d.index < d.a.size() && d.index < d.b.size()
               ? HowTheyDiffer(d.a[d.index], d.b[d.index])
               : "the number of operations: " + std::to_string(d.a.size()) + " against " + std::to_string(d.b.size());
}

// A further difference, joined to the run before it when it follows that run's last frame and
// differs in the same way; runs past FurtherLines are only counted.
static void AddFurther(const Session& session, const Difference& d, Differences* all)
{
    const std::string what = "operation " + std::to_string(d.index + 1) + ", " + WhatDiffers(d);
    if (!all->further.empty() && all->further.back().lastFrame + 1 == d.frame && all->further.back().what == what) {
        all->further.back().lastFrame = d.frame;
        all->further.back().lastTime = d.time;
        ++all->framesListed;
    } else if (all->further.size() < FurtherLines) {
        all->further.push_back({d.frame, d.frame, d.time, d.time, StepPlace(session, *d.step), what});
        ++all->framesListed;
    }
}

static std::string FurtherLine(const DifferingRun& run)
{
    const std::string when = run.firstFrame == run.lastFrame
                                 ? "frame " + std::to_string(run.firstFrame) + ", " + Seconds(run.firstTime, 3)
                                 : "frames " + std::to_string(run.firstFrame) + " to " + std::to_string(run.lastFrame) +
                                       ", " + Seconds(run.firstTime, 3) + " to " + Seconds(run.lastTime, 3);
    return when + ", " + run.where + ": " + run.what;
}

static std::string DifferenceReport(const Session& session, const Differences& all, const std::string& labelA,
                                    const std::string& labelB)
{
    const Difference& d = all.first;
    const size_t      count = std::max(d.a.size(), d.b.size());
    std::string text = "autoheli-sim compare: the host saw a difference at frame " + std::to_string(d.frame) + ", " +
                       Seconds(d.time, 3) + " (tick " + std::to_string(d.time) + "), operation " +
                       std::to_string(d.index + 1) + " of the frame\n";
    text += "  session: " + StepPlace(session, *d.step) + "\n";
    text += "  A: " + labelA + ", " + std::to_string(d.a.size()) + " operations in the frame\n";
    text += "  B: " + labelB + ", " + std::to_string(d.b.size()) + " operations in the frame\n";
    text += "  differs in " + WhatDiffers(d) + "\n\n";
    for (size_t i = d.index > ContextBefore ? d.index - ContextBefore : 0; i < d.index; ++i)
        text += CallLine(' ', i, d.b);
    for (size_t i = d.index; i < count && i <= d.index + ContextAfter; ++i) {
        text += CallLine('A', i, d.a);
        text += CallLine('B', i, d.b);
    }
    if (all.frames > 1) {
        text += "\n" + Counted(all.frames, "frame differs", "frames differ") + " in all; after the first:\n";
        for (const DifferingRun& run : all.further)
            text += "  " + FurtherLine(run) + "\n";
        if (all.frames - 1 > all.framesListed)
            text += "  and " + Counted(all.frames - 1 - all.framesListed, "more frame", "more frames") + "\n";
    }
    return text;
}

static std::string ErrorsReport(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::string text = "autoheli-sim compare: the same host operations, but not the same host errors\n";
    for (const auto& [label, errors] : {std::pair{"A", &a}, {"B", &b}}) {
        text += std::string("  ") + label + ": " + std::to_string(errors->size()) + " host errors\n";
        for (size_t i = 0; i < errors->size() && i < 5; ++i)
            text += "    " + Printable((*errors)[i], 200) + "\n";
    }
    return text;
}

// What a module's run saw of the plugin breaking: the fault, the session's place, the last
// operations.
struct Broken {
    SimFault         fault;
    std::string      place;
    RecentOperations recent;
    std::string      stopped; // where the program was asked to end, in words; empty if it was not
    FaultText        text;    // the fault in words, made while the plugin's file is there
};

static void WatchForBreak(const Session& session, StepHooks* hooks, Broken* broken)
{
    hooks->broke = [&session, broken](const Step& step) { broken->place = StepPlace(session, step); };
    hooks->stopped = [&session, broken](const Step& step) { broken->stopped = StopPlace(session, step); };
    NoteEachStep(hooks, session);
}

// The plugin unloaded: a break of its detach or its static destructors is its break too.
static void Unload(Broken* broken)
{
    broken->fault = SimPluginFault();
    StopSimulation();
    if (broken->fault.outcome == SimOutcome::Running && SimPluginFault().outcome != SimOutcome::Running) {
        broken->fault = SimPluginFault();
        broken->place = WhileTheUnload;
    }
    if (broken->fault.outcome != SimOutcome::Running)
        broken->text = DescribeFault(broken->fault);
}

// The program was asked to end while a module ran: what was compared up to there.
static int StopReport(const Broken& broken, const char* label, const Differences& all, std::string* report)
{
    *report = "autoheli-sim compare: " +
              (broken.stopped.empty() ? "stopped by signal " + SignalName(StopSignal()) : broken.stopped) +
              ", running module " + label + "; " + std::to_string(all.frames) + " frames compared up to there differ\n";
    return StopStatus(StopSignal());
}

static int BreakReport(const Broken& broken, const std::string& label, const std::string& plugin, std::string* report)
{
    *report =
        FaultReport("compare", broken.fault, broken.text, broken.place, broken.recent, {ModuleWords(label, plugin)});
    return FaultStatus(broken.fault);
}

// A module to compare: its label in the report, as the user named it, and where it is installed.
struct Module {
    const char*   label; // "A", "B"
    std::string   given;
    Installation* installation;
};

// Every module is installed, then loaded once before any frame runs (the last first), so that
// any refusal comes first, as does a save of the ini the session makes that cannot be read; one
// that breaks while it loads is reported as it would be later.
static int InstallAndLoad(const Session& session, const std::vector<Module>& modules, const std::string& ini,
                          uint32_t frameTimeoutMs, std::string* report, std::string* error)
{
    if (!SavedInisCanBeRead(session, error))
        return StatusRefused;
    for (const Module& module : modules)
        if (!InstallPlugin(module.given, ini, module.installation, error))
            return StatusRefused;
    FrameClock clock;
    for (auto module = modules.rbegin(); module != modules.rend(); ++module) {
        const bool loaded = StartSimulation(*module->installation, &clock, error, frameTimeoutMs);
        Broken     broken{SimPluginFault(), WhileTheLoad, {}, "", {}};
        Unload(&broken);
        if (broken.fault.outcome != SimOutcome::Running) {
            error->clear();
            return BreakReport(broken, module->label, module->given, report);
        }
        if (!loaded)
            return StatusRefused;
    }
    return StatusDone;
}

struct FirstRun {
    uint64_t                 frames = 0, operations = 0;
    std::vector<std::string> errors; // host errors
    Broken                   broken;
};

// The session on the first module, every frame spooled as the host saw it. Each run has a
// clock of its own: a session that changes the frame rate must start the second run at the
// same rate as the first.
static FirstRun SpoolFirstModule(const Session& session, const Installation& plugin, uint32_t frameTimeoutMs,
                                 Spool* spool, std::string* error)
{
    FirstRun   run;
    FrameClock clock;
    StepHooks  hooks;
    hooks.frame = [&](const Step&, const PlayerPose&) {
        PutFrame(spool, SimTrace());
        ++run.frames;
        run.operations += SimTrace().size();
        KeepRecent(&run.broken.recent, SimTrace());
        return spool->good;
    };
    WatchForBreak(session, &hooks, &run.broken);
    hooks.pluginFolder = plugin.folder;
    StartSimulation(plugin, &clock, error, frameTimeoutMs);
    RunSteps(session, &clock, hooks, error);
    Unload(&run.broken);
    run.errors = SimErrors();
    return run;
}

// A's calls of the frame with that number; false when A has no such frame.
using FramesOfA = std::function<bool(uint64_t frame, std::vector<SimCall>* calls)>;

// The session on the plugin, each frame held against A's, to the end or to the plugin's break.
static Differences CompareWithPlugin(const Session& session, const Installation& plugin, uint32_t frameTimeoutMs,
                                     const FramesOfA& framesOfA, const std::function<SimCall(const SimCall&)>& seen,
                                     Broken* broken, std::string* error)
{
    Differences          all;
    std::vector<SimCall> a, b;
    FrameClock           clock;
    StepHooks            hooks;
    hooks.frame = [&](const Step& step, const PlayerPose&) {
        KeepRecent(&broken->recent, SimTrace());
        b.clear();
        for (const SimCall& call : SimTrace())
            b.push_back(seen(call));
        ++all.framesB;
        all.operationsB += b.size();
        const bool   more = framesOfA(SimFrame(), &a);
        const size_t index = more ? FirstDifference(a, b) : 0;
        if (index == std::string::npos)
            return true;
        if (!more)
            a.clear();
        const Difference d = {true, &step, SimFrame(), SimTime() - SimFramePeriod(), index, a, b};
        if (!all.first.found)
            all.first = d;
        else
            AddFurther(session, d, &all);
        ++all.frames;
        return true;
    };
    WatchForBreak(session, &hooks, broken);
    hooks.pluginFolder = plugin.folder;
    StartSimulation(plugin, &clock, error, frameTimeoutMs);
    RunSteps(session, &clock, hooks, error);
    Unload(broken);
    return all;
}

int CompareSession(const Session& session, const std::string& pluginA, const std::string& pluginB,
                   const std::string& ini, std::string* report, std::string* error, uint32_t frameTimeoutMs)
{
    SetLastWords("compare", "", "");
    Installation a, b;
    const int    loaded = InstallAndLoad(session, {{"A", pluginA, &a}, {"B", pluginB, &b}},
                                      ini.empty() ? SessionIni(session) : ini, frameTimeoutMs, report, error);
    Spool        spool;
    if (loaded == StatusDone && !(spool.file = std::tmpfile()))
        *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    if (loaded != StatusDone || !spool.file) {
        RemoveInstallation(&a);
        RemoveInstallation(&b);
        return loaded != StatusDone ? loaded : StatusRefused;
    }
    const FirstRun first = SpoolFirstModule(session, a, frameTimeoutMs, &spool, error);
    const bool     written = spool.good;
    Differences    all;
    Broken         brokenB;
    // A module that breaks is compared no further: what it would have done is unknown.
    if (written && first.broken.fault.outcome == SimOutcome::Running && StopSignal() == 0) {
        std::rewind(spool.file);
        all = CompareWithPlugin(
            session, b, frameTimeoutMs,
            [&spool](uint64_t, std::vector<SimCall>* calls) { return GetFrame(&spool, calls); }, SeenByHost, &brokenB,
            error);
    }
    std::fclose(spool.file);
    RemoveInstallation(&a);
    RemoveInstallation(&b);
    if (!written) {
        *error = "cannot write a temporary file for the first module's run";
        return StatusFailed;
    }
    if (StopSignal() != 0) {
        const bool inB = !brokenB.stopped.empty();
        return StopReport(inB ? brokenB : first.broken, inB ? "B" : "A", all, report);
    }
    if (first.broken.fault.outcome != SimOutcome::Running)
        return BreakReport(first.broken, "A", pluginA, report);
    if (brokenB.fault.outcome != SimOutcome::Running)
        return BreakReport(brokenB, "B", pluginB, report);
    if (all.first.found) {
        *report = DifferenceReport(session, all, Printable(pluginA, 200), Printable(pluginB, 200));
        return StatusFailed;
    }
    if (first.errors != SimErrors()) {
        *report = ErrorsReport(first.errors, SimErrors());
        return StatusFailed;
    }
    *report = "autoheli-sim compare: the host saw the same from both modules: " + std::to_string(first.frames) +
              " frames, " + std::to_string(first.operations) + " host operations, " +
              std::to_string(first.errors.size()) + " host errors\n";
    return StatusDone;
}

// [SECTION] Against a trace

// A trace that run wrote, read whole before anything runs, so that a bad line is refused first.
// A trace that run wrote: a regular file with at least one host operation, since a session's
// first frame makes some; anything else would compare as a long run of differences.
// The trace's operations; false with why when it is none, or names another session.
static bool ReadTrace(const std::string& path, const Session& session, std::vector<SimCall>* calls, std::string* error)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = Printable(path, 200) +
                 ": cannot read the trace: " + (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = Printable(path, 200) + ": cannot read the trace: " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        SimCall     call;
        std::string problem;
        if (line.empty())
            continue;
        std::string made;
        if (calls->empty() && ReadTraceSessionLine(line, &made)) {
            if (made != TraceSessionName(session.path)) {
                *error = Printable(path, 200) + " is the trace of " + Printable(made, 200) + ", not of " +
                         Printable(TraceSessionName(session.path), 200) +
                         ": compare a trace with the session it was made from";
                return false;
            }
            continue;
        }
        if (IsTraceKeyLine(line)) // the session's keys, which it sends again itself
            continue;
        if (!ReadTraceJsonLine(line, &call, &problem)) {
            *error = Printable(path, 200) + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
        calls->push_back(SeenByHost(call));
    }
    if (calls->empty()) {
        *error = Printable(path, 200) + ": cannot read the trace: it holds no host operation";
        return false;
    }
    return true;
}

// The call as the trace keeps it: what the JSON line holds, read back. A float that is no
// number is kept as null there, so both sides go through the same words.
static SimCall SeenInTrace(const SimCall& call)
{
    SimCall     read;
    std::string problem;
    ReadTraceJsonLine(TraceJsonLine(call), &read, &problem);
    return SeenByHost(read);
}

int CompareWithTrace(const Session& session, const std::string& tracePath, const std::string& plugin,
                     const std::string& ini, std::string* report, std::string* error, uint32_t frameTimeoutMs)
{
    SetLastWords("compare", "", "");
    std::vector<SimCall> trace;
    if (!ReadTrace(tracePath, session, &trace, error))
        return StatusRefused;
    Installation installed;
    if (const int loaded = InstallAndLoad(session, {{"B", plugin, &installed}}, ini.empty() ? SessionIni(session) : ini,
                                          frameTimeoutMs, report, error);
        loaded != StatusDone) {
        RemoveInstallation(&installed);
        return loaded;
    }
    size_t      next = 0;
    Broken      broken;
    Differences all = CompareWithPlugin(
        session, installed, frameTimeoutMs,
        [&](uint64_t frame, std::vector<SimCall>* calls) {
            calls->clear();
            while (next < trace.size() && trace[next].frame == frame)
                calls->push_back(trace[next++]);
            return !trace.empty() && frame <= trace.back().frame;
        },
        SeenInTrace, &broken, error);
    RemoveInstallation(&installed);
    if (StopSignal() != 0)
        return StopReport(broken, "B", all, report);
    if (broken.fault.outcome != SimOutcome::Running)
        return BreakReport(broken, "B", plugin, report);
    const std::string labelA = "the trace " + Printable(tracePath, 200);
    if (all.first.found) {
        *report = DifferenceReport(session, all, labelA, Printable(plugin, 200));
        return StatusFailed;
    }
    if (next < trace.size()) {
        *report = "autoheli-sim compare: the trace goes on after the session's last frame, " +
                  std::to_string(all.framesB) + ": at frame " + std::to_string(trace[next].frame) + " it holds " +
                  DescribeOperation(trace[next]) + "\n";
        return StatusFailed;
    }
    *report =
        "autoheli-sim compare: the host saw from the module what the trace holds: " + std::to_string(all.framesB) +
        " frames, " + std::to_string(all.operationsB) + " host operations\n";
    return StatusDone;
}
