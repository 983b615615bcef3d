// Running a session's steps on the plugin that StartSimulation loaded: run, compare and play
// each do their own work around every frame, snapshot, expectation and host error.
#pragma once

#include <functional>
#include <string>

#include "sim/session/session.h"
#include "sim/world/driver.h"
#include "sim/world/moment.h"

// What a caller of RunSteps does around the steps.
struct StepHooks {
    // After every frame, given the step that ran it and the player's pose before it; the
    // frame's operations are in SimTrace() and are cleared afterwards. False ends the run.
    std::function<bool(const Step& step, const PlayerPose& before)> frame;
    // A snapshot step; false with a reason ends the run. Skipped when empty.
    std::function<bool(const Step& step, std::string* error)> snapshot;
    // A change the session made to the world, in words. Skipped when empty.
    std::function<void(const std::string& text)> note;
    // An expect step, which looks and changes nothing. Skipped when empty.
    std::function<void(const Step& step)> expect;
    // A host error the plugin caused while the step ran, at that moment, and where the plugin
    // made the call that caused it (SimErrorSites). Skipped when empty.
    std::function<void(const Step& step, const std::string& message, const Moment& at, const SimCallSite& site)>
        hostError;
    // The plugin broke while the step ran (SimPluginFault says how); the run ends. Skipped when empty.
    std::function<void(const Step& step)> broke;
    // The program was asked to end (StopSignal says by which signal) while the step ran, and
    // the run ends at the end of the frame. Skipped when empty.
    std::function<void(const Step& step)> stopped;
    // A step other than an expectation starts. Skipped when empty.
    std::function<void(const Step& step)> starting;
    // A key event the session sent the plugin: a press, a repeat of a held key, or a release.
    // Skipped when empty.
    std::function<void(uint32_t key, KeyEventKind kind)> key;
    // The folder the plugin was installed in, where a save of autoheli.ini (an ini step after
    // the first frame) and a remove step act; their change goes to note as well.
    std::string pluginFolder;
};

// Runs every step on the plugin that StartSimulation loaded; false when a hook ended it, the
// plugin broke, or the program was asked to end.
bool RunSteps(const Session& session, FrameClock* clock, const StepHooks& hooks, std::string* error);

// Whether each save of autoheli.ini the session makes (an ini step after its first frame) can
// be read; false with "SESSION:LINE: cannot read the ini ...", for the caller to refuse the
// session before its first frame, as it refuses an installed ini that cannot be read.
bool SavedInisCanBeRead(const Session& session, std::string* error);

// "during x.session:3 "wait 5 frames", after x.session:2 "release F10"": the step and, when it
// is a wait, the step the wait follows.
std::string StepPlace(const Session& session, const Step& step);
