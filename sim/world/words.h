// The simulator's words for the simulated world, each written one way for the summary, play's
// event pane and status lines, the world view's legend and compare's report alike: numbers,
// places, times since the start, models, characters and seats, counts, and why the script
// holds.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "sim/world/driver.h"
#include "simhost/simhost.h"

// [SECTION] Numbers and places
std::string Number(float value);                                     // at most two decimals: 101.25, 5, -0.5
std::string Position(SimVec3 v);                                     // "(1500, 2200, 40)"
std::string FlightTarget(SimVec3 target);                            // "(1500, 2200) at height 81"
std::string Units(double amount);                                    // "200 units"
std::string RelativeToPlayer(const PlayerPose& pose, SimVec3 point); // "5 units ahead of the player"

// [SECTION] Times
// Since the simulation started, with that many decimals: "12.35 s". The summary and the event
// pane give two, recorded sessions and compare three (a frame at 60 fps is 16.7 ms), play's
// status line one.
std::string Seconds(uint32_t time, int decimals = 2);

// [SECTION] Models, characters and seats
using ModelNames = std::unordered_map<uint32_t, std::string>; // the names the plugin hashed, by hash

std::string ModelName(uint32_t model, const ModelNames* names); // "police helicopter (0x1517D4D9)"
std::string Who(int32_t character);                             // "the player", "character 516", "no one (handle 0)"

constexpr int32_t PilotSeat = -1, CoPilotSeat = 0; // the host's seat numbers; rear seats count from 1

std::string SeatNumber(int32_t seat); // "seat -1 (the pilot's)", "seat 2 (rear)"
std::string SeatName(int32_t seat);   // "the pilot's seat", "rear seat 2"
std::string CrewRole(int32_t seat);   // "a pilot", "a co-pilot", "a crew member"

// What a character's task has it doing: "under no orders", "flying to", "rappelling".
std::string TaskWords(SimTask task);

// The player's character, in the words the summary and the world view share.
std::string Aboard(const SimEntity& character);                            // "in vehicle 515 seat 1", "on foot"
std::string PlayerDoing(const SimEntity& player, const ModelNames& names); // ", rappelling, carrying a ..."

// [SECTION] Counts
std::string CountWord(size_t count);                                    // "no", "one", ... "four", then digits
std::string Counted(uint64_t count, const char* one, const char* many); // "1 frame", "3 frames"

// [SECTION] Holds
// Why the script holds: while the player's character is dead or the player is being arrested
// it waits and draws nothing, as its per-frame checks of the host show.
enum class Hold { None, Dead, Arrested };

std::string HoldReason(Hold hold); // "the player's character is dead: the script holds"; empty for None
