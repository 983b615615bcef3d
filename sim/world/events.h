// World events: what a frame's host operations did, in words. The summary of a session run
// and the event pane of play are both lists of these.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/world/driver.h"
#include "sim/world/words.h"
#include "simhost/simhost.h"

enum class EventKind {
    MenuOpened,
    MenuClosed,
    SelectionMoved,
    Held,    // the script holds: the player's character is dead or the player is being arrested
    Resumed, // and goes on
    NoMarker,
    HelicopterSent,
    Rappel,
    Fling,
    ActionFailed, // an action whose host operations the host refused
    Session,      // a change the session or the user made to the world
    Broke,        // the plugin crashed or hung, and none of it runs again
    Stopped,      // the program was asked to end, and the run ended there
};

struct WorldEvent {
    EventKind   kind;
    uint64_t    frame;
    uint32_t    time; // tick count
    std::string text; // one sentence, no final full stop
};

// The menu as a frame drew it: the caption, the line labels from top to bottom (trailing
// padding removed) and which of them has the selected look.
struct MenuView {
    std::string              caption; // empty when no menu was drawn
    std::vector<std::string> lines;
    int                      selected = -1;
};

struct VehicleMove { // a vehicle the plugin moved at once, as a fling does
    int32_t vehicle;
    SimVec3 from, to;
};

struct EventWatch {
    std::vector<std::string>             openMenus;         // captions, innermost last
    MenuView                             view;              // as last drawn
    Hold                                 hold = Hold::None; // as the last frame's checks found
    ModelNames                           names;             // model names the plugin hashed
    std::vector<VehicleMove>             moves;             // in order
    std::unordered_map<int32_t, SimVec3> vehiclesAt;        // where each vehicle was after the last frame
};

MenuView ViewOfFrame(const SimWorld& world);
bool     IsSelectedLook(const SimText& text); // the selected line's black text

// The events of one frame, from its host operations (calls[0..count)), the player's pose
// before it and the world after it; appended to *events.
void WatchFrame(EventWatch* watch, const SimCall* calls, size_t count, const PlayerPose& before,
                std::vector<WorldEvent>* events);
