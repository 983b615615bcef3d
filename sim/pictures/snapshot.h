// A snapshot's two pictures, as run and play write them.
#pragma once

#include <string>

#include "sim/pictures/render.h"
#include "sim/world/events.h"

// FOLDER/STEM.png of the last frame drawn and FOLDER/STEM-world.png of the world, titled with
// the stem, the frame and the time.
bool        WriteSnapshotPictures(const std::string& folder, const std::string& stem, const SimWorld& world,
                                  const EventWatch& watch, Font* font, std::string* error);
std::string SnapshotStem(int number, const std::string& name); // "01-main-menu"; "02-snapshot" without a name
