/*
 * Applies a session step to the simulated world and returns a sentence saying what changed.
 * ChangesWorld tells whether a kind is one that ChangeWorld acts on, so their two switches must
 * list the same kinds. The state is shared: both SimWorldState() and SimPlayerCharacter() are
 * changed in place.
 */
#include "sim/session/world_changes.h"

#include "sim/world/driver.h"
#include "sim/world/words.h"

// On foot, out of any vehicle.
static void PlacePlayer(SimVec3 position, float heading)
{
    SimEntity& character = SimPlayerCharacter();
    character.position = position;
    character.heading = heading;
    // A character moved while seated would otherwise still name its old vehicle and seat.
    character.vehicle = 0;
    character.seat = 0;
}

bool ChangesWorld(StepKind kind)
{
    switch (kind) {
    case StepKind::Screen:
    case StepKind::Player:
    case StepKind::Marker:
    case StepKind::MarkerOff:
    case StepKind::Blip:
    case StepKind::Dead:
    case StepKind::Arrested: return true;
    default: return false;
    }
}

std::string ChangeWorld(const Step& step)
{
    SimWorld& world = SimWorldState();
    switch (step.kind) {
    case StepKind::Screen:
        // The world takes signed sizes, while the sentence below prints the step's own values.
        world.screenWidth = static_cast<int32_t>(step.width);
        world.screenHeight = static_cast<int32_t>(step.height);
        return "the screen is now " + std::to_string(step.width) + "x" + std::to_string(step.height);
    case StepKind::Player:
        PlacePlayer(step.position, step.heading);
        return "the player's character stands at " + Position(step.position) + " facing " + Number(step.heading) +
               " degrees";
    case StepKind::Marker:
        SimSetMarker(step.position.x, step.position.y, step.position.z);
        return "the map marker is set at " + Position(step.position);
    case StepKind::MarkerOff: SimClearMarker(); return "the map marker is cleared";
    case StepKind::Blip:
        SimAddBlip(step.position.x, step.position.y, step.position.z);
        return "a blip that is not the map marker is at " + Position(step.position);
    case StepKind::Dead:
        // The step carries the new state, not a toggle: on kills, off revives, and repeating
        // either changes nothing more.
        world.dead = step.on;
        return step.on ? "the player's character dies" : "the player's character lives again";
    case StepKind::Arrested:
        world.arrested = step.on;
        return step.on ? "the player is being arrested" : "the player is free again";
    // The empty sentence tells the caller that nothing was applied.
    default: return "";
    }
}
