#include "sim/session/steps.h"

#include "sim/basics/stop.h"
#include "sim/basics/utf8.h"
#include "sim/session/world_changes.h"
#include "sim/world/install.h"

// [SECTION] Places

static std::string StepText(const Session& session, const Step& step)
{
    return Printable(session.path, 200) + ":" + std::to_string(step.line) + " \"" + step.text + "\"";
}

std::string StepPlace(const Session& session, const Step& step)
{
    std::string text = "during " + StepText(session, step);
    if (step.kind != StepKind::Wait)
        return text;
    for (const Step* earlier = &step; earlier-- != session.steps.data();)
        if (earlier->kind != StepKind::Wait && earlier->kind != StepKind::Expect)
            return text + ", after " + StepText(session, *earlier);
    return text;
}

// [SECTION] Files beside the plugin

// An ini step after the first frame, or a remove step: the change, in words for the notes.
static bool ChangePluginFile(const Session& session, const Step& step, const std::string& folder, std::string* sentence,
                             std::string* error)
{
    if (step.kind == StepKind::Ini) {
        const std::string from = IniStepPath(session, step);
        *sentence = "autoheli.ini is saved as " + Printable(from, 200);
        return SaveIni(folder, from, error);
    }
    *sentence = RemoveBeside(folder, step.file)
                    ? Printable(step.file, 200) + " is deleted"
                    : "there is no " + Printable(step.file, 200) + " beside the plugin to delete";
    return true;
}

bool SavedInisCanBeRead(const Session& session, std::string* error)
{
    for (const Step& step : session.steps) {
        std::string why;
        if (step.kind == StepKind::Ini && AfterTheFirstFrame(session, step) &&
            !IniCanBeRead(IniStepPath(session, step), &why)) {
            *error = Printable(session.path, 200) + ":" + std::to_string(step.line) + ": " + why;
            return false;
        }
    }
    return true;
}

// [SECTION] Running them

// What the plugin did since the last look: each new host error goes to the hook with the step
// and the moment; false when it broke, which ends the steps.
struct StepsWatch {
    const StepHooks* hooks;
    size_t           errorsSeen;
    // How a held key repeats, as the last repeat step set it.
    uint32_t repeatDelayMs = DefaultRepeatDelayMs;
    uint32_t repeatRate = DefaultRepeatRate; // 0: no repeats
};

static bool PluginWent(StepsWatch* watch, const Step& step, const Moment& at)
{
    const std::vector<std::string>& errors = SimErrors();
    for (; watch->errorsSeen < errors.size(); ++watch->errorsSeen)
        if (watch->hooks->hostError)
            watch->hooks->hostError(step, errors[watch->errorsSeen], at, SimErrorSites()[watch->errorsSeen]);
    if (SimPluginFault().outcome == SimOutcome::Running)
        return true;
    if (watch->hooks->broke)
        watch->hooks->broke(step);
    // A frame that would not end once the program was asked to end: a stop as well.
    if (SimPluginFault().outcome == SimOutcome::Stopped && StopSignal() != 0 && watch->hooks->stopped)
        watch->hooks->stopped(step);
    return false;
}

// False, once the hook is told, when the program was asked to end.
static bool NotStopped(const StepsWatch& watch, const Step& step)
{
    if (StopSignal() == 0)
        return true;
    if (watch.hooks->stopped)
        watch.hooks->stopped(step);
    return false;
}

static bool SendKey(const Step& step, uint32_t key, KeyEventKind kind, StepsWatch* watch)
{
    if (kind == KeyEventKind::Repeat)
        SimKeyRepeat(key);
    else
        SimKey(key, kind == KeyEventKind::Release);
    if (watch->hooks->key)
        watch->hooks->key(key, kind);
    return PluginWent(watch, step, BetweenFrames());
}

// A held key: before each frame, the repeats a keyboard would have sent by then, the first
// after the delay and then rate a second, each at the time between the frames.
struct Held {
    uint32_t key = 0;
    uint32_t downAt = 0;
    uint32_t repeats = 0;
};

static bool Repeat(const Step& step, Held* held, StepsWatch* watch)
{
    if (!held || watch->repeatRate == 0)
        return true;
    const uint32_t heldMs = SimTime() - held->downAt;
    while (heldMs >= watch->repeatDelayMs + uint64_t{held->repeats} * 1000 / watch->repeatRate) {
        ++held->repeats;
        if (!SendKey(step, held->key, KeyEventKind::Repeat, watch))
            return false;
    }
    return true;
}

static bool Frames(const Step& step, Duration duration, FrameClock* clock, StepsWatch* watch, Held* held = nullptr)
{
    const StepHooks& hooks = *watch->hooks;
    const uint32_t   start = SimTime();
    for (uint32_t i = 0; duration.inFrames ? i < duration.amount : SimTime() - start < duration.amount; ++i) {
        if (!Repeat(step, held, watch))
            return false;
        const PlayerPose before = CurrentPlayerPose();
        RunSimulationFrame(clock);
        const bool more = hooks.frame(step, before);
        // Handed on frame by frame: a long session's trace need not fit in memory.
        SimClearTrace();
        if (!PluginWent(watch, step, FrameMoment()) || !more || !NotStopped(*watch, step))
            return false;
    }
    return true;
}

static bool RunStep(const Session& session, const Step& step, FrameClock* clock, StepsWatch* watch, std::string* error)
{
    const StepHooks& hooks = *watch->hooks;
    const bool       fileStep =
        step.kind == StepKind::Remove || (step.kind == StepKind::Ini && AfterTheFirstFrame(session, step));
    if (fileStep && !hooks.pluginFolder.empty()) {
        std::string sentence;
        if (!ChangePluginFile(session, step, hooks.pluginFolder, &sentence, error))
            return false;
        if (hooks.note)
            hooks.note(sentence);
        return true;
    }
    if (ChangesWorld(step.kind)) {
        const std::string sentence = ChangeWorld(step);
        if (hooks.note)
            hooks.note(sentence);
        return true;
    }
    switch (step.kind) {
    case StepKind::Ini: return true;    // put beside the plugin before it was loaded
    case StepKind::Remove: return true; // nowhere to act
    case StepKind::Fps: SetFrameRate(clock, step.fps); return true;
    case StepKind::Press:
    case StepKind::Release:
        return SendKey(step, step.key, step.kind == StepKind::Release ? KeyEventKind::Release : KeyEventKind::Press,
                       watch);
    case StepKind::Repeat:
        watch->repeatDelayMs = step.repeatDelayMs;
        watch->repeatRate = step.on ? step.repeatRate : 0;
        return true;
    case StepKind::Hold: {
        Held held{step.key, SimTime(), 0};
        return SendKey(step, step.key, KeyEventKind::Press, watch) &&
               Frames(step, step.duration, clock, watch, &held) &&
               SendKey(step, step.key, KeyEventKind::Release, watch);
    }
    case StepKind::Wait: return Frames(step, step.duration, clock, watch);
    case StepKind::Snapshot: return !hooks.snapshot || hooks.snapshot(step, error);
    case StepKind::Expect:
        if (hooks.expect)
            hooks.expect(step);
        return true;
    default: return true; // changes of the world, above
    }
}

bool RunSteps(const Session& session, FrameClock* clock, const StepHooks& hooks, std::string* error)
{
    StepsWatch watch{&hooks, SimErrors().size()};
    for (const Step& step : session.steps) {
        if (step.kind != StepKind::Expect && hooks.starting)
            hooks.starting(step);
        if (!NotStopped(watch, step) || !RunStep(session, step, clock, &watch, error))
            return false;
    }
    return true;
}
