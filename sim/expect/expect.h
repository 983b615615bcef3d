// Expectations: what a session says must hold at the point it is reached, in the words of the
// screen and the world that the summary and the world view use. An expectation only looks: it
// runs no frame and changes nothing, so a session with expectations drives the plugin exactly
// as the same session without them.
//
//   expect menu "CAPTION"            the innermost open menu, its caption as drawn
//   expect no menu                   nothing drawn
//   expect selected "LABEL"          the highlighted line's text
//   expect selected line N           the highlighted line's place, from 1 at the top
//   expect line N "LABEL"            a line's text
//   expect lines N                   how many lines the menu draws
//   expect script holds [dead|arrested]
//   expect script runs
//   expect vehicles N                how many vehicles the plugin created
//   expect crew N                    how many characters it created
//   expect marker X Y [Z]            the map marker; expect no marker
//   expect player PLACE              the player's character; PLACE is one of
//   expect character H PLACE           at X Y Z | on foot | in vehicle V [seat S] | rappelling |
//                                      flying to marker at height Z | flying to X Y at height Z |
//                                      carrying NAME | model NAME
//   expect vehicle H WHAT            at X Y Z | model NAME | crew N | flying to ... (its pilot)
//   expect called CALL [N times]     a host operation was called since the last expectation
//   expect not called CALL           or was not
//   expect no host errors            none since the start
//
// Texts are in double quotes (\" and \\ inside, \xNN for any byte), or else the rest of the
// line. Characters and vehicles go by their handles, as the summary and the world view name
// them. Numbers are compared as the summary prints them, to two decimals. A CALL is an
// operation's name, alone or with every argument as compare and the summary show them, `_` or
// `*` for any: TaskRappelFromHelicopter(_, 10), AddTextString("开"), GetScreenResolution(&_, &720).
// "Since the last expectation": the frames run since the expectation before it, or since the
// start, so that a key's effect in the wait after it counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/world/events.h"
#include "simhost/simhost.h"

enum class ExpectWhat {
    Menu,
    NoMenu,
    Selected,
    SelectedLine,
    Line,
    Lines,
    ScriptHolds,
    ScriptRuns,
    Vehicles,
    Crew,
    Marker,
    NoMarker,
    At,         // player, character or vehicle
    Model,      // character or vehicle
    OnFoot,     // player or character, as the rest down to Carrying
    InVehicle,  //
    Rappelling, //
    FlyingTo,   // also a vehicle: its pilot
    Carrying,   //
    CrewOf,     // vehicle
    Called,
    NotCalled,
    NoHostErrors,
};

constexpr size_t ExpectationKindCount = static_cast<size_t>(ExpectWhat::NoHostErrors) + 1;
// As coverage names each kind: "selected line", "crew (of a vehicle)".
const char* ExpectationKindName(ExpectWhat what);

enum class ExpectSubject { Screen, Player, Character, Vehicle };

// A host operation and, when given, what each argument must show: "_" for any.
struct CallPattern {
    const SimOperation*      operation = nullptr;
    bool                     withArguments = false;
    std::vector<std::string> arguments; // as SimFormatSlot's plain style shows them
};

struct Expectation {
    ExpectWhat    what = ExpectWhat::NoHostErrors;
    ExpectSubject subject = ExpectSubject::Screen;
    int32_t       handle = 0;           // Character, Vehicle
    std::string   text;                 // caption, label, model or weapon name
    int64_t       number = 0;           // a line, a count, a vehicle's handle
    bool          hasSeat = false;      // InVehicle
    int32_t       seat = 0;             //
    SimVec3       position = {0, 0, 0}; // At, Marker, FlyingTo (z the height)
    bool          hasZ = true;          // Marker
    bool          toMarker = false;     // FlyingTo: the marker's x and y
    Hold          hold = Hold::None;    // ScriptHolds: None for either reason
    CallPattern   call;                 // Called, NotCalled
    int64_t       times = -1;           // Called: -1 for at least once
};

// Reads the words after "expect"; false with the first problem found.
bool        ParseExpectation(const std::vector<std::string>& words, size_t first, Expectation* expectation,
                             std::string* problem);
std::string ExpectationLine(const Expectation& expectation); // the words after "expect", as they read back
std::string ExpectedWords(const Expectation& expectation);   // "the menu \"自动直升机Mod\"", for messages
std::string CallText(const CallPattern& call); // "TaskRappelFromHelicopter(_, 10)", as the expectation reads back

// What an expectation reads besides the host's world: the menus and holds as the frames showed
// them, and the host operations it asks about since the last expectation.
struct ExpectWatch {
    std::vector<const SimOperation*> asked;           // the operations some expectation of the session names
    std::vector<SimCall>             calls;           // theirs, since the last expectation
    bool                             checked = false; // an expectation has looked since the last frame
    uint64_t                         met = 0;
    std::vector<std::string>         failures; // "file:line: expected ..., got ... (after frame F, T s)"
};

void StartExpectWatch(ExpectWatch* watch, const std::vector<Expectation>& expectations);
void WatchCallsForExpectations(ExpectWatch* watch, const SimCall* calls, size_t count); // after each frame

struct Observation {
    bool        met;
    std::string got; // in the words ExpectedWords uses
};
Observation Observe(const SimWorld& world, const Expectation& expectation, const EventWatch& events,
                    const ExpectWatch& watch);

// Looks now; a failure is kept with the session's file and line and the frame and time.
void CheckExpectation(const SimWorld& world, const Expectation& expectation, const std::string& where,
                      const EventWatch& events, ExpectWatch* watch);

// Text in double quotes, with what a session line cannot hold escaped; and back. False when
// the text is not one quoted word.
std::string QuoteText(const std::string& text);
bool        UnquoteText(const std::string& word, std::string* text);

// A whole word as a finite float, as every step and expectation reads its numbers.
bool ReadFloatWord(const std::string& word, float* value);
