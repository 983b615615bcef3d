// The world from above, drawn beside each snapshot's picture of the screen, which shows only
// what the plugin draws. A square map, north (+y) up: the player's character with its heading,
// the map marker, every helicopter the plugin created with its crew count, each flight order
// as an arrow to its destination with its height, and a dashed line from where a flung
// vehicle was to where it went. Beside the map, the same in words.
#pragma once

#include <string>

#include "sim/pictures/render.h"
#include "sim/world/events.h"

// The picture's make-up: the map's square, then the legend to its right.
constexpr int WorldViewWidth = 1000, WorldViewHeight = 640;
constexpr int WorldMapLeft = 20, WorldMapTop = 50, WorldMapSize = 570;

// clang-format off
constexpr uint32_t WorldPlayerColour[4]     = {255, 210,  60, 255};
constexpr uint32_t WorldMarkerColour[4]     = {230,  80, 220, 255};
constexpr uint32_t WorldHelicopterColour[4] = { 80, 170, 255, 255};
constexpr uint32_t WorldOrderColour[4]      = {160, 215, 255, 255};
constexpr uint32_t WorldFlingColour[4]      = {255, 140,  40, 255};
// clang-format on

// The world, its events so far, and a title such as "04-flying, frame 318, 5.30 s".
Picture RenderWorldView(const SimWorld& world, const EventWatch& watch, const std::string& title, Font* font);
