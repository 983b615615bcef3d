// What both ways of running the plugin share: the replacement host with the plugin loaded,
// frames at an exact rate on the virtual clock, and the world changes a user can make.
#pragma once

#include <cstdint>
#include <string>

#include "sim/world/install.h"
#include "simhost/simhost.h"

// The tick count when a simulation starts: the game has been running for a minute. Near 0 a
// never-pressed key's empty record (time 0) would count as a press a moment ago.
constexpr uint32_t SimulationStartMs = 60000;

struct FrameClock {
    uint32_t fps = 60;
    uint64_t frames = 0;    // frames run at this rate since it was set
    uint32_t rateStart = 0; // tick count when the rate was set
};

struct PlayerPose { // where the player's character stood before a frame
    SimVec3 position;
    float   heading;
};

// How long one call into the plugin may run, a frame's or a key event's, before it counts as
// hung: seconds that no healthy frame comes near, even on a loaded machine.
constexpr uint32_t DefaultFrameTimeoutMs = 10000;

// A fresh host, the clock at SimulationStartMs, the installed plugin loaded; false with a
// reason, which names the plugin as the user gave it, or, when the plugin broke while it
// loaded, with SimPluginFault() saying how and no reason besides. Fatal signals in the plugin are faults, and a call
// into it ends after frameTimeoutMs (0: never).
bool StartSimulation(const Installation& plugin, FrameClock* clock, std::string* error,
                     uint32_t frameTimeoutMs = DefaultFrameTimeoutMs);
void StopSimulation(); // unloads the plugin

void SetFrameRate(FrameClock* clock, uint32_t fps);
// One frame. Periods alternate between whole milliseconds so that frame n always starts
// n * 1000 / fps ms after the rate was set: 60 fps gives 16, 17, 17, 16, ...
void RunSimulationFrame(FrameClock* clock);

PlayerPose     CurrentPlayerPose();
const SimBlip* MapMarker(const SimWorld& world);  // the blip that marks the map marker, or null
SimVec3        PointAheadOfPlayer(float forward); // on the ground under the character's feet

// The plugin module beside the executable, else the one this build made.
std::string DefaultPluginPath();
