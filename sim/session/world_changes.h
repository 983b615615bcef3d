// The changes a session or the user at play makes to the world around the plugin, each in
// one place: what it does to the host's world, and the sentence that the summary and play's
// event pane give it. run applies a session's steps through here, play its keys' changes,
// which it records as the same steps.
#pragma once

#include <string>

#include "sim/session/session.h"

// Screen, Player, Marker, MarkerOff, Dead and Arrested steps change the world.
bool ChangesWorld(StepKind kind);

// Applies such a step between frames and gives its sentence, without a final full stop: "the
// map marker is set at (1500, 2200, 40)". Any other step changes nothing and has none.
std::string ChangeWorld(const Step& step);
