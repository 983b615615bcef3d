// Sessions: a plain-text script of what happens around the plugin, one step a line.
//
//   # a comment, to the end of the line
//   ini FILE                the autoheli.ini to put beside the plugin, FILE relative to the
//                           session file: before the first wait or hold, once a session, the
//                           one installed; later, a player's save of it while the game runs
//   remove NAME             delete the file NAME beside the plugin, as a player may
//                           (autoheli.log, autoheli.ini)
//   fps 60                  frames per second of the virtual clock (default 60)
//   screen 1920x1080        the resolution the host reports
//   player X Y Z [HEADING]  put the player's character there on foot, facing HEADING degrees
//   repeat 500ms 30         how a held key repeats from here on, as a keyboard repeats it: its
//                           first repeat after the delay, then so many a second (the default,
//                           Windows' own); repeat off: a hold sends one down and one up; on
//   blip X Y [Z]            another blip on the map, not the marker: one found before the
//                           marker makes the plugin look on to the next
//   marker X Y [Z]          set or move the map marker
//   marker off              clear it
//   dead on|off             the player's character is dead, or alive again
//   arrested on|off         the player is being arrested, or free
//   press KEY               a key goes down; KEY as autoheli.ini names keys (F10, NUM5, UP,
//                           ENTER, A, 186 ...)
//   release KEY             and up
//   hold KEY 100ms          press, wait, release; the time as for wait; the key repeats while
//                           it is held longer than the repeat delay
//   wait 200ms | wait 1.5s | wait 12 frames
//   snapshot [NAME]         a picture of the last frame drawn, and a view of the world
//   expect WHAT             what must hold at this point (expect.h); it only looks
//
// Adding a step: its kind in StepKind and its fields in Step; in session.cpp a function that
// parses the words after its name, one that writes them back, and a row in StepSyntaxes; then
// what it does, in RunStep (run.cpp), or in ChangeWorld (world_changes.cpp) when it changes
// the world, so that live play can make the same change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/expect/expect.h"
#include "simhost/simhost.h"

enum class StepKind {
    Ini,
    Remove,
    Fps,
    Screen,
    Player,
    Marker,
    MarkerOff,
    Blip,
    Dead,
    Arrested,
    Press,
    Release,
    Repeat,
    Hold,
    Wait,
    Snapshot,
    Expect
};

// A key event a session sends: a press, a held key's repeat, a release.
enum class KeyEventKind { Press, Repeat, Release };
const char* KeyEventWord(KeyEventKind kind); // "press", "repeat", "release"

// How long a wait or a hold lasts: virtual milliseconds, or frames.
struct Duration {
    uint32_t amount = 0;
    bool     inFrames = false;
};

// One step as parsed. Each field has one meaning and belongs to the kinds named beside it;
// the others leave it as it is.
struct Step {
    StepKind    kind = StepKind::Wait;
    int         line = 0; // in the session file, for messages
    std::string text;     // the line as written, without its comment

    std::string ini;                   // Ini: the file as written
    std::string file;                  // Remove: the name of a file beside the plugin
    uint32_t    repeatDelayMs = 0;     // Repeat: 0 with on false for repeat off
    uint32_t    repeatRate = 0;        // Repeat: repeats a second
    uint32_t    fps = 0;               // Fps
    uint32_t    width = 0, height = 0; // Screen
    SimVec3     position = {0, 0, 0};  // Player, Marker, Blip
    float       heading = 0;           // Player: degrees
    bool        on = false;            // Dead, Arrested, Repeat
    uint32_t    key = 0;               // Press, Release, Hold
    Duration    duration;              // Hold, Wait
    std::string snapshot;              // Snapshot: its name, or empty
    Expectation expectation;           // Expect
};

struct Session {
    std::string       path; // as given, for messages
    std::vector<Step> steps;
};

// One range of frame rates for sessions and live play.
constexpr uint32_t MinFps = 1, MaxFps = 1000;
constexpr size_t   MaxSnapshotName = 100; // bytes; with its number and suffix well inside a file name's 255
constexpr size_t   MaxSessionErrors = 20; // more would scroll the first, which matter most, out of sight
// A wait or hold of more than an hour is a typing mistake.
constexpr uint32_t MaxWaitMs = 3600000, MaxWaitFrames = 3600000;
// A keyboard's repeat as Windows sets it unless its user changes it: the first repeat after
// 500 ms, then about 30 a second.
constexpr uint32_t DefaultRepeatDelayMs = 500, DefaultRepeatRate = 30, MaxRepeatRate = 100;
constexpr uint32_t MaxRepeatDelayMs = 10000;

// Parses the whole text; every problem found becomes one "path:line: what is wrong" message,
// up to MaxSessionErrors and then one that counts the rest. A session without steps is an
// error too. The session is usable only when errors stays empty.
Session ParseSession(const std::string& path, const std::string& text, std::vector<std::string>* errors);
// Reads and parses a regular file; one that cannot be read is one "path: ..." message.
Session LoadSession(const std::string& path, std::vector<std::string>* errors);
// The step as a session line that parses back to it, as recordings write it: "marker 0 800 70",
// "wait 3 frames". Floats in their shortest exact form.
std::string StepLine(const Step& step);

// The ini the session installs (its ini step before the first wait or hold), as a path from
// the current folder; empty for none.
std::string SessionIni(const Session& session);
// The file an ini step names, as a path from the current folder.
std::string IniStepPath(const Session& session, const Step& step);
// Whether the plugin's first frame has run before the step: an ini step then is a save.
bool AfterTheFirstFrame(const Session& session, const Step& step);

// Keys go by the names autoheli.ini gives them, with NUM0 to NUM9 as sessions have always
// written the keypad, or by their virtual-key numbers of two or more digits.
std::string KeyName(uint32_t key);              // "F10", "NUM5", "ENTER", "186"; empty outside 1..254
uint32_t    KeyCodeOf(const std::string& name); // 0 for an unknown name; any case
