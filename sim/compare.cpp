// Index:
//   [SECTION] What the host saw
//   [SECTION] Words
//   [SECTION] The first module's frames
//   [SECTION] Comparing
#include "sim/compare.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/driver.h"
#include "sim/run.h"
#include "sim/utf8.h"
#include "sim/words.h"

// [SECTION] What the host saw

SimCall SeenByHost(const SimCall& call)
{
    SimCall      seen = call;
    const size_t count = call.slots.size();
    seen.texts.resize(count);
    seen.written.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const SimKind kind = SimArgumentKind(call.operation, i);
        // The addresses of texts and out-pointers are the module's own business.
        if (kind == SimKind::Text || kind == SimKind::OutPointer)
            seen.slots[i] = 0;
        if (kind != SimKind::Text)
            seen.texts[i].clear();
        if (kind != SimKind::OutPointer)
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

// [SECTION] Words

// Texts as a terminal can show them, and not too long.
static SimCall Shown(const SimCall& call)
{
    SimCall shown = call;
    for (std::string& text : shown.texts)
        text = Printable(text, 60);
    return shown;
}

static std::string Argument(const SimCall& call, size_t i)
{
    return SimFormatSlot(Shown(call), i, SimStyle::Plain);
}

static std::string Answer(const SimCall& call)
{
    return SimFormatAnswer(call, SimStyle::Plain);
}

std::string DescribeOperation(const SimCall& call)
{
    const std::string text = SimFormatCall(Shown(call));
    const std::string answer = Answer(call);
    return answer.empty() ? text : text + " -> " + answer;
}

std::string HowTheyDiffer(const SimCall& a, const SimCall& b)
{
    if (a.hash != b.hash)
        return "the operation: " + std::string(a.operation ? a.operation->name : "an unknown one") + " against " +
               (b.operation ? b.operation->name : "an unknown one");
    if (a.slots.size() != b.slots.size())
        return "the number of arguments: " + std::to_string(a.slots.size()) + " against " +
               std::to_string(b.slots.size());
    for (size_t i = 0; i < a.slots.size(); ++i)
        if (a.slots[i] != b.slots[i] || a.texts[i] != b.texts[i] || a.written[i] != b.written[i])
            return "argument " + std::to_string(i + 1) + ": " + Argument(a, i) + " against " + Argument(b, i);
    return "the answer: " + Answer(a) + " against " + Answer(b);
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

struct Difference {
    bool                 found = false;
    const Step*          step = nullptr; // the step that ran the frame
    uint64_t             frame = 0;
    uint32_t             time = 0;
    size_t               index = 0; // of the operation in the frame
    std::vector<SimCall> a, b;      // the frame's calls from each module
};

// The calls of one frame; the first index at which they differ, or npos.
static size_t FirstDifference(const std::vector<SimCall>& a, const std::vector<SimCall>& b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i == a.size() || i == b.size() || !SameToHost(a[i], b[i]))
            return i;
    return std::string::npos;
}

static std::string StepText(const Session& session, const Step& step)
{
    return Printable(session.path, 200) + ":" + std::to_string(step.line) + " \"" + step.text + "\"";
}

// The step that ran the frame and, when that is a wait, the step the wait follows.
static std::string WhatTheSessionDid(const Session& session, const Step& step)
{
    std::string text = "during " + StepText(session, step);
    if (step.kind != StepKind::Wait)
        return text;
    for (const Step* earlier = &step; earlier-- != session.steps.data();)
        if (earlier->kind != StepKind::Wait)
            return text + ", after " + StepText(session, *earlier);
    return text;
}

static std::string CallLine(char label, size_t index, const std::vector<SimCall>& calls)
{
    char number[32];
    std::snprintf(number, sizeof number, "  %c %4zu  ", label, index + 1);
    return number + (index < calls.size() ? DescribeOperation(calls[index]) : "(no more operations in this frame)") +
           "\n";
}

static std::string DifferenceReport(const Session& session, const Difference& d, const std::string& pluginA,
                                    const std::string& pluginB)
{
    const size_t count = std::max(d.a.size(), d.b.size());
    std::string  text = "autoheli-sim compare: the host saw a difference at frame " + std::to_string(d.frame) + ", " +
                       Seconds(d.time, 3) + " (tick " + std::to_string(d.time) + "), operation " +
                       std::to_string(d.index + 1) + " of the frame\n";
    text += "  session: " + WhatTheSessionDid(session, *d.step) + "\n";
    text += "  A: " + Printable(pluginA, 200) + ", " + std::to_string(d.a.size()) + " operations in the frame\n";
    text += "  B: " + Printable(pluginB, 200) + ", " + std::to_string(d.b.size()) + " operations in the frame\n";
    text += "  differs in " +
            (d.index < d.a.size() && d.index < d.b.size() ? HowTheyDiffer(d.a[d.index], d.b[d.index])
                                                          : "the number of operations: " + std::to_string(d.a.size()) +
                                                                " against " + std::to_string(d.b.size())) +
            "\n\n";
    for (size_t i = d.index > ContextBefore ? d.index - ContextBefore : 0; i < d.index; ++i)
        text += CallLine(' ', i, d.b);
    for (size_t i = d.index; i < count && i <= d.index + ContextAfter; ++i) {
        text += CallLine('A', i, d.a);
        text += CallLine('B', i, d.b);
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

// Both modules are installed and loaded once before any frame runs, so that either's refusal
// comes first.
static bool BothLoad(const Installation& a, const Installation& b, std::string* error)
{
    FrameClock clock;
    for (const Installation* plugin : {&b, &a}) {
        if (!StartSimulation(*plugin, &clock, error))
            return false;
        StopSimulation();
    }
    return true;
}

struct FirstRun {
    uint64_t                 frames = 0, operations = 0;
    std::vector<std::string> errors; // host errors
};

// The session on the first module, every frame spooled as the host saw it. Each run has a
// clock of its own: a session that changes the frame rate must start the second run at the
// same rate as the first.
static FirstRun SpoolFirstModule(const Session& session, const Installation& plugin, Spool* spool, std::string* error)
{
    FirstRun   run;
    FrameClock clock;
    StepHooks  hooks;
    hooks.frame = [&](const Step&, const PlayerPose&) {
        PutFrame(spool, SimTrace());
        ++run.frames;
        run.operations += SimTrace().size();
        return spool->good;
    };
    StartSimulation(plugin, &clock, error);
    RunSteps(session, &clock, hooks, error);
    StopSimulation();
    run.errors = SimErrors();
    return run;
}

// The session on the second module, each frame held against the spool's, up to the first
// frame that differs.
static Difference CompareSecondModule(const Session& session, const Installation& plugin, Spool* spool,
                                      std::string* error)
{
    Difference           difference;
    std::vector<SimCall> a, b;
    FrameClock           clock;
    StepHooks            hooks;
    hooks.frame = [&](const Step& step, const PlayerPose&) {
        b.clear();
        for (const SimCall& call : SimTrace())
            b.push_back(SeenByHost(call));
        const bool   more = GetFrame(spool, &a);
        const size_t index = more ? FirstDifference(a, b) : 0;
        if (index == std::string::npos)
            return true;
        difference = {true, &step, SimFrame(), SimTime() - SimFramePeriod(), index, a, b};
        return false;
    };
    StartSimulation(plugin, &clock, error);
    RunSteps(session, &clock, hooks, error);
    StopSimulation();
    return difference;
}

// The spool and both installations, made before the first frame and removed after the last.
struct Comparison {
    Spool        spool;
    Installation a, b;
};

static bool StartComparison(Comparison* c, const std::string& pluginA, const std::string& pluginB,
                            const std::string& ini, std::string* error)
{
    if (!InstallPlugin(pluginA, ini, &c->a, error) || !InstallPlugin(pluginB, ini, &c->b, error) ||
        !BothLoad(c->a, c->b, error))
        return false;
    c->spool.file = std::tmpfile();
    if (!c->spool.file)
        *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return c->spool.file != nullptr;
}

static void EndComparison(Comparison* c)
{
    if (c->spool.file)
        std::fclose(c->spool.file);
    RemoveInstallation(&c->a);
    RemoveInstallation(&c->b);
}

int CompareSession(const Session& session, const std::string& pluginA, const std::string& pluginB,
                   const std::string& ini, std::string* report, std::string* error)
{
    Comparison c;
    if (!StartComparison(&c, pluginA, pluginB, ini.empty() ? SessionIni(session) : ini, error)) {
        EndComparison(&c);
        return StatusRefused;
    }
    Spool&         spool = c.spool;
    const FirstRun first = SpoolFirstModule(session, c.a, &spool, error);
    const bool     written = spool.good;
    Difference     difference;
    if (written) {
        std::rewind(spool.file);
        difference = CompareSecondModule(session, c.b, &spool, error);
    }
    EndComparison(&c);
    if (!written) {
        *error = "cannot write a temporary file for the first module's run";
        return StatusFailed;
    }
    if (difference.found) {
        *report = DifferenceReport(session, difference, pluginA, pluginB);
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
