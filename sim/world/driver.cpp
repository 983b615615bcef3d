#include "sim/world/driver.h"

#include <cmath>

#include "sim/system/system.h"
#include "winebridge/winebridge.h"

bool StartSimulation(const Installation& plugin, FrameClock* clock, std::string* error, uint32_t frameTimeoutMs)
{
    SimSetModuleLoader(WineBridgeLoader()); // a plugin DLL runs under wine
    SimLimits limits;
    limits.milliseconds = frameTimeoutMs;
    limits.catchSignals = true;
    SimSetLimits(limits);
    SimReset();
    SimSetTime(SimulationStartMs);
    SetFrameRate(clock, clock->fps);
    if (SimLoadPlugin(plugin.plugin.c_str()))
        return true;
    if (SimPluginFault().outcome != SimOutcome::Running)
        return false; // it broke as it loaded: its report says so, and no "cannot load" besides
    // The host and the loader name the copy they loaded, in a folder that is gone when the run
    // ends; the user knows the plugin by the name they gave.
    std::string said = SimErrors().empty() ? "cannot load " + plugin.plugin : SimErrors().back();
    size_t      at = 0;
    while ((at = said.find(plugin.plugin, at)) != std::string::npos) {
        said.replace(at, plugin.plugin.size(), plugin.given);
        at += plugin.given.size();
    }
    *error = said;
    return false;
}

void StopSimulation()
{
    SimUnloadPlugin();
}

void SetFrameRate(FrameClock* clock, uint32_t fps)
{
    clock->fps = fps;
    clock->frames = 0;
    clock->rateStart = SimTime();
}

void RunSimulationFrame(FrameClock* clock)
{
    const uint64_t n = clock->frames;
    const uint64_t period = (n + 1) * 1000 / clock->fps - n * 1000 / clock->fps;
    SimSetFramePeriod(static_cast<uint32_t>(period));
    SimRunFrame();
    ++clock->frames;
}

PlayerPose CurrentPlayerPose()
{
    const SimEntity& character = SimPlayerCharacter();
    return {character.position, character.heading};
}

const SimBlip* MapMarker(const SimWorld& world)
{
    for (const SimBlip& blip : world.blips)
        if (blip.infoType == SimMarkerInfoType)
            return &blip;
    return nullptr;
}

SimVec3 PointAheadOfPlayer(float forward)
{
    const SimEntity& character = SimPlayerCharacter();
    const double     radians = character.heading * 3.14159265358979323846 / 180.0;
    return {static_cast<float>(character.position.x - forward * std::sin(radians)),
            static_cast<float>(character.position.y + forward * std::cos(radians)), character.position.z};
}

std::string DefaultPluginPath()
{
    const std::string beside = SimBesideProgram(PluginModuleName());
    return beside.empty() ? AUTOHELI_SIM_PLUGIN : beside;
}
