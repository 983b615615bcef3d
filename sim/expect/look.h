// What the kinds of expectation share as they look (kinds.cpp): the menu as the frames
// drew it, counts, numbers and positions compared as the summary prints them, a vehicle's pilot,
// the calls asked about; each in the words a failure says what was there.
#pragma once

#include <cstdint>
#include <string>

#include "sim/expect/kinds.h"

std::string Shown(const std::string& text); // printable and quoted, as messages show texts

// [SECTION] The menu
bool        Drawn(const Looking& at);         // as the frames drew it: nothing while the script holds
std::string MenuWords(const Looking& at);     // "the menu \"开\"", "no menu"
std::string SelectedWords(const Looking& at); // "selected \"开\" (line 1 of 1)"

// [SECTION] The world
std::string HoldWords(Hold hold);                               // "the script runs", or why it holds
uint64_t    Created(const SimWorld& world, SimEntityKind kind); // vehicles, or characters besides the player's
bool        SameNumber(float a, float b);                       // as printed, to two decimals
bool        SamePosition(SimVec3 a, SimVec3 b);
std::string MarkerWords(const SimBlip* marker); // "the map marker at (1, 2, 3)", "no map marker"

// [SECTION] Characters and vehicles
// A model's name as ModelName gives it, or without the hash in brackets.
bool             SameModel(uint32_t model, const ModelNames& names, const std::string& name);
std::string      FlightWords(bool toMarker, SimVec3 target); // "flying to the marker at (1, 2) at height 3"
const SimEntity* Pilot(const SimWorld& world, int32_t vehicle);

// [SECTION] Host operations
// Whether a call shows what the pattern asks: "_" any argument, "&_" any out-pointer.
bool Matches(const CallPattern& pattern, const SimCall& call);
// The calls since the last expectation that match, and how they were made, met as met says.
Observation LookCalls(const Looking& at, const Expectation& e, bool (*met)(const Expectation&, uint64_t));
